/*
 * Holds the face culling settings as a render state that can be streamed, listed as text and
 * reached through numbered parameters. A default instance is installed during static
 * initialization. Load and Save go through the Object versions directly and must handle the three
 * fields in the same order.
 */
#include "engine/scene/CullState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(CullState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// Must stay below g_default: variables in one file are initialized in order of declaration, and
// this call receives that pointer.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new CullState);

constexpr const char* FRONT_NAMES[] = {"CCW", "CW"};
// Indexed by the enum values, so the order must match: CF_BACK is 1 and selects BACK.
constexpr const char* CULL_NAMES[] = {"FRONT", "BACK"};
}  // namespace

CullState::CullState() {
  AddParam(PARAM_ENABLED, &enabled);
  AddParam(PARAM_FRONT_FACE, &frontFace);
  AddParam(PARAM_CULL_FACE, &cullFace);
}

CullState::~CullState() = default;

void CullState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(enabled);
  stream.Read(frontFace);
  stream.Read(cullFace);
}

void CullState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
  stream.Write(frontFace);
  stream.Write(cullFace);
}

int CullState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(CullState));
}

// One byte for the flag and four for each of the two enum values.
int CullState::GetDiskUsed() const { return Object::GetDiskUsed() + 9; }

std::unique_ptr<StringTree> CullState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const CullState&>(o).CullState::GetStringTree(true); },
        CullState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(CullState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(enabled, "enabled ="));
  lines.Add(EnumLine(frontFace, FRONT_NAMES, "front face ="));
  lines.Add(EnumLine(cullFace, CULL_NAMES, "cull face ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
