// The billboard, stream, box-relief and trail effects drawn under an orthographic view of
// [-32, 32]² (one pixel per unit, lighting and blending off unless said), read back.
#include <GL/glew.h>

#include "tests/support/engine/RendererGLFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/effects/EffectBillboard.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/effects/EffectBillboardWithTrail.hpp"
#include "engine/effects/EffectStream.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/effects/EffectTexDisplacement.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/time_base.hpp"
#include "tests/engine/effects/SpriteEffectSamples.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

using testgl::Rgba;

// The mesh has no normals, no texture coordinates and no triangles, since the effects under test
// work from positions or from the mesh's states. An empty list is allowed and gives a mesh of no
// vertices, which the flare test uses.
SmartPointer<TriMesh> MeshOf(const std::vector<Vector3>& positions) {
  auto* vertices = new SmartVector3fDataContainer(static_cast<int>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) vertices->GetElements()[i] = positions[i];
  return SmartPointer<TriMesh>(new TriMesh(static_cast<int>(positions.size()), vertices, nullptr, nullptr, nullptr, 0,
                                           new SmartIntDataContainer(0)));
}

// Fixture that makes read-back pixels comparable with computed colours: one model unit is one
// pixel under the identity model-view, and fixed-function stages that would alter a colour are off
// until a test turns one on.
class SpriteEffectsGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before any GL call is made.
    if (HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The depth range reaches far to both sides of z = 0, so points that a test's rotation moves
    // towards or away from the viewer are not clipped.
    glOrtho(-32, 32, -32, 32, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    // Without the depth test a later quad paints over an earlier one whatever their z. The flare
    // test relies on this when it decides which centres are hidden.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    // Cleared pixels are 0 in the four channels, so a pixel nothing has drawn on is told from a
    // drawn one by its alpha or colour.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    // The effects leave client arrays switched on, as the billboard test checks, so they are
    // switched off here before the base class tears down.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (m_texture) glDeleteTextures(1, &m_texture);
    RendererGLTest::TearDown();
  }

  // The pixel that shows the view-space point (x, y).
  Rgba At(float x, float y) const {
    // View coordinates run from -32 to 32 and pixels from 0, hence the shift by 32. The point (11,
    // 7) reads pixel (43, 39). floor keeps a point just outside the left or bottom edge from being
    // rounded into pixel 0.
    return pixel(static_cast<int>(std::floor(x + 32.0f)), static_cast<int>(std::floor(y + 32.0f)));
  }

  // A 2 x 2 texture, nearest filtering, replacing the colour: red, green at the bottom,
  // white, blue at the top.
  void BindFourColourTexture() {
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255};
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The default minifying filter needs mipmaps, and with level 0 alone the texture would be
    // incomplete and not applied. Nearest filtering also keeps each quarter of a quad in one pure
    // colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
  }

  // The current model-view applied to a model-space point.
  static Vector3 Project(const Vector3& p) {
    // OpenGL stores the matrix by columns, so row 0 is m[0], m[4], m[8] and the translation sits
    // in m[12] to m[14]. There is no division by w because the tests load only rotations, scales
    // and translations.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }

  // Stays 0 until BindFourColourTexture makes a texture; TearDown deletes it only when it is set.
  GLuint m_texture = 0;
};

