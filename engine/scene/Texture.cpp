/*
 * Binds a texture's settings to parameter ids, streams them, prints them, and passes time updates,
 * registration and name searches on to its image. The constructor registers the address of each
 * animatable field, so a controller that goes through an id changes the field itself. Loading
 * takes two steps: Load reads the values and puts the image's link id in the record, and Link
 * later turns that id into a pointer. Save mirrors Load field for field and GetDiskUsed states the
 * same layout as a byte count, so the three must change together.
 */
#include "engine/scene/Texture.hpp"

#include "engine/core/Controller.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(Texture, Object)

namespace {

// In these tables a name's position is the enumerator's value in Texture.hpp, so both must keep
// the same order: FM_LINEAR is 1 and finds "LINEAR" at position 1 of FILTER_NAMES.
constexpr const char* CORRECTION_NAMES[] = {"AFFINE", "PERSPECTIVE"};
constexpr const char* APPLY_NAMES[] = {"REPLACE", "DECAL", "MODULATE", "BLEND", "ADD", "COMBINE"};
constexpr const char* UV_MODE_NAMES[] = {"CLAMP_S_CLAMP_T", "CLAMP_S_WRAP_T", "WRAP_S_CLAMP_T", "WRAP_S_WRAP_T",
                                         "CLAMP_BORDER_S_CLAMP_BORDER_T"};
constexpr const char* FILTER_NAMES[] = {"NEAREST", "LINEAR"};
constexpr const char* MIPMAP_NAMES[] = {"NONE",           "NEAREST",        "LINEAR",        "NEAREST_NEAREST",
                                        "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR"};
constexpr const char* ENVMAP_NAMES[] = {"NONE", "IGNORE", "SPHERE"};
constexpr const char* FUNCTION_NAMES[] = {"REPLACE",     "MODULATE", "ADD",       "ADD_SIGNED",
                                          "SUBTRACT",    "INTERPOLATE", "DOT3_RGB", "DOT3_RGBA"};
constexpr const char* SOURCE_NAMES[] = {"TEXTURE", "PRIMARY_COLOR", "CONSTANT", "PREVIOUS"};
constexpr const char* OPERAND_NAMES[] = {"SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA"};
// The stored scale is a position, not the factor: a value of 2 prints FOUR.
constexpr const char* SCALE_NAMES[] = {"ONE", "TWO", "FOUR"};

// The parameter group a texture's image publishes into when the texture has no name.
constexpr const char* UNNAMED_GROUP = "?";

}  // namespace

// The registered addresses point into this object, so a field that changes type or moves to
// another class needs its AddParam call changed with it.
Texture::Texture() {
  AddParam(PARAM_CORRECTION, &correction);
  AddParam(PARAM_APPLY, &apply);
  AddParam(PARAM_BLEND_COLOR, &blendColor);
  AddParam(PARAM_UV_MODE, &uvMode);
  AddParam(PARAM_FILTER, &filter);
  AddParam(PARAM_MIPMAP, &mipmap);
  AddParam(PARAM_ENVMAP, &envmap);
  AddParam(PARAM_BORDER_COLOR, &borderColor);
  AddParam(PARAM_COMBINE_FUNCTION_RGB, &combineFunctionRGB);
  AddParam(PARAM_COMBINE_FUNCTION_ALPHA, &combineFunctionAlpha);
  for (int i = 0; i < 3; ++i) {
    // The ids lie in blocks of three, which the index steps through: i = 2 gives 1686 for the RGB
    // source and 1695 for the alpha operand. A fourth entry would collide with the next block, as
    // 1684 + 3 is already the first alpha source.
    AddParam(PARAM_COMBINE_SOURCE_RGB + i, &combineSourceRGB[i]);
    AddParam(PARAM_COMBINE_SOURCE_ALPHA + i, &combineSourceAlpha[i]);
    AddParam(PARAM_COMBINE_OPERAND_RGB + i, &combineOperandRGB[i]);
    AddParam(PARAM_COMBINE_OPERAND_ALPHA + i, &combineOperandAlpha[i]);
  }
  AddParam(PARAM_COMBINE_SCALE_RGB, &combineScaleRGB);
  AddParam(PARAM_COMBINE_SCALE_ALPHA, &combineScaleAlpha);
}

