/*
 * Turns a picture into a grid of coloured boxes, one per cell, whose heights come from the
 * picture's alpha. Draw asks FindPicture for the pixels of the owner's first texture, then
 * ComputeBoxes samples them through PixelIndex and sends the faces to a sink. The boxes are
 * generated anew on each draw, so changes to the pixels or fields show at once. Without a usable
 * picture the grid is still drawn, from a constant grey.
 */
#include "engine/effects/EffectTexDisplacement.hpp"

#include <GL/gl.h>

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectTexDisplacement, EffectState)

EffectTexDisplacement::EffectTexDisplacement() {
  AddParam(PARAM_SIZE_X, &sizeX);
  AddParam(PARAM_SIZE_Y, &sizeY);
  AddParam(PARAM_COLUMNS, &columns);
  AddParam(PARAM_ROWS, &rows);
  AddParam(PARAM_HEIGHT_OFFSET, &heightOffset);
  AddParam(PARAM_HEIGHT_SCALE, &heightScale);
  AddParam(PARAM_COLOR, &color);
  AddParam(PARAM_COLOR_KEY, static_cast<void*>(&colorKey), ParamType::Bool);
  AddParam(PARAM_KEY_COLOR, &keyColor);
  AddParam(PARAM_SIDES, &sides);
}

EffectTexDisplacement::~EffectTexDisplacement() = default;

// Each failed step returns the picture as constructed, which ComputeBoxes meets as null pixels. On
// success the pointer is borrowed from the image, so the result must not outlive it.
EffectTexDisplacement::Picture EffectTexDisplacement::FindPicture() const {
  Picture picture;
  Spatial* owner = GetOwner();
  if (!owner) return picture;
  SmartPointer<RenderState> state = owner->FindRenderState(RenderState::TEXTURE);
  if (!state) return picture;
  Texture* texture = static_cast<TextureState*>(state.Get())->GetTexture(0);
  Image* image = texture ? texture->GetImage() : nullptr;
  // ComputeBoxes steps four bytes per pixel and reads the fourth as height, so other formats are
  // turned away here.
  if (!image || image->GetBytesPerPixel() != 4) return picture;
  const uint8_t* pixels = image->GetPixels();
  const int32_t width = image->GetWidth(), height = image->GetHeight();
  if (!pixels || width <= 0 || height <= 0) return picture;
  picture.pixels = pixels;
  picture.width = width;
  picture.height = height;
  return picture;
}

// Width and height must be at least 1, or the clamp bounds would cross. For a 64 x 64 picture on a
// 16 x 16 grid, row 2 and column 3 give y = 8, x = 12 and index 8 * 64 + 12 = 524.
int64_t EffectTexDisplacement::PixelIndex(int32_t row, int32_t column, float sx, float sy, int32_t width,
                                          int32_t height) {
  // trunc(row sy) can round up to the height for very many rows; likewise for columns.
  const int32_t y = std::clamp(TruncateToInt32(static_cast<float>(row) * sy), 0, height - 1);
  const int32_t x = std::clamp(TruncateToInt32(static_cast<float>(column) * sx), 0, width - 1);
  return static_cast<int64_t>(y) * width + x;
}

namespace {

// The order of the corners decides which side is the front, so callers list them counter-clockwise
// as seen from outside.
void Quad(ImmediateSink& sink, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
  sink.Vertex(a);
  sink.Vertex(b);
  sink.Vertex(c);
  sink.Vertex(d);
}

}  // namespace