TEST_F(SpriteEffectsGLTest, BillboardsAreUprightTexturedSquaresAtTheProjectedVertices) {
  // The z values differ so that the rotations below move the points on screen. They land near
  // (-11.3, -2.2), (-0.7, 12.2) and (14.1, -5.8), far enough apart that the 12-unit squares do not
  // overlap.
  const std::vector<Vector3> points = {{-16, 4, 0}, {2, 12, -3}, {14, -10, 6}};
  SmartPointer<TriMesh> mesh = MeshOf(points);
  auto* billboard = new EffectBillboard;
  billboard->sizeX = billboard->sizeY = 12;
  mesh->AppendEffectState(billboard);
  BindFourColourTexture();
  // OpenGL multiplies on the right, so a point is turned 45 degrees about y first and then 30
  // about x. The quads have to cancel both turns to stand upright on screen.
  glRotatef(30, 1, 0, 0);
  glRotatef(45, 0, 1, 0);
  EXPECT_TRUE(billboard->Draw());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (const Vector3& p : points) {
    const Vector3 e = Project(p);
    SCOPED_TRACE(testing::Message() << e.x << ", " << e.y);
    // The square reaches 6 units from its centre, so 3 units along both axes is the middle of one
    // texture quarter, and 7.5 is clear of the edge. The four colours together show that the
    // picture is neither mirrored nor turned.
    EXPECT_TRUE(testgl::near(At(e.x - 3, e.y - 3), {255, 0, 0, 255}, 2)) << At(e.x - 3, e.y - 3);
    EXPECT_TRUE(testgl::near(At(e.x + 3, e.y - 3), {0, 255, 0, 255}, 2)) << At(e.x + 3, e.y - 3);
    EXPECT_TRUE(testgl::near(At(e.x + 3, e.y + 3), {0, 0, 255, 255}, 2)) << At(e.x + 3, e.y + 3);
    EXPECT_TRUE(testgl::near(At(e.x - 3, e.y + 3), {255, 255, 255, 255}, 2)) << At(e.x - 3, e.y + 3);
    EXPECT_TRUE(testgl::near(At(e.x - 7.5f, e.y), {0, 0, 0, 0}, 0)) << "left of the square";
    EXPECT_TRUE(testgl::near(At(e.x, e.y + 7.5f), {0, 0, 0, 0}, 0)) << "above the square";
  }
  // The interleaved array is left on for the effects after it, the colour array off.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(SpriteEffectsGLTest, ACubeOfTwentyFourVerticesGetsOneSpritePerCornerAndScaleGrowsThemTwice) {
  std::vector<Vector3> cube;
  for (int face = 0; face < 6; ++face)
    for (int k = 0; k < 4; ++k) {
      float p[3];
      // Faces 0 to 5 give the axis as face / 2 and the side as face % 2. k walks round the face:
      // (-, -), (+, -), (+, +), (-, +). Each corner lies on three faces, so 24 vertices hold 8
      // distinct positions.
      const int axis = face / 2;
      p[axis] = face % 2 ? 10.0f : -10.0f;
      p[(axis + 1) % 3] = (k == 1 || k == 2) ? 10.0f : -10.0f;
      p[(axis + 2) % 3] = k >= 2 ? 10.0f : -10.0f;
      cube.emplace_back(p[0], p[1], p[2]);
    }
  SmartPointer<TriMesh> mesh = MeshOf(cube);
  auto* billboard = new EffectBillboard;
  billboard->sizeX = billboard->sizeY = 3;
  mesh->AppendEffectState(billboard);
  glEnable(GL_BLEND);
  // Adding source to destination makes duplicates visible: one sprite leaves 0.25 * 255, about 64,
  // while three on the same corner would leave about 191.
  glBlendFunc(GL_ONE, GL_ONE);
  glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
  glRotatef(30, 1, 0, 0);
  glRotatef(45, 0, 1, 0);
  billboard->Draw();
  for (const Vector3& corner : cube) {
    const Vector3 e = Project(corner);
    EXPECT_TRUE(testgl::near(At(e.x, e.y), {64, 64, 64, 64}, 2)) << At(e.x, e.y) << " at " << e.x << ", " << e.y;
  }

  // A world scale of 2: right and up have length 2 in model space, so the quad is 4 times
  // as wide and as high on screen.
  glDisable(GL_BLEND);
  // The additive sprites have to go before the next quad is drawn, because its checks expect
  // untouched pixels around it.
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glScalef(2, 2, 2);
  SmartPointer<TriMesh> one = MeshOf({{0, 0, 0}});
  auto* scaled = new EffectBillboard;
  scaled->sizeX = 6;
  scaled->sizeY = 4;
  one->AppendEffectState(scaled);
  glColor4f(1, 1, 1, 1);
  scaled->Draw();
  // The size 6 x 4 is doubled by the axes' length and again by the model-view, giving 24 x 16. The
  // edges are at x = 12 and y = 8, so (11, 7) is inside while 12.5 and 8.5 are just outside.
  EXPECT_TRUE(testgl::near(At(11, 7), {255, 255, 255, 255}, 0));
  EXPECT_TRUE(testgl::near(At(12.5f, 0), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(testgl::near(At(0, 8.5f), {0, 0, 0, 0}, 0));
}

TEST_F(SpriteEffectsGLTest, FlaresTakeTheMaterialTimesTheirColourAndFadeWithTheirLife) {
  // The mesh has no vertices: the stream places its flares from its own fields and needs the mesh
  // as owner and for its material.
  SmartPointer<TriMesh> mesh = MeshOf({});
  auto* material = new MaterialState;
  material->diffuse = ColorRGB(1, 0.5f, 1);
  mesh->PutRenderState(material);
  // The stream takes its seed from this shared generator when it is constructed, so the generator
  // has to be seeded first. The replay further down depends on the seed being 41.
  EffectSrand(1);
  auto* stream = new EffectStream;
  ASSERT_EQ(stream->GetSeed(), 41);
  mesh->AppendEffectState(stream);
  stream->threads = 1;
  stream->flares = 3;
  stream->radius = 10;
  stream->length = 30;
  stream->speed = 5;
  stream->sizeX = stream->sizeY = 4;
  stream->color = ColorRGB(0.5f, 1, 1);
  // While drawing, the stream runs its controllers at each flare's life fraction scaled to their
  // time range. With the range 0 to 1 and the value t, a flare's alpha equals its life fraction.
  stream->AttachController(new effects_test::FunctionController(EffectStream::PARAM_ALPHA, 0, 1, [](float t) { return t; }));
  stream->Update(0.75f);
  // Seen from +y: the stream's z axis runs up the screen.
  glRotatef(-90, 1, 0, 0);
  EXPECT_TRUE(stream->Draw());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  const std::vector<Rgba> first = read_pixels(0, 0, kWidth, kHeight);

  // Where the generator puts them, seen through the same view.
  EffectSrand(41);
  const float w = 0.75f;
  std::vector<Vector3> centres;
  std::vector<float> lives;
  for (int i = 0; i < 3; ++i) {
    // Three numbers are drawn per flare, in the order x, z, start distance, and swapping them
    // would move the flares. EffectRand() * 20 / 32767 - 10 maps 0 to 32767 onto -10 to 10, the
    // radius.
    float ox = EffectRand() * 20.0f / 32767.0f - 10.0f;
    float oz = EffectRand() * 20.0f / 32767.0f - 10.0f;
    const float u = EffectRand() * 30.0f / 32767.0f;
    ox += std::sin(u + w);
    oz += std::cos(i * 3.1415927f + w);
    // The distance wraps at the length in whole hundredths. With a start of 28 and 5 * 0.75 = 3.75
    // travelled, 3175 % 3000 = 175 gives 1.75.
    const float d = static_cast<float>(static_cast<int32_t>((u + 5 * w) * 100) % 3000) * 0.01f;
    // The shifts -0.4 and -0.3 are the first thread's offset, -4 and -3 hundredths of the radius
    // 10.
    centres.push_back(Project(Vector3(ox - 0.4f, oz, d - 0.3f)));
    lives.push_back(std::clamp(d / 30.0f, 0.0f, 1.0f));
  }
  int checked = 0;
  for (int i = 0; i < 3; ++i) {
    bool covered = false;
    // Only later flares can hide this one, since the depth test is off and they are drawn in index
    // order. A 4-unit square covers centres up to 2 units away; 3 leaves a margin.
    for (int j = i + 1; j < 3; ++j)
      covered |= std::fabs(centres[j].x - centres[i].x) < 3 && std::fabs(centres[j].y - centres[i].y) < 3;
    if (covered) continue;
    ++checked;
    // Diffuse (1, 0.5, 1) times colour (0.5, 1, 1) is (0.5, 0.5, 1), hence 128, 128, 255. Blending
    // is off, so the alpha reaches the pixel unchanged.
    const Rgba want{128, 128, 255, static_cast<uint8_t>(std::lround(255 * lives[static_cast<size_t>(i)]))};
    EXPECT_TRUE(testgl::near(At(centres[i].x, centres[i].y), want, 2)) << i << ": " << At(centres[i].x, centres[i].y);
  }
  // Keeps the loop from passing without having looked at enough flares because they covered each
  // other.
  EXPECT_GE(checked, 2);

  // A second pass draws the same frame.
  glClear(GL_COLOR_BUFFER_BIT);
  // The replay above has reseeded and used the shared generator, so an identical frame also shows
  // that the stream restores its own seed on each draw.
  stream->Draw();
  const std::vector<Rgba> second = read_pixels(0, 0, kWidth, kHeight);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin(), [](Rgba a, Rgba b) { return testgl::near(a, b, 0); }));
}

