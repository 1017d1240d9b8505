/*
 * Holds the depth test's two flags and comparison, and streams, measures and prints them. The
 * constructor exposes the fields as parameters, and a default instance is installed during static
 * initialization.
 */
#include "engine/scene/ZBufferState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(ZBufferState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new ZBufferState);
}  // namespace

ZBufferState::ZBufferState() {
  AddParam(PARAM_ENABLED, &enabled);
  AddParam(PARAM_WRITABLE, &writable);
  AddParam(PARAM_COMPARE_FUNCTION, &compareFunction);
}

ZBufferState::~ZBufferState() = default;

void ZBufferState::Load(Stream& stream, LinkRecord& record) {
  // Calls Object's Load directly, as Save calls Object's Save; both must keep the same base call
  // and field order, or the fields would be read from the wrong bytes.
  Object::Load(stream, record);
  stream.Read(enabled);
  stream.Read(writable);
  stream.Read(compareFunction);
}

void ZBufferState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
  stream.Write(writable);
  stream.Write(compareFunction);
}

int ZBufferState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(ZBufferState));
}

// Counts stream bytes, 1 + 1 + 4, and not member storage, where padding may follow the two flags.
int ZBufferState::GetDiskUsed() const { return Object::GetDiskUsed() + 6; }

std::unique_ptr<StringTree> ZBufferState::GetStringTree(bool expand) const {
  // The callback names this class explicitly, so expanding the node builds this class's tree even
  // when the object is of a derived type.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ZBufferState&>(o).ZBufferState::GetStringTree(true); },
        ZBufferState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(ZBufferState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(enabled, "enabled ="));
  lines.Add(StringTree::FormatBool(writable, "write ="));
  lines.Add(EnumLine(compareFunction, COMPARE_NAMES, "compare func ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