// Members are destroyed after the destructor body, so m_image still holds its reference while the
// renderers let go of the texture.
Texture::~Texture() { Renderer::ReleaseTextureOnAllRenderers(this); }

void Texture::UpdateControllers(float time) {
  // The next controller is fetched after Update returns, so an Update must not destroy the
  // controller it runs on.
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
  if (m_image) m_image->UpdateTime(time);
}

// ---- stream ----

void Texture::Load(Stream& stream, LinkRecord& record) {
  using namespace state_fields;
  Object::Load(stream, record);
  stream.Read(correction);
  stream.Read(apply);
  ReadColor(stream, blendColor);
  stream.Read(uvMode);
  stream.Read(filter);
  stream.Read(mipmap);
  stream.Read(priority);
  // For an older stream these fields keep the values they had, which in a newly built texture are
  // the defaults from the header: no envmap, a black border and REPLACE for both functions.
  if (stream.GetVersion().Value() >= COMBINE_FIELDS_VERSION) {
    stream.Read(envmap);
    ReadColor(stream, borderColor);
    stream.Read(combineFunctionRGB);
    stream.Read(combineFunctionAlpha);
    stream.ReadArray(combineSourceRGB, 3);
    stream.ReadArray(combineSourceAlpha, 3);
    stream.ReadArray(combineOperandRGB, 3);
    stream.ReadArray(combineOperandAlpha, 3);
    stream.Read(combineScaleRGB);
    stream.Read(combineScaleAlpha);
  }
  // The link id closes both layouts, so it is read outside the version test. Only the id is known
  // here; the image itself is set in Link.
  stream.ReadLinkId(record);
}

void Texture::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  // The base class resolves its links first because ids are taken from the record in the order
  // Load put them there.
  m_image = stream.ResolveLink<Image>(record);
}

bool Texture::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  // The image's own result is ignored: an image shared with another texture may have been entered
  // already, and that does not make this texture's registration fail.
  if (m_image) m_image->Register(stream);
  return true;
}

void Texture::Save(Stream& stream) const {
  using namespace state_fields;
  Object::Save(stream);
  stream.Write(correction);
  stream.Write(apply);
  WriteColor(stream, blendColor);
  stream.Write(uvMode);
  stream.Write(filter);
  stream.Write(mipmap);
  stream.Write(priority);
  stream.Write(envmap);
  WriteColor(stream, borderColor);
  stream.Write(combineFunctionRGB);
  stream.Write(combineFunctionAlpha);
  // The arrays go out as three bare values each, with no count in front; Load relies on that with
  // its fixed length of 3.
  for (int32_t v : combineSourceRGB) stream.Write(v);
  for (int32_t v : combineSourceAlpha) stream.Write(v);
  for (int32_t v : combineOperandRGB) stream.Write(v);
  for (int32_t v : combineOperandAlpha) stream.Write(v);
  stream.Write(combineScaleRGB);
  stream.Write(combineScaleAlpha);
  stream.Write(stream.GetLinkId(m_image));
}

int Texture::GetMemoryUsed() const {
  // The base total already contains sizeof(Object), which is swapped for the full size of Texture
  // so that the Object part is not counted twice. The image is not included.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Texture));
}

// The 120 bytes add up as 4 each for correction and apply, 12 for the blend colour, 16 for uv
// mode, filter, mipmap and priority, 4 for envmap, 12 for the border colour, 64 for the sixteen
// combine fields and 4 for the link id.
int Texture::GetDiskUsed() const { return Object::GetDiskUsed() + 120; }