// A box relief from an engine image bound to a 4 x 2 RGBA picture: the bottom row's alphas
// rise 0, 85, 170, 255; the top row is flat and holds one key-coloured pixel.
class BoxReliefGLTest : public SpriteEffectsGLTest {
 protected:
  void SetUp() override {
    SpriteEffectsGLTest::SetUp();
    if (HasFatalFailure()) return;
    // The picture is reached by name: the handle offers it, the host lists the handle as
    // relief.png, and the image asks for the same name when its file parameter is published. The
    // context has to be filled in before that call.
    m_handle.set_importable(&m_picture);
    m_host.files = {{"relief.png", &m_handle}};
    context.fileList = &m_host;
    context.timeBase = &m_timeBase;
    context.sceneParams = &m_params;
    image = new Image;
    image->SetName("relief.png");
    ASSERT_TRUE(image->PublishFileParam(&context, m_params.find_or_add_named_group("g")));
    auto* texture = new Texture;
    texture->SetImage(image);
    auto* textures = new TextureState;
    textures->SetTexture(0, texture);
    mesh = MeshOf({{0, 0, 0}});
    // The effect has no image of its own and finds the picture through the texture state of the
    // mesh it is attached to.
    mesh->PutRenderState(textures);
    boxes = new EffectTexDisplacement;
    // Four columns over 40 units and two rows over 20 give cells of 10 x 10, one for each pixel of
    // the picture.
    boxes->columns = 4;
    boxes->rows = 2;
    boxes->sizeX = 40;
    boxes->sizeY = 20;
    boxes->colorKey = 1;
    mesh->AppendEffectState(boxes);
  }

