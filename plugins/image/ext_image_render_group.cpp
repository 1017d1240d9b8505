/*
 * Drives fixed-function OpenGL state from one table, `kRows`, with a row per parameter. The
 * constructor makes the parameters from the rows, `save_layout` derives the chunk order from them,
 * and `eval` uses their type and label set to fill the cache that `clear_buffers` and
 * `apply_states` read. So `eval` has to run before those two, and again for each new time. "Not
 * set" reaches the cache as 255 for switches and as -1 for masks and enumerations, and a test in
 * `apply_states` must use the form that belongs to its parameter.
 */
#include "plugins/image/ext_image_render_group.hpp"

#include <GL/gl.h>

#include <algorithm>

#include "sdk/parameter.hpp"

namespace {

using Group = ExtendedImageRenderGroupC;

// One choice of an int parameter: the value it stores and the text shown for it. `gl` is read only
// for sets converted by TABLE; the other sets leave it 0.
struct LabelC {
  int32_t value;
  const char* text;
  int32_t gl;  // the OpenGL constant the label names, for the enumerations
};

// How a stored int becomes its cached form. The choice also decides how -1 arrives there: LOW_BYTE
// turns it into 255, while MASK and TABLE keep it as -1.
enum class ConvC { NONE, LOW_BYTE, MASK, TABLE, LOW_16_BITS };

// The labels of a parameter with their conversion. It only points at the label array, so that
// array needs static storage; a null pointer goes with a count of 0, which makes the label loops
// do nothing.
struct LabelSetC {
  const LabelC* labels;
  int32_t count;
  ConvC conv;
};

constexpr LabelC kSwitch[] = {{-1, "N/A", 0}, {0, "Disabled", 0}, {1, "Enabled", 0}};
constexpr LabelC kClear[] = {{0, "Off", 0}, {1, "On", 0}};
// The values run against the usual sense: 0 stands for GL_TRUE (writing on) and 1 for GL_FALSE.
// ConvC::MASK does the swap, so a default of 0 leaves a channel writable.
constexpr LabelC kMask[] = {{-1, "N/A", 0}, {0, "GL_TRUE", 0}, {1, "GL_FALSE", 0}};
// The value 1 selects front faces and 0 back faces; the texts say so.
constexpr LabelC kCulling[] = {{-1, "N/A", 0}, {0, "GL_BACK", 0}, {1, "GL_FRONT", 0}};
// The -1 entry carries -1 as its constant as well, so "N/A" survives the table lookup and can be
// told from every real OpenGL constant.
constexpr LabelC kCompare[] = {{-1, "N/A", -1},
                               {0, "GL_NEVER", GL_NEVER},
                               {1, "GL_LESS", GL_LESS},
                               {2, "GL_EQUAL", GL_EQUAL},
                               {3, "GL_LEQUAL", GL_LEQUAL},
                               {4, "GL_GREATER", GL_GREATER},
                               {5, "GL_NOTEQUAL", GL_NOTEQUAL},
                               {6, "GL_GEQUAL", GL_GEQUAL},
                               {7, "GL_ALWAYS", GL_ALWAYS}};
constexpr LabelC kStencilOp[] = {{-1, "N/A", -1},
                                 {0, "GL_ZERO", GL_ZERO},
                                 {1, "GL_KEEP", GL_KEEP},
                                 {2, "GL_REPLACE", GL_REPLACE},
                                 {3, "GL_INCR", GL_INCR},
                                 {4, "GL_DECR", GL_DECR},
                                 {5, "GL_INVERT", GL_INVERT}};
constexpr LabelC kSrcFactor[] = {{-1, "N/A", -1},
                                 {0, "GL_ZERO", GL_ZERO},
                                 {1, "GL_ONE", GL_ONE},
                                 {2, "GL_DST_COLOR", GL_DST_COLOR},
                                 {3, "GL_ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
                                 {4, "GL_SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
                                 {5, "GL_SRC_ALPHA", GL_SRC_ALPHA},
                                 {6, "GL_ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                                 {7, "GL_DST_ALPHA", GL_DST_ALPHA},
                                 {8, "GL_ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};
// Numbered differently from the source factors from 2 on, so the two tables cannot be merged. The
// default of 5 means GL_SRC_ALPHA as a source but GL_ONE_MINUS_SRC_ALPHA here, which together give
// ordinary alpha blending.
constexpr LabelC kDstFactor[] = {{-1, "N/A", -1},
                                 {0, "GL_ZERO", GL_ZERO},
                                 {1, "GL_ONE", GL_ONE},
                                 {2, "GL_SRC_COLOR", GL_SRC_COLOR},
                                 {3, "GL_ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
                                 {4, "GL_SRC_ALPHA", GL_SRC_ALPHA},
                                 {5, "GL_ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                                 {6, "GL_DST_ALPHA", GL_DST_ALPHA},
                                 {7, "GL_ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};
constexpr LabelC kLogicOp[] = {{-1, "N/A", -1},
                               {0, "GL_CLEAR", GL_CLEAR},
                               {1, "GL_AND", GL_AND},
                               {2, "GL_AND_REVERSE", GL_AND_REVERSE},
                               {3, "GL_COPY", GL_COPY},
                               {4, "GL_AND_INVERTED", GL_AND_INVERTED},
                               {5, "GL_NOOP", GL_NOOP},
                               {6, "GL_XOR", GL_XOR},
                               {7, "GL_OR", GL_OR},
                               {8, "GL_NOR", GL_NOR},
                               {9, "GL_EQUIV", GL_EQUIV},
                               {10, "GL_INVERT", GL_INVERT},
                               {11, "GL_OR_REVERSE", GL_OR_REVERSE},
                               {12, "GL_COPY_INVERTED", GL_COPY_INVERTED},
                               {13, "GL_OR_INVERTED", GL_OR_INVERTED},
                               {14, "GL_NAND", GL_NAND},
                               {15, "GL_SET", GL_SET}};

// Takes the count from the array type, so a label added to a table is counted without a second
// edit.
template <size_t N>
constexpr LabelSetC set_of(const LabelC (&labels)[N], ConvC conv) {
  return {labels, int32_t(N), conv};
}

constexpr LabelSetC PLAIN{nullptr, 0, ConvC::NONE};
// Has no labels, yet needs a conversion, because the stipple pattern is a 16-bit value.
constexpr LabelSetC PATTERN{nullptr, 0, ConvC::LOW_16_BITS};
constexpr LabelSetC SWITCH = set_of(kSwitch, ConvC::LOW_BYTE);
constexpr LabelSetC CLEAR = set_of(kClear, ConvC::LOW_BYTE);
constexpr LabelSetC CULLING = set_of(kCulling, ConvC::LOW_BYTE);
constexpr LabelSetC MASK = set_of(kMask, ConvC::MASK);
constexpr LabelSetC COMPARE = set_of(kCompare, ConvC::TABLE);
constexpr LabelSetC STENCIL_OP = set_of(kStencilOp, ConvC::TABLE);
constexpr LabelSetC SRC_FACTOR = set_of(kSrcFactor, ConvC::TABLE);
constexpr LabelSetC DST_FACTOR = set_of(kDstFactor, ConvC::TABLE);
constexpr LabelSetC LOGIC_OP = set_of(kLogicOp, ConvC::TABLE);

// All that is known of one parameter. A new parameter needs a row here at the index equal to its
// id, since `save_layout` takes the row's index for the id.
struct RowC {
  int32_t id;
  const char* name;
  int32_t type;    // PARAM_INT, PARAM_FLOAT or PARAM_COLOR
  // Ints are written as floats too and cast back by the constructor; the values used here are
  // small enough to survive that exactly.
  float value[4];  // the default: one int or float, or a colour
  int32_t style;
  float min, max;  // equal: no clamping
  LabelSetC labels;
  uint32_t chunk;
};

constexpr int32_t I = PARAM_INT;
constexpr int32_t F = PARAM_FLOAT;
constexpr int32_t C = PARAM_COLOR;

// In id order.
constexpr RowC kRows[Group::PARAM_COUNT] = {
    {Group::AMBIENT_COLOR, "Ambient Color", C, {0.2f, 0.2f, 0.2f, 1}, 16, 0, 0, PLAIN, 0x3000},
    {Group::LIGHTING, "Lighting", I, {0}, 2, -1, 1, SWITCH, 0x5000},
    {Group::FLAT_MODEL, "Flat Model", I, {0}, 2, -1, 1, SWITCH, 0x7000},
    {Group::BLENDING, "Blending", I, {0}, 2, -1, 1, SWITCH, 0x9000},
    {Group::SRC_BLEND, "Src Blend Factor", I, {5}, 2, -1, 8, SRC_FACTOR, 0x9001},
    {Group::DST_BLEND, "Dst Blend Factor", I, {5}, 2, -1, 7, DST_FACTOR, 0x9002},
    {Group::CLEAR_COLOR, "Clear Color Buffer", I, {0}, 2, 0, 1, CLEAR, 0x9024},
    {Group::COLOR_VALUE, "Color Value", C, {0, 0, 0, 1}, 16, 0, 0, PLAIN, 0x9025},
    {Group::RED_MASK, "Red Color Mask", I, {0}, 2, -1, 1, MASK, 0x9026},
    {Group::GREEN_MASK, "Green Color Mask", I, {0}, 2, -1, 1, MASK, 0x9027},
    {Group::BLUE_MASK, "Blue Color Mask", I, {0}, 2, -1, 1, MASK, 0x9028},
    {Group::ALPHA_MASK, "Alpha Color Mask", I, {0}, 2, -1, 1, MASK, 0x9029},
    {Group::CLEAR_DEPTH, "Clear Depth Buffer", I, {1}, 2, 0, 1, CLEAR, 0x9030},
    {Group::DEPTH_VALUE, "Depth Value", F, {1}, 1, 0, 1, PLAIN, 0x9031},
    {Group::DEPTH_MASK, "Depth Mask", I, {0}, 2, -1, 1, MASK, 0x9032},
    {Group::DEPTH_TEST, "Depth Test", I, {1}, 2, -1, 1, SWITCH, 0x9006},
    {Group::DEPTH_FUNC, "Depth Function", I, {3}, 2, -1, 7, COMPARE, 0x9007},
    {Group::CLEAR_STENCIL, "Clear Stencil Buffer", I, {0}, 2, 0, 1, CLEAR, 0x9033},
    {Group::STENCIL_VALUE, "Stencil Value", I, {0}, 2, 0, 0, PLAIN, 0x9034},
    {Group::STENCIL_TEST, "Stencil Test", I, {0}, 2, -1, 1, SWITCH, 0x9009},
    {Group::STENCIL_FUNC, "Stencil Function", I, {7}, 2, -1, 7, COMPARE, 0x9010},
    {Group::STENCIL_REF, "Stencil Ref", I, {0}, 1, 0, 0, PLAIN, 0x9011},
    {Group::STENCIL_MASK, "Stencil Mask", I, {-1}, 1, 0, 0, PLAIN, 0x9012},
    {Group::STENCIL_SFAIL, "Stencil sfail", I, {-1}, 2, -1, 5, STENCIL_OP, 0x9013},
    {Group::STENCIL_DPFAIL, "Stencil dpfail", I, {-1}, 2, -1, 5, STENCIL_OP, 0x9014},
    {Group::STENCIL_DPPASS, "Stencil dppass", I, {-1}, 2, -1, 5, STENCIL_OP, 0x9015},
    {Group::ALPHA_TEST, "Alpha Test", I, {-1}, 2, -1, 1, SWITCH, 0x9003},
    {Group::ALPHA_FUNC, "Alpha Function", I, {-1}, 2, -1, 7, COMPARE, 0x9004},
    {Group::ALPHA_COEF, "Alpha Coef", F, {0}, 1, 0, 1, PLAIN, 0x9005},
    {Group::LOGIC_OP, "LogicOp", I, {0}, 2, -1, 1, SWITCH, 0x9016},
    {Group::LOGIC_OP_MODE, "LogicOpMode", I, {-1}, 2, -1, 15, LOGIC_OP, 0x9017},
    {Group::SCISSOR_TEST, "Scissor Test", I, {0}, 2, -1, 1, SWITCH, 0x9008},
    {Group::POLYGON_SMOOTH, "Polygon Smooth", I, {-1}, 2, -1, 1, SWITCH, 0x8000},
    {Group::OFFSET_FILL, "Polygon Offset Fill", I, {-1}, 2, -1, 1, SWITCH, 0x9020},
    {Group::OFFSET_LINE, "Polygon Offset Line", I, {-1}, 2, -1, 1, SWITCH, 0x9035},
    {Group::OFFSET_POINT, "Polygon Offset Point", I, {-1}, 2, -1, 1, SWITCH, 0x9036},
    {Group::OFFSET_FACTOR, "Polygon Offset Factor", F, {1}, 1, 0, 0, PLAIN, 0x9021},
    {Group::OFFSET_UNITS, "Polygon Offset Units", F, {1}, 1, 0, 0, PLAIN, 0x9022},
    {Group::LINE_SMOOTH, "Line Smooth", I, {-1}, 2, -1, 1, SWITCH, 0x9037},
    {Group::LINE_WIDTH, "Line Width", F, {1}, 1, 0, 0, PLAIN, 0x9019},
    {Group::LINE_STIPPLE, "Line Stipple", I, {-1}, 2, -1, 1, SWITCH, 0x9039},
    {Group::LS_FACTOR, "LS Factor", I, {1}, 1, 1, 255, PLAIN, 0x9041},
    // -1 is clamped to 0 by the range as the parameter is made.
    {Group::LS_PATTERN, "LS Pattern", I, {-1}, 1, 0, 0xFFFF, PATTERN, 0x9042},
    {Group::POINT_SMOOTH, "Point Smooth", I, {-1}, 2, -1, 1, SWITCH, 0x9038},
    {Group::POINT_SIZE, "Point Size", F, {1}, 1, 0, 0, PLAIN, 0x9040},
    {Group::CULL_FACE, "CullFace", I, {1}, 2, -1, 1, SWITCH, 0x9018},
    // Back faces by default: the image quads are front faces and must stay visible.
    {Group::CULLING, "Culling", I, {0}, 2, -1, 1, CULLING, 0x9043},
    {Group::NORMALIZE, "Normalize", I, {1}, 2, -1, 1, SWITCH, 0x9023},
};

// The chunks in saving order: by id, except that 0x9043 follows 0x9018.
const ParamChunkC* save_layout() {
  // Built once, on the first call, and kept until the program ends, which meets the base class's
  // demand that the layout outlive each group.
  static const auto layout = [] {
    std::array<ParamChunkC, Group::PARAM_COUNT> chunks{};
    for (int32_t i = 0; i < Group::PARAM_COUNT; ++i) chunks[size_t(i)] = {kRows[i].chunk, i};
    // Doubling the chunk ids leaves a free odd rank after each one. 0x9018 ranks 0x12030 and
    // 0x9019 ranks 0x12032, so 0x9043 with rank 0x12031 falls between them.
    const auto rank = [](uint32_t chunk) { return chunk == 0x9043 ? 0x9018 * 2 + 1 : chunk * 2; };
    std::sort(chunks.begin(), chunks.end(), [&](const ParamChunkC& a, const ParamChunkC& b) {
      return rank(a.chunk) < rank(b.chunk);
    });
    return chunks;
  }();
  return layout.data();
}

// Turns the value read from a parameter into the one the cache holds, by the rule of its label
// set.
int32_t convert(const LabelSetC& labels, int32_t value) {
  switch (labels.conv) {
    case ConvC::LOW_BYTE:
      return value & 0xFF;
    case ConvC::LOW_16_BITS:
      return value & 0xFFFF;
    case ConvC::MASK:
      // Any value but 0 and 1 passes unchanged, which keeps -1 recognisable as not set.
      return value == 0 ? GL_TRUE : value == 1 ? GL_FALSE : value;
    // Searches the labels for the value: 3 in the COMPARE set gives GL_LEQUAL, the default depth
    // function. A value without a label is returned as it is.
    case ConvC::TABLE:
      for (int32_t i = 0; i < labels.count; ++i)
        if (labels.labels[i].value == value) return labels.labels[i].gl;
      return value;
    case ConvC::NONE:
      break;
  }
  return value;
}

// What -1 becomes under LOW_BYTE: -1 & 0xFF is 255. It is the test for switches and for CULLING,
// but not for masks or enumerations, which keep -1.
constexpr int32_t NOT_SET = 0xFF;

}  // namespace

ExtendedImageRenderGroupC::ExtendedImageRenderGroupC(LayerEffectC* parent)
    : FixedParamGroupC(parent, "Render", save_layout(), PARAM_COUNT) {
  // Makes one parameter per row, of the class its type asks for, and hands it to the base class,
  // which files it by id and owns it from then on.
  for (const RowC& row : kRows) {
    ParameterC* parameter = nullptr;
    if (row.type == PARAM_COLOR) {
      const RgbaC colour(row.value[0], row.value[1], row.value[2], row.value[3]);
      parameter = ColorParameterC::create(this, row.name, colour, row.id, row.style, true);
    } else if (row.type == PARAM_FLOAT) {
      parameter = FloatParameterC::create(this, row.name, row.value[0], row.id, row.style, true,
                                          row.min, row.max, 0.01f);
    } else {
      // The default and the range are held as floats and become ints here. Equal limits, such as
      // the 0 and 0 of STENCIL_REF, mean an unlimited value, so its range is not a range of one.
      auto* ints = IntParameterC::create(this, row.name, int32_t(row.value[0]), row.id, row.style,
                                         true, int32_t(row.min), int32_t(row.max), 1);
      for (int32_t i = 0; i < row.labels.count; ++i)
        ints->add_label(row.labels.labels[i].value, row.labels.labels[i].text);
      parameter = ints;
    }
    set_param(parameter);
  }
}

// Gets the same layout and size as the original but creates no parameters; its slots stay null
// until `restore` fills them.
ExtendedImageRenderGroupC::ExtendedImageRenderGroupC(EditObjectC* original)
    : FixedParamGroupC(original, save_layout(), PARAM_COUNT) {}

ExtendedImageRenderGroupC* ExtendedImageRenderGroupC::create(LayerEffectC* parent,
                                                             int32_t user_data) {
  auto* group = new ExtendedImageRenderGroupC(parent);
  group->set_user_data(user_data);
  return group;
}

// Makes a group without a parent, yet with its own full set of default parameters, unlike
// `create_linked`.
DataObjectC* ExtendedImageRenderGroupC::create() const { return new ExtendedImageRenderGroupC; }

EditObjectC* ExtendedImageRenderGroupC::create_linked(EditObjectC* original) const {
  return new ExtendedImageRenderGroupC(original);
}

// Fills one cache member per row: `c` for colours, `f` for floats, `i` for ints. The accessors do
// not check the type, so reading a float parameter through `cached_int` yields the untouched -1.
void ExtendedImageRenderGroupC::eval(int32_t time) {
  for (const RowC& row : kRows) {
    ParameterC* parameter = get_param(row.id);
    // Happens in a linked copy before `restore`; the cache entry then keeps its former content.
    if (!parameter) continue;
    CachedC& cached = cache_[size_t(row.id)];
    if (row.type == PARAM_COLOR) {
      static_cast<ColorParameterC*>(parameter)->get_value(time, &cached.c);
    } else if (row.type == PARAM_FLOAT) {
      static_cast<FloatParameterC*>(parameter)->get_value(time, &cached.f);
    } else {
      int32_t value = 0;
      static_cast<IntParameterC*>(parameter)->get_value(time, &value);
      cached.i = convert(row.labels, value);
    }
  }
}

// Collects the buffers to clear into one mask, so that a single `glClear` handles them together.
// The clear flags have no "N/A" choice, so any value but 0 means on.
void ExtendedImageRenderGroupC::clear_buffers() {
  GLbitfield mask = 0;
  if (cached_int(CLEAR_COLOR) != 0) {
    const RgbaC& c = cache_[COLOR_VALUE].c;
    glClearColor(c.r, c.g, c.b, c.a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (cached_int(CLEAR_DEPTH) != 0) {
    glClearDepth(cached_float(DEPTH_VALUE));
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (cached_int(CLEAR_STENCIL) != 0) {
    glClearStencil(cached_int(STENCIL_VALUE));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // OpenGL applies the scissor test and the write masks in force at this moment to the clear, so
  // calling this before or after `apply_states` can give different results.
  glClear(mask);
}

// Sends the cache to OpenGL, leaving out what is not set. Needs a prior `eval`: an entry never
// filled holds -1, not 255, and `enable` would take that for on.
void ExtendedImageRenderGroupC::apply_states() {
  // Three-way switch: 255 leaves the capability as it was, 0 disables it and any other value
  // enables it.
  const auto enable = [this](int32_t id, GLenum capability) {
    const int32_t value = cached_int(id);
    if (value == NOT_SET) return;
    if (value != 0)
      glEnable(capability);
    else
      glDisable(capability);
  };
  const auto low_byte = [this](int32_t id) { return GLboolean(cached_int(id) & 0xFF); };

  // `glColorMask` sets the four channels together, so a single channel at "N/A" leaves the whole
  // colour mask as it was.
  if (cached_int(RED_MASK) != -1 && cached_int(GREEN_MASK) != -1 && cached_int(BLUE_MASK) != -1 &&
      cached_int(ALPHA_MASK) != -1)
    glColorMask(low_byte(RED_MASK), low_byte(GREEN_MASK), low_byte(BLUE_MASK),
                low_byte(ALPHA_MASK));
  enable(SCISSOR_TEST, GL_SCISSOR_TEST);
  if (cached_int(FLAT_MODEL) != NOT_SET)
    glShadeModel(cached_int(FLAT_MODEL) != 0 ? GL_FLAT : GL_SMOOTH);
  enable(BLENDING, GL_BLEND);
  // The factors also go in as a pair: with one of them at "N/A", neither is changed.
  if (cached_int(SRC_BLEND) != -1 && cached_int(DST_BLEND) != -1) {
    // Destination alpha is not relied on: such factors count as one.
    for (const int32_t id : {SRC_BLEND, DST_BLEND}) {
      // A reference, so the replacement is written into the cache itself: after this call
      // `cached_int` reports GL_ONE for such a factor, until the next `eval` converts the
      // parameter again.
      int32_t& factor = cache_[size_t(id)].i;
      if (factor == GL_DST_ALPHA || factor == GL_ONE_MINUS_DST_ALPHA) factor = GL_ONE;
    }
    glBlendFunc(GLenum(cached_int(SRC_BLEND)), GLenum(cached_int(DST_BLEND)));
  }
  enable(ALPHA_TEST, GL_ALPHA_TEST);
  // The reference value has no "N/A" of its own; it takes effect only together with a function.
  if (cached_int(ALPHA_FUNC) != -1)
    glAlphaFunc(GLenum(cached_int(ALPHA_FUNC)), cached_float(ALPHA_COEF));
  enable(DEPTH_TEST, GL_DEPTH_TEST);
  if (cached_int(DEPTH_FUNC) != -1) glDepthFunc(GLenum(cached_int(DEPTH_FUNC)));
  if (cached_int(DEPTH_MASK) != -1) glDepthMask(low_byte(DEPTH_MASK));
  enable(STENCIL_TEST, GL_STENCIL_TEST);
  // Reference and mask depend on the function being set. The default mask of -1 becomes an
  // unsigned value with all bits set, so every stencil bit is compared; here -1 does not mean
  // "N/A".
  if (cached_int(STENCIL_FUNC) != -1)
    glStencilFunc(GLenum(cached_int(STENCIL_FUNC)), cached_int(STENCIL_REF),
                  GLuint(cached_int(STENCIL_MASK)));
  // One `glStencilOp` call takes all three operations, so they are applied only when each of them
  // is set. By default all three are -1 and the call is left out.
  if (cached_int(STENCIL_SFAIL) != -1 && cached_int(STENCIL_DPFAIL) != -1 &&
      cached_int(STENCIL_DPPASS) != -1)
    glStencilOp(GLenum(cached_int(STENCIL_SFAIL)), GLenum(cached_int(STENCIL_DPFAIL)),
                GLenum(cached_int(STENCIL_DPPASS)));
  enable(LOGIC_OP, GL_COLOR_LOGIC_OP);
  if (cached_int(LOGIC_OP_MODE) != -1) glLogicOp(GLenum(cached_int(LOGIC_OP_MODE)));
  // Chooses the faces to drop, while CULL_FACE below turns the dropping on or off. CULLING is
  // converted as a low byte, hence the test against 255 and not -1.
  if (cached_int(CULLING) != NOT_SET) glCullFace(cached_int(CULLING) != 0 ? GL_FRONT : GL_BACK);
  enable(CULL_FACE, GL_CULL_FACE);
  enable(POLYGON_SMOOTH, GL_POLYGON_SMOOTH);
  enable(OFFSET_FILL, GL_POLYGON_OFFSET_FILL);
  enable(OFFSET_LINE, GL_POLYGON_OFFSET_LINE);
  enable(OFFSET_POINT, GL_POLYGON_OFFSET_POINT);
  // Offsets, line width, point size, stipple and ambient colour have no "N/A" value, so these
  // calls are made each time, even where the matching switch is off or not set.
  glPolygonOffset(cached_float(OFFSET_FACTOR), cached_float(OFFSET_UNITS));
  enable(LINE_SMOOTH, GL_LINE_SMOOTH);
  glLineWidth(cached_float(LINE_WIDTH));
  enable(POINT_SMOOTH, GL_POINT_SMOOTH);
  glPointSize(cached_float(POINT_SIZE));
  enable(LINE_STIPPLE, GL_LINE_STIPPLE);
  // The pattern was cut to 16 bits by `eval`, so the cast to GLushort loses nothing.
  glLineStipple(cached_int(LS_FACTOR), GLushort(cached_int(LS_PATTERN)));
  enable(NORMALIZE, GL_NORMALIZE);
  const RgbaC& ambient = cache_[AMBIENT_COLOR].c;
  const GLfloat ambient_rgba[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient_rgba);
  enable(LIGHTING, GL_LIGHTING);
}