std::unique_ptr<StringTree> Texture::GetStringTree(bool expand) const {
  // The unexpanded node gets a function that builds the full tree when called. The qualified call
  // bypasses virtual dispatch, so a derived class that shows its Texture part as a child gets this
  // tree and not its own again.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Texture&>(o).Texture::GetStringTree(true); },
        Texture::TYPE);
  using state_fields::EnumLine;
  // Fixed slots: a value outside its list leaves its slot empty.
  auto tree = std::make_unique<StringTree>(26, 0, m_image ? 2 : 1, 0);
  // The lines below must add up to the 26 slots reserved above: the title, 2 modes, 2 functions,
  // 12 sources and operands, 2 scales, 4 sampling modes, and 3 for the colours and priority.
  int line = 0;
  tree->SetString(line++, StringTree::FormatTitle(Texture::TYPE, GetName()));
  tree->SetString(line++, EnumLine(correction, CORRECTION_NAMES, "correction ="));
  tree->SetString(line++, EnumLine(apply, APPLY_NAMES, "apply ="));
  tree->SetString(line++, EnumLine(combineFunctionRGB, FUNCTION_NAMES, "CombFuncRGB ="));
  tree->SetString(line++, EnumLine(combineFunctionAlpha, FUNCTION_NAMES, "CombineFuncAlpha ="));
  static constexpr const char* SOURCE_RGB[] = {"CombineSrc0RGB =", "CombineSrc1RGB =", "CombineSrc2RGB ="};
  static constexpr const char* SOURCE_ALPHA[] = {"CombineSrc0Alpha =", "CombineSrc1Alpha =", "CombineSrc2Alpha ="};
  static constexpr const char* OPERAND_RGB[] = {"CombineOp0RGB =", "CombineOp1RGB =", "CombineOp2RGB ="};
  static constexpr const char* OPERAND_ALPHA[] = {"CombineOp0Alpha =", "CombineOp1Alpha =", "CombineOp2Alpha ="};
  for (int i = 0; i < 3; ++i) tree->SetString(line++, EnumLine(combineSourceRGB[i], SOURCE_NAMES, SOURCE_RGB[i]));
  for (int i = 0; i < 3; ++i) tree->SetString(line++, EnumLine(combineSourceAlpha[i], SOURCE_NAMES, SOURCE_ALPHA[i]));
  for (int i = 0; i < 3; ++i) tree->SetString(line++, EnumLine(combineOperandRGB[i], OPERAND_NAMES, OPERAND_RGB[i]));
  for (int i = 0; i < 3; ++i)
    tree->SetString(line++, EnumLine(combineOperandAlpha[i], OPERAND_NAMES, OPERAND_ALPHA[i]));
  tree->SetString(line++, EnumLine(combineScaleRGB, SCALE_NAMES, "CombineScaleRGB ="));
  tree->SetString(line++, EnumLine(combineScaleAlpha, SCALE_NAMES, "CombineScaleAlpha ="));
  tree->SetString(line++, EnumLine(uvMode, UV_MODE_NAMES, "uv mode ="));
  tree->SetString(line++, EnumLine(filter, FILTER_NAMES, "filter ="));
  tree->SetString(line++, EnumLine(mipmap, MIPMAP_NAMES, "mipmap ="));
  tree->SetString(line++, EnumLine(envmap, ENVMAP_NAMES, "envmap ="));
  tree->SetString(line++, StringTree::FormatColorRGB(blendColor.r, blendColor.g, blendColor.b, "blend color ="));
  tree->SetString(line++, StringTree::FormatFloat(priority, "priority ="));
  tree->SetString(line++, StringTree::FormatColorRGB(borderColor.r, borderColor.g, borderColor.b, "border color ="));
  tree->SetChild(0, Object::GetStringTree(false));
  // This slot exists only when there is an image, under the same test that chose 2 or 1 children
  // above.
  if (m_image) tree->SetChild(1, m_image->GetStringTree(false));
  return tree;
}

int Texture::PublishParams(PlayerContext* context) {
  // The result is 0 on this early exit as well as after publishing, so a caller cannot tell from
  // it whether anything was published.
  if (!m_image || context == nullptr || context->sceneParams == nullptr) return 0;
  const char* name = GetName() != nullptr ? GetName() : UNNAMED_GROUP;
  // The group is found by name, so textures with equal names share one, and unnamed textures all
  // publish into "?".
  const int32_t group = context->sceneParams->find_or_add_named_group(name);
  m_image->PublishFileParam(context, group);
  return 0;
}

Object* Texture::GetObjectByName(const char* name) {
  // The texture's own match wins; the image is searched only when the Object part finds nothing.
  if (Object* found = Object::GetObjectByName(name)) return found;
  return m_image ? m_image->GetObjectByName(name) : nullptr;
}

void Texture::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_image) m_image->GetAllObjectsByName(name, objects);
}

void Texture::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  // The list receives a plain pointer, which does not keep the image alive by itself.
  if (m_image) links.push_back(m_image.Get());
}