  // Pixels are listed row by row from the bottom, four bytes each. The key-coloured one is 255, 0,
  // 255, the second of the top row. Declared before the handle that points to it, and so destroyed
  // after it.
  standin::PixelImageC m_picture{4, 2,
                                 {200, 0, 0, 0, 0, 200, 0, 85, 0, 0, 200, 170, 200, 200, 0, 255,
                                  0, 200, 200, 0, 255, 0, 255, 0, 100, 100, 100, 0, 50, 150, 250, 0}};
  FileHandleC m_handle;
  engine_test::TableImportHost m_host;
  engine_test::RecordingSceneParams m_params;
  TimeBaseC m_timeBase{120, 4, 2};
  SmartPointer<Image> image;
  SmartPointer<TriMesh> mesh;
  EffectTexDisplacement* boxes = nullptr;
};

TEST_F(BoxReliefGLTest, SeenFromAboveEachCellShowsItsPixelUprightAndKeyedCellsLeaveHoles) {
  // The heights come from the alpha channel, so the picture must have kept its four bytes per
  // pixel on import.
  ASSERT_EQ(image->GetBytesPerPixel(), 4);
  glEnable(GL_TEXTURE_2D);
  EXPECT_TRUE(boxes->Draw());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  // Cell (row r, column c) covers x = (c - 2) 10 .. +10, y = (r - 1) 10 .. +10.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) {
      // Four bytes times the cell number 4 * r + c. For r = 1 and c = 1 this is pixel 5, the
      // magenta one, whose cell centre (-5, 5) must show the background.
      const uint8_t* p = &m_picture.pixels[4 * static_cast<size_t>(4 * r + c)];
      const Rgba got = At((c - 2) * 10.0f + 5, (r - 1) * 10.0f + 5);
      const bool keyed = p[0] == 255 && p[1] == 0 && p[2] == 255;
      // A drawn box is expected with alpha 255 whatever the picture's alpha is, because that
      // channel sets the height and not the opacity.
      const Rgba want = keyed ? Rgba{0, 0, 0, 0} : Rgba{p[0], p[1], p[2], 255};
      EXPECT_TRUE(testgl::near(got, want, 2)) << r << ", " << c << ": " << got;
    }
}

