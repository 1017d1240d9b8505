/*
 * Gives the blending state its default instance, its animatable parameters, its stream format and
 * its text view. During static initialisation a fresh instance goes to RenderState as the default.
 * The constructor ties the parameter numbers to the public fields, which Load and Save move from
 * and to the stream in one shared order. GetStringTree shows the same fields as labelled lines,
 * with the enum values looked up in the name tables.
 */
#include "engine/scene/BlendingState.hpp"

#include <iterator>

#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS(BlendingState, RenderState)

namespace {
SmartPointer<RenderState> g_default;
// Statics of one file are initialised in the order of their definition, so g_default must stay
// above this line: InstallDefaultState works on it.
[[maybe_unused]] const bool g_defaultInstalled = RenderState::InstallDefaultState(g_default, new BlendingState);

// Indexed by the Equation values, so the order must match the enum: 2 shows REVERSE SUBTRACT.
constexpr const char* EQUATION_NAMES[] = {"ADD", "SUBTRACT", "REVERSE SUBTRACT", "MIN", "MAX"};
constexpr const char* SOURCE_NAMES[] = {"ZERO",
                                        "ONE",
                                        "SRC_COLOR",
                                        "ONE_MINUS_SRC_COLOR",
                                        "DST_COLOR",
                                        "ONE_MINUS_DST_COLOR",
                                        "SRC_ALPHA",
                                        "ONE_MINUS_SRC_ALPHA",
                                        "DST_ALPHA",
                                        "ONE_MINUS_DST_ALPHA",
                                        "CONSTANT_COLOR",
                                        "ONE_MINUS_CONSTANT_COLOR",
                                        "CONSTANT_ALPHA",
                                        "ONE_MINUS_CONSTANT_ALPHA",
                                        "SRC_ALPHA_SATURATE"};
// The destination functions are the source functions but the last, SRC_ALPHA_SATURATE.
constexpr int32_t DESTINATION_COUNT = int32_t(std::size(SOURCE_NAMES)) - 1;
}  // namespace

BlendingState::BlendingState() {
  AddParam(PARAM_ENABLED, &enabled);
  AddParam(PARAM_SOURCE, &source);
  AddParam(PARAM_DESTINATION, &destination);
  AddParam(PARAM_EQUATION, &equation);
  AddParam(PARAM_COLOR, &color);
  AddParam(PARAM_SOURCE_ALPHA, &sourceAlpha);
  AddParam(PARAM_DESTINATION_ALPHA, &destinationAlpha);
  AddParam(PARAM_ALPHA, &alpha);
}

BlendingState::~BlendingState() = default;

// The fields carry no tags, so the reads must follow the order of the writes in Save exactly.
void BlendingState::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(enabled);
  stream.Read(equation);
  stream.Read(source);
  stream.Read(destination);
  stream.Read(sourceAlpha);
  stream.Read(destinationAlpha);
  state_fields::ReadColor(stream, color);
  stream.Read(alpha);
}

void BlendingState::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(enabled);
  stream.Write(equation);
  stream.Write(source);
  stream.Write(destination);
  stream.Write(sourceAlpha);
  stream.Write(destinationAlpha);
  state_fields::WriteColor(stream, color);
  stream.Write(alpha);
}

// The base total already counts a RenderState, so that size is swapped for the size of a whole
// BlendingState.
int BlendingState::GetMemoryUsed() const {
  return RenderState::GetMemoryUsed() - static_cast<int>(sizeof(RenderState)) +
         static_cast<int>(sizeof(BlendingState));
}

// 1 byte for the flag, 5 x 4 for the equation and the four functions, 12 for the colour and 4 for
// the alpha make 37; a field added to Save changes this number.
int BlendingState::GetDiskUsed() const { return Object::GetDiskUsed() + 37; }

std::unique_ptr<StringTree> BlendingState::GetStringTree(bool expand) const {
  // The collapsed form carries a callback that can expand it. Its qualified call bypasses virtual
  // dispatch, so an object of a derived class still shows this class's level here.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const BlendingState&>(o).BlendingState::GetStringTree(true); },
        BlendingState::TYPE);
  using namespace state_fields;
  auto tree = std::make_unique<StringTree>(1, 1, 1, 0);
  Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(BlendingState::TYPE, GetName()));
  lines.Add(StringTree::FormatBool(enabled, "enabled ="));
  lines.Add(EnumLine(equation, EQUATION_NAMES, "equation ="));
  lines.Add(EnumLine(source, SOURCE_NAMES, "src func ="));
  lines.Add(EnumLine(sourceAlpha, SOURCE_NAMES, "src alpha func ="));
  lines.Add(EnumLine(destination, SOURCE_NAMES, DESTINATION_COUNT, "dst func ="));
  lines.Add(EnumLine(destinationAlpha, SOURCE_NAMES, DESTINATION_COUNT, "dst alpha func ="));
  lines.Add(StringTree::FormatColorRGB(color.r, color.g, color.b, "color ="));
  lines.Add(StringTree::FormatFloat(alpha, "alpha ="));
  tree->SetChild(0, RenderState::GetStringTree(false));
  return tree;
}