// Returns the number of cells visited, including those skipped by the colour key or by sides.
// Counting the skipped ones keeps the work within MAX_CELLS_DRAWN even when nothing is drawn.
int64_t EffectTexDisplacement::ComputeBoxes(const Picture& picture, ImmediateSink& sink) const {
  if (columns < 1 || rows < 1) return 0;
  static constexpr uint8_t GREY[4] = {128, 128, 128, 128};
  const float cw = sizeX / static_cast<float>(columns), ch = sizeY / static_cast<float>(rows);
  const float sx = static_cast<float>(picture.width) / static_cast<float>(columns);
  const float sy = static_cast<float>(picture.height) / static_cast<float>(rows);
  int64_t visited = 0;
  for (int32_t r = 0; r < rows && visited < MAX_CELLS_DRAWN; ++r) {
    for (int32_t c = 0; c < columns && visited < MAX_CELLS_DRAWN; ++c, ++visited) {
      const uint8_t* p =
          picture.pixels ? picture.pixels + 4 * PixelIndex(r, c, sx, sy, picture.width, picture.height) : GREY;
      // The factor is 1/255, so alpha 255 gives about heightScale + heightOffset, and the grey's
      // 128 gives about 0.502 * heightScale + heightOffset.
      const float h = p[3] * 0.003921569f * heightScale + heightOffset;
      const float red = p[0] / 255.0f, green = p[1] / 255.0f, blue = p[2] / 255.0f;
      // The match is exact and is made before tinting. A key part of 1.0 matches byte 255, while
      // 0.5 matches no byte, since 127 gives 0.498 and 128 gives 0.502.
      if (colorKey != 0 && red == keyColor.r && green == keyColor.g && blue == keyColor.b) continue;
      const float boxR = red * color.r, boxG = green * color.g, boxB = blue * color.b;
      // The halving is an integer division: 4 columns run from -2 cw to 2 cw, 5 columns from -2 cw
      // to 3 cw.
      const float x = static_cast<float>(c - columns / 2) * cw, y = static_cast<float>(r - rows / 2) * ch;
      const float x1 = x + cw, y1 = y + ch;
      // A raised box gets a top and four walls down to z = 0, but no face at its base. The colour
      // is sent once per cell and holds for its later faces.
      if (h > 0.0f) {
        if (sides == SIDES_SUNKEN) continue;
        sink.Normal(Vector3(0, 0, 1));
        sink.Color(boxR, boxG, boxB, 1.0f);
        Quad(sink, {x, y, h}, {x1, y, h}, {x1, y1, h}, {x, y1, h});
        sink.Normal(Vector3(0, -1, 0));
        Quad(sink, {x, y, h}, {x, y, 0}, {x1, y, 0}, {x1, y, h});
        sink.Normal(Vector3(0, 1, 0));
        Quad(sink, {x1, y1, h}, {x1, y1, 0}, {x, y1, 0}, {x, y1, h});
        sink.Normal(Vector3(-1, 0, 0));
        Quad(sink, {x, y1, h}, {x, y1, 0}, {x, y, 0}, {x, y, h});
        sink.Normal(Vector3(1, 0, 0));
        Quad(sink, {x1, y, h}, {x1, y, 0}, {x1, y1, 0}, {x1, y1, h});
      } else if (h < 0.0f) {
        // Since h is negative here, the corners run the other way round than in the raised case,
        // which keeps the faces turned outward.
        if (sides == SIDES_RAISED) continue;
        sink.Normal(Vector3(0, 0, -1));
        sink.Color(boxR, boxG, boxB, 1.0f);
        Quad(sink, {x, y, h}, {x, y1, h}, {x1, y1, h}, {x1, y, h});
        sink.Normal(Vector3(0, -1, 0));
        Quad(sink, {x, y, h}, {x1, y, h}, {x1, y, 0}, {x, y, 0});
        sink.Normal(Vector3(0, 1, 0));
        Quad(sink, {x1, y1, h}, {x, y1, h}, {x, y1, 0}, {x1, y1, 0});
        sink.Normal(Vector3(-1, 0, 0));
        Quad(sink, {x, y1, h}, {x, y, h}, {x, y, 0}, {x, y1, 0});
        sink.Normal(Vector3(1, 0, 0));
        Quad(sink, {x1, y, h}, {x1, y1, h}, {x1, y1, 0}, {x1, y, 0});
      } else {
        // Flat (or a NaN height): the cell's square, seen from both sides.
        sink.Normal(Vector3(0, 0, 1));
        // Flat cells ignore sides and are drawn under every setting.
        sink.Color(boxR, boxG, boxB, 1.0f);
        Quad(sink, {x, y, 0}, {x1, y, 0}, {x1, y1, 0}, {x, y1, 0});
        sink.Normal(Vector3(0, 0, -1));
        Quad(sink, {x, y, 0}, {x, y1, 0}, {x1, y1, 0}, {x1, y, 0});
      }
    }
  }
  return visited;
}

// False means only that the grid has no cells; an owner that is missing or not a TriMesh gives
// true with nothing drawn.
bool EffectTexDisplacement::Draw() {
  if (columns < 1 || rows < 1) return false;
  Spatial* owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(TriMesh::TYPE)) return true;
  const Picture picture = FindPicture();
  // The picture already went into the vertex colours and no texture coordinates are sent, so
  // texturing must be off.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glBegin(GL_QUADS);
  GLImmediateSink sink;
  ComputeBoxes(picture, sink);
  glEnd();
  glDisable(GL_COLOR_MATERIAL);
  return true;
}

// Reads in the order of Save. Columns and rows are taken as they come; Draw and ComputeBoxes
// reject values below 1.
void EffectTexDisplacement::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  stream.Read(sizeX);
  stream.Read(sizeY);
  stream.Read(columns);
  stream.Read(rows);
  stream.Read(heightOffset);
  stream.Read(heightScale);
  stream.Read(color.r);
  stream.Read(color.g);
  stream.Read(color.b);
  stream.Read(colorKey);
  stream.Read(keyColor.r);
  stream.Read(keyColor.g);
  stream.Read(keyColor.b);
  stream.Read(sides);
}

void EffectTexDisplacement::Save(Stream& stream) const {
  EffectState::Save(stream);
  stream.Write(sizeX);
  stream.Write(sizeY);
  stream.Write(columns);
  stream.Write(rows);
  stream.Write(heightOffset);
  stream.Write(heightScale);
  stream.Write(color.r);
  stream.Write(color.g);
  stream.Write(color.b);
  stream.Write(colorKey);
  stream.Write(keyColor.r);
  stream.Write(keyColor.g);
  stream.Write(keyColor.b);
  stream.Write(sides);
}

std::unique_ptr<StringTree> EffectTexDisplacement::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) {
          return static_cast<const EffectTexDisplacement&>(o).EffectTexDisplacement::GetStringTree(true);
        },
        EffectTexDisplacement::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectTexDisplacement::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}

// The derived size already contains the base object, so the base's size is taken out before it is
// added.
int EffectTexDisplacement::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectTexDisplacement));
}

// Thirteen four-byte values and the single byte of colorKey make 53.
int EffectTexDisplacement::GetDiskUsed() const { return EffectState::GetDiskUsed() + 53; }
