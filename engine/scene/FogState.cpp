/*
 * Holds the fog settings as a render state and offers them as numbered parameters, stream data and
 * text lines. One default instance, with the values from the member initializers, is installed
 * during static initialization. Load and Save together fix the stream order, so a new streamed
 * field has to be added to both and to the disk size.
 */
#include "engine/scene/FogState.hpp"

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(FogState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new FogState);

// Looked up by densityFunction, so the entries follow the enum: 0 is LINEAR, 1 is EXP, 2 is
// EXPSQR.
constexpr const char* DENSITY_NAMES[] = {"LINEAR", "EXP", "EXPSQR"};
constexpr const char* APPLY_NAMES[] = {"VERTEX", "PIXEL"};
}  // namespace

FogState::FogState() {
  AddParam(PARAM_ENABLED, &enabled);
  AddParam(PARAM_START, &start);
  AddParam(PARAM_END, &end);
  AddParam(PARAM_DENSITY, &density);
  AddParam(PARAM_COLOR, &color);
  AddParam(PARAM_DENSITY_FUNCTION, &densityFunction);
  AddParam(PARAM_APPLY_FUNCTION, &applyFunction);
}

FogState::~FogState() = default;

void FogState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(enabled);
  stream.Read(start);
  stream.Read(end);
  stream.Read(density);
  state_fields::ReadColor(stream, color);
  stream.Read(densityFunction);
  stream.Read(applyFunction);
}

void FogState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
  stream.Write(start);
  stream.Write(end);
  stream.Write(density);
  state_fields::WriteColor(stream, color);
  stream.Write(densityFunction);
  stream.Write(applyFunction);
}

int FogState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) + static_cast<int>(sizeof(FogState));
}

// Flag 1, start, end and density 12, colour 12, the two functions 8: 33 bytes in total.
int FogState::GetDiskUsed() const { return Object::GetDiskUsed() + 33; }

std::unique_ptr<StringTree> FogState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const FogState&>(o).FogState::GetStringTree(true); },
        FogState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(FogState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(enabled, "enabled ="));
  lines.Add(StringTree::FormatFloat(start, "start ="));
  lines.Add(StringTree::FormatFloat(end, "end ="));
  lines.Add(StringTree::FormatFloat(density, "density ="));
  lines.Add(StringTree::FormatColorRGB(color.r, color.g, color.b, "color ="));
  lines.Add(EnumLine(densityFunction, DENSITY_NAMES, "density func ="));
  lines.Add(EnumLine(applyFunction, APPLY_NAMES, "apply func ="));
  // RenderState's own part hangs below as a collapsed child, which can be expanded separately.
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
