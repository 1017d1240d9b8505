/*
 * Holds one shading mode as a render state, reads and writes it after the Object part, and shows
 * it by name in the string tree. A smooth instance is installed as the default during static
 * initialisation.
 */
#include "engine/scene/ShadeState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(ShadeState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// Variables of one file are initialised in order, so g_default must stay above this line;
// otherwise its constructor could run after the installation and clear it.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new ShadeState);

constexpr const char* MODE_NAMES[] = {"FLAT", "SMOOTH"};
}  // namespace

ShadeState::ShadeState() { AddParam(PARAM_MODE, &mode); }

ShadeState::~ShadeState() = default;

void ShadeState::Load(Stream& stream, LinkRecord& record) {
  // Load, Save and GetDiskUsed go straight to Object, past RenderState; change one and the others
  // must follow.
  Object::Load(stream, record);
  stream.Read(mode);
}

void ShadeState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(mode);
}

int ShadeState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(ShadeState));
}

int ShadeState::GetDiskUsed() const { return Object::GetDiskUsed() + 4; }

std::unique_ptr<StringTree> ShadeState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ShadeState&>(o).ShadeState::GetStringTree(true); },
        ShadeState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(ShadeState::TYPE, GetName()));
  lines.Add(EnumLine(mode, MODE_NAMES, "mode ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
