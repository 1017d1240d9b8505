/*
 * Stores, streams and prints the settings that tie vertex colours to a material colour. A default
 * instance is handed over while static variables are initialized. Load, Save and GetDiskUsed
 * describe the same bytes and must change together.
 */
#include "engine/scene/VertexColorState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(VertexColorState, RenderState)

namespace {
// Must stay above the next variable: variables of one file are initialized in order of
// declaration, and the install uses this one.
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new VertexColorState);

// Listed in the order of Mode's values, so entry 4 names VM_AMBIENT_AND_DIFFUSE; a new mode needs
// its name at the matching position.
constexpr const char* MODE_NAMES[] = {"EMISSION", "AMBIENT", "DIFFUSE", "SPECULAR", "AMBIENT_AND_DIFFUSE"};
constexpr const char* FACE_NAMES[] = {"FRONT", "BACK", "FRONT_AND_BACK"};
}  // namespace

VertexColorState::VertexColorState() {
  AddParam(PARAM_MODE, &mode);
  AddParam(PARAM_FACE, &face);
  // The field is a byte, not a bool, so its address is passed untyped and the parameter type is
  // named explicitly.
  AddParam(PARAM_ENABLED, static_cast<void*>(&enabled), ParamType::Bool);
}

VertexColorState::~VertexColorState() = default;

void VertexColorState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(enabled);
  stream.Read(mode);
  stream.Read(face);
}

void VertexColorState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
  stream.Write(mode);
  stream.Write(face);
}

int VertexColorState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) +
         static_cast<int>(sizeof(VertexColorState));
}

// 1 byte for enabled plus 4 each for mode and face, as Save writes them.
int VertexColorState::GetDiskUsed() const { return Object::GetDiskUsed() + 9; }

std::unique_ptr<StringTree> VertexColorState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const VertexColorState&>(o).VertexColorState::GetStringTree(true); },
        VertexColorState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(VertexColorState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(IsEnabled(), "enabled ="));
  lines.Add(EnumLine(mode, MODE_NAMES, "mode ="));
  lines.Add(EnumLine(face, FACE_NAMES, "face ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
