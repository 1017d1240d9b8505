/*
 * Holds the polygon offset settings as plain values, registers them as numbered parameters and
 * streams them. A default instance is installed during static initialisation. Load, Save and
 * GetDiskUsed describe the same record and have to change together.
 */
#include "engine/scene/PolygonOffsetState.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(PolygonOffsetState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// Has to stay below g_default: variables of one file are initialised in order, and the pointer
// must be constructed before this call receives it. The flag exists to make the call run at
// start-up.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new PolygonOffsetState);
}  // namespace

PolygonOffsetState::PolygonOffsetState() {
  // The parameters are registered by address, so they refer to the fields of this very object.
  AddParam(PARAM_FILL_ENABLED, &fillEnabled);
  AddParam(PARAM_LINE_ENABLED, &lineEnabled);
  AddParam(PARAM_POINT_ENABLED, &pointEnabled);
  AddParam(PARAM_SCALE, &scale);
  AddParam(PARAM_BIAS, &bias);
}

PolygonOffsetState::~PolygonOffsetState() = default;

void PolygonOffsetState::Load(Stream& stream, LinkRecord& record) {
  // The record continues from Object's part, not RenderState's; Save and GetDiskUsed start from
  // the same base.
  Object::Load(stream, record);
  stream.Read(fillEnabled);
  stream.Read(lineEnabled);
  stream.Read(pointEnabled);
  stream.Read(scale);
  stream.Read(bias);
}

void PolygonOffsetState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(fillEnabled);
  stream.Write(lineEnabled);
  stream.Write(pointEnabled);
  stream.Write(scale);
  stream.Write(bias);
}

int PolygonOffsetState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) +
         static_cast<int>(sizeof(PolygonOffsetState));
}

// Three one-byte switches and two four-byte floats: 3 + 8 = 11.
int PolygonOffsetState::GetDiskUsed() const { return Object::GetDiskUsed() + 11; }

std::unique_ptr<StringTree> PolygonOffsetState::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const PolygonOffsetState&>(o).PolygonOffsetState::GetStringTree(true); },
        PolygonOffsetState::TYPE);
  auto tree = std::make_unique<StringTree>(6, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(PolygonOffsetState::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatBool(fillEnabled, "fill enabled ="));
  tree->SetString(2, StringTree::FormatBool(lineEnabled, "line enabled ="));
  tree->SetString(3, StringTree::FormatBool(pointEnabled, "point enabled ="));
  tree->SetString(4, StringTree::FormatFloat(scale, "scale ="));
  tree->SetString(5, StringTree::FormatFloat(bias, "bias ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
