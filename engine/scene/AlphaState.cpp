/*
 * Keeps the three settings of an alpha test, and loads, saves, measures and prints them. The
 * constructor registers the address of each field under its parameter number. One instance with
 * the header's default values is installed as the default state during static initialisation.
 */
#include "engine/scene/AlphaState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(AlphaState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// g_default must stay defined above this line, since statics in one file are initialised in order
// of definition.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new AlphaState);
}  // namespace

AlphaState::AlphaState() {
  AddParam(PARAM_TEST_ENABLED, &testEnabled);
  AddParam(PARAM_TEST_FUNCTION, &testFunction);
  AddParam(PARAM_REFERENCE, &reference);
}

AlphaState::~AlphaState() = default;

void AlphaState::Load(Stream& stream, LinkRecord& record) {
  // Save writes in this same order, so a new field must go into both methods and into GetDiskUsed.
  Object::Load(stream, record);
  stream.Read(testEnabled);
  stream.Read(testFunction);
  stream.Read(reference);
}

void AlphaState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(testEnabled);
  stream.Write(testFunction);
  stream.Write(reference);
}

int AlphaState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(AlphaState));
}

// 1 byte for the flag, 4 for the function and 4 for the reference.
int AlphaState::GetDiskUsed() const { return Object::GetDiskUsed() + 9; }

std::unique_ptr<StringTree> AlphaState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const AlphaState&>(o).AlphaState::GetStringTree(true); },
        AlphaState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(AlphaState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(testEnabled, "test ="));
  lines.Add(EnumLine(testFunction, COMPARE_NAMES, "test func ="));
  lines.Add(StringTree::FormatFloat(reference, "test ref ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