TEST_F(BoxReliefGLTest, SeenFromTheSideTheBarsStandAsHighAsTheirAlpha) {
  // From the side, faces of several boxes fall on the same pixels, so the nearest must win
  // whatever the drawing order. The nearer row is the bottom one, and the flat top row behind it
  // adds no height.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Looking along +y: model z runs up the screen.
  glRotatef(-90, 1, 0, 0);
  EXPECT_TRUE(boxes->Draw());
  const float heights[4] = {0, 10 * 85 / 255.0f, 10 * 170 / 255.0f, 10};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const float x = (c - 2) * 10.0f + 5;
    // The bar of height 0 has no inside to sample. The others stand 3.33, 6.67 and 10 high, so the
    // samples just below and just above each top bracket it.
    if (heights[c] > 1) {
      EXPECT_NE(At(x, heights[c] - 0.9f).a, 0) << "inside the bar";
    }
    EXPECT_EQ(At(x, heights[c] + 1.1f).a, 0) << "above the bar";
  }
}

// A child of `root` that a keyframe controller moves along x = 20 t - 20 for t in [0, 2].
Node* AddMover(Node& root) {
  auto* mover = new Node;
  root.PutChildAt(0, mover);
  auto* keys = new KeyframeController;
  // Two keys 2 seconds and 40 units apart: at 1.5 the node stands at x = 10, and each 0.2 seconds
  // back is 4 units to the left.
  const float times[2] = {0, 2};
  const Vector3 places[2] = {{-20, 0, 0}, {20, 0, 0}};
  keys->SetTranslateTrack(2, times, places);
  keys->SetMinTime(0);
  keys->SetMaxTime(2);
  mover->AttachController(keys);
  return mover;
}

// The trail mesh under a node that a keyframe controller moves along x = 20 t - 20, drawn
// as the renderer draws it: the camera matrix pushed, the mesh's world matrix multiplied in.
TEST_F(SpriteEffectsGLTest, TheTrailFadesSegmentBySegmentBetweenThePastPlaces) {
  SmartPointer<Node> root(new Node);
  Node* mover = AddMover(*root);
  SmartPointer<TriMesh> mesh = MeshOf({{0, 0, 0}});
  mover->PutChildAt(0, mesh);
  auto* trail = new EffectBillboardWithTrail;
  trail->sizeX = trail->sizeY = 2;
  // A line along y = 0 that is 3 pixels wide covers the pixels at y = 0.5 that are read below.
  trail->lineWidth = 3;
  mesh->AppendEffectState(trail);

  auto drawFrame = [&](float time) {
    glClear(GL_COLOR_BUFFER_BIT);
    root->ComputeWorldTransform(time);
    root->ComputeWorldBound();
    glLoadIdentity();
    glPushMatrix();
    // Matrix4 keeps the translation in its last column, at (0, 3), with its elements stored by
    // rows, while glMultMatrixf reads columns. Hence the transpose.
    const Matrix4 world = mesh->offsetWorldMatrix.Transpose();
    glMultMatrixf(world.m);
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    trail->Draw();
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // The comparison is exact, which undoing the trail's changes by inverse multiplication could
    // miss through rounding.
    EXPECT_TRUE(std::equal(before, before + 16, after)) << "the mesh's matrix is loaded again";
    glPopMatrix();
  };
  drawFrame(1.5f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Segment i joins x = 10 - 4i and 6 - 4i.
  const uint8_t alphas[5] = {255, 204, 153, 102, 51};
  for (int i = 0; i < 5; ++i) {
    // Segment 0 runs from x = 10 to 6, so its middle is 8, and each further one lies 4 to the
    // left. With five segments the alpha falls by a fifth of 255, or 51, each time.
    const Rgba got = At(8.0f - 4 * i, 0.5f);
    EXPECT_TRUE(testgl::near(got, {255, 255, 255, alphas[i]}, 2)) << i << ": " << got;
  }
  // One second of trail at 20 units per second ends at x = -10, so -12 lies beyond it.
  EXPECT_EQ(At(-12, 0.5f).a, 0) << "no trail before t - length";
  EXPECT_NE(At(10, 0.5f).a, 0) << "the quad at the current place";
  EXPECT_NEAR(mesh->offsetWorldMatrix(0, 3), 10.0f, 1e-4f);

  // Source 2 from the start: no points, nothing drawn.
  SmartPointer<TriMesh> other = MeshOf({{0, 0, 0}});
  mover->PutChildAt(1, other);
  auto* none = new EffectBillboardWithTrail;
  none->source = 2;
  other->AppendEffectState(none);
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glPushMatrix();
  none->Draw();
  glPopMatrix();
  const std::vector<Rgba> frame = read_pixels(0, 0, kWidth, kHeight);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](Rgba p) { return p.a == 0 && p.r == 0; }));
}

