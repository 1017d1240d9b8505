/*
 * A render state made of a single flag, with its streaming, size figures and printed tree; a
 * default instance is installed during static initialization.
 */
#include "engine/scene/WireframeState.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(WireframeState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new WireframeState);
}  // namespace

WireframeState::WireframeState() { AddParam(PARAM_ENABLED, &enabled); }

WireframeState::~WireframeState() = default;

void WireframeState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(enabled);
}

void WireframeState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
}

int WireframeState::GetMemoryUsed() const {
  // The base size is taken out before this class's full size goes in, so the inherited part is
  // counted once.
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(WireframeState));
}

int WireframeState::GetDiskUsed() const { return Object::GetDiskUsed() + 1; }

std::unique_ptr<StringTree> WireframeState::GetStringTree(bool expand) const {
  // The collapsed node gets a callback that builds the full tree. Its qualified call bypasses
  // virtual dispatch, so a derived state using this node as its base part would get these lines
  // and not its own tree again.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const WireframeState&>(o).WireframeState::GetStringTree(true); }, WireframeState::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(WireframeState::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatBool(enabled, "enabled ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
