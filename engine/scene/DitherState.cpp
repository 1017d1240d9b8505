/*
 * Keeps one dithering flag as a render state, with a default instance installed during static
 * initialization, a numbered parameter and a one-byte stream part.
 */
#include "engine/scene/DitherState.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(DitherState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new DitherState);
}  // namespace

DitherState::DitherState() { AddParam(PARAM_ENABLED, &enabled); }

DitherState::~DitherState() = default;

void DitherState::Load(Stream& stream, LinkRecord& record) {
  // Calls Object's version, not RenderState's; Save does the same, so both sides agree on what
  // comes before the flag.
  Object::Load(stream, record);
  stream.Read(enabled);
}

void DitherState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
}

int DitherState::GetMemoryUsed() const {
  // The base figure already counts a RenderState, so its size is replaced by that of the whole
  // object.
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(DitherState));
}

int DitherState::GetDiskUsed() const { return Object::GetDiskUsed() + 1; }

std::unique_ptr<StringTree> DitherState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const DitherState&>(o).DitherState::GetStringTree(true); }, DitherState::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(DitherState::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatBool(enabled, "enabled ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