// Through the renderer's frame: the trail mesh and a sibling with a sprite under the moving
// node. After the trail wound the scene back, the sibling is drawn where it is now.
TEST_F(SpriteEffectsGLTest, ThroughTheRendererASiblingDrawnAfterTheTrailStandsAtTheFrameTime) {
  SmartPointer<Node> root(new Node);
  Node* mover = AddMover(*root);
  SmartPointer<TriMesh> mesh = MeshOf({{0, 0, 0}});
  mover->PutChildAt(0, mesh);
  // The offset of 12 in y keeps the sibling's sprite clear of the trail, which runs along y = 0.
  SmartPointer<TriMesh> sibling = MeshOf({{0, 12, 0}});
  mover->PutChildAt(1, sibling);
  auto* trail = new EffectBillboardWithTrail;
  trail->sizeX = trail->sizeY = 2;
  trail->lineWidth = 3;
  mesh->AppendEffectState(trail);
  auto* sprite = new EffectBillboard;
  sprite->sizeX = sprite->sizeY = 4;
  sibling->AppendEffectState(sprite);

  // A camera at (0, 0, 50) looking down -z: the z = 0 plane spans [-32, 32]², a pixel a unit.
  SmartPointer<OpenGLCamera> camera(new OpenGLCamera(static_cast<float>(kWidth), static_cast<float>(kHeight)));
  // Half the opening is 0.64 at the near distance 1, which grows to 0.64 * 50 = 32 at the z = 0
  // plane.
  camera->SetFrustum(1.0f, 100.0f, -0.64f, 0.64f, 0.64f, -0.64f);
  camera->SetFrame({0, 0, 50}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  camera->UpdateFrustum();
  camera->UpdateViewport();
  // The view, as the 3D-scene effect sets it before the frame.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // This has to agree with the camera position given above, or the pixels read below would no
  // longer match the scene's units.
  glTranslatef(0, 0, -50);
  root->UpdateRenderStates(nullptr);
  root->ComputeWorldTransform(1.5f);
  root->ComputeWorldBound();
  renderer->SetCamera(camera);
  renderer->EnableVertexArray();
  renderer->SetStateOverride(false);
  renderer->ApplyDefaultStates();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (renderer->BeginDraw()) {
    renderer->DrawScene(*root);
    renderer->EndDraw();
  }
  // The renderer belongs to the fixture and the camera to this test, so the camera is taken back
  // before the checks.
  renderer->SetCamera(nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_NE(At(10, 0.5f).a, 0) << "the trail's head";
  EXPECT_NE(At(0, 0.5f).a, 0) << "the trail";
  EXPECT_NE(At(10, 12).r, 0) << "the sibling's sprite now";
  // One second earlier the node stood at x = -10. A sprite here would mean that the scene was
  // still wound back when the sibling was drawn.
  EXPECT_EQ(At(-10, 12).r, 0) << "the sibling's sprite a trail length ago";
  EXPECT_NEAR(sibling->offsetWorldMatrix(0, 3), 10.0f, 1e-4f);
}

}  // namespace
