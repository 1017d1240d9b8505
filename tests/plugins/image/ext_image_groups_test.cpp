/*
 * Checks the extended image effect and its parameter groups without drawing: defaults, chunk
 * layout, conversion to GL values, the blur grid and the resulting quads. The chunk tests save an
 * object to memory, walk or alter the headers and load the bytes into a fresh object. The blur
 * tests set parameters by id, evaluate the group and ask for single copies. The geometry tests
 * render with no device, so the effect fills its quad list and nothing reaches the screen. Cached
 * values follow the parameters only after an eval or a render.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/image/ext_image_blur_group.hpp"
#include "plugins/image/ext_image_border_group.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/ext_image_render_group.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "tests/plugins/image/ext_image_fakes.hpp"

namespace {

using Effect = ExtendedImageEffectC;
using Attr = ExtendedImageAttributesGroupC;
using Render = ExtendedImageRenderGroupC;
using Border = ExtendedImageBorderGroupC;
using Blur = ExtendedImageBlurGroupC;

// The cast is unchecked, so P must be the real type of the parameter behind the id. A const group
// still hands out a parameter that can be changed, which is what the setters below rely on.
template <class P>
P* param(const ParamGroupC* group, int32_t id) {
  return static_cast<P*>(group->get_param(id));
}
template <class P>
P* param(const Effect& effect, int32_t group, int32_t id) {
  return param<P>(effect.get_group(group), id);
}
void set_int(const ParamGroupC* group, int32_t id, int32_t value) {
  param<IntParameterC>(group, id)->set_value(0, &value);
}
void set_float(const ParamGroupC* group, int32_t id, float value) {
  param<FloatParameterC>(group, id)->set_value(0, &value);
}
void set_vec2(const ParamGroupC* group, int32_t id, Vec2C value) {
  param<Vec2ParameterC>(group, id)->set_value(0, &value);
}

// Opening with no buffer lets the writer provide its own memory. The status check uses EXPECT
// because the ASSERT macros need a function that returns void.
std::vector<uint8_t> saved(EditObjectC& object) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(object.save(&writer), 0);
  return writer.get_data();
}

// The reader works on the caller's bytes, which must stay alive during the load. The result is the
// object's own status, 0 on success.
int32_t load_from(EditObjectC& object, const std::vector<uint8_t>& bytes) {
  MemChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0), 0);
  return object.load(&reader);
}

struct HeaderC {
  // The first two are read from the chunk header; offset is where that header starts, counted from
  // the beginning of the scanned bytes.
  uint32_t id, version, offset;
};

// The chunk headers of one level of `bytes`.
std::vector<HeaderC> top_chunks(const std::vector<uint8_t>& bytes) {
  std::vector<HeaderC> headers;
  // A header has three 32-bit words: id, version and size, the size including the 12 header bytes.
  // A chunk of size 20 at offset 0 thus puts the next header at 20. Fewer than 12 bytes left over
  // end the walk.
  for (size_t at = 0; at + 12 <= bytes.size();) {
    uint32_t h[3];
    // Copied because a chunk may start at any byte offset, where reading a 32-bit word directly
    // could be misaligned.
    std::memcpy(h, bytes.data() + at, sizeof h);
    headers.push_back({h[0], h[1], uint32_t(at)});
    // A size below the header's own would leave the walk on the spot or move it into the same
    // header, so it ends here, with this last header still listed.
    if (h[2] < 12) break;
    at += h[2];
  }
  return headers;
}

std::vector<uint32_t> ids_of(const std::vector<HeaderC>& headers) {
  std::vector<uint32_t> ids;
  for (const HeaderC& h : headers) ids.push_back(h.id);
  return ids;
}

TEST(ExtImageDefaults, GroupsAndParameters) {
  Effect effect;
  ASSERT_EQ(effect.get_group_count(), 5);
  const char* const names[5] = {"Transform", "Attributes", "Render", "Border", "Blur"};
  const int32_t counts[5] = {8, 5, 48, 7, 42};
  for (int32_t g = 0; g < 5; ++g) {
    EXPECT_STREQ(effect.get_group(g)->get_name(), names[g]);
    EXPECT_EQ(effect.get_group(g)->get_param_count(), counts[g]);
    for (int32_t id = 0; id < counts[g]; ++id)
      EXPECT_EQ(effect.get_group(g)->get_param(id)->get_id(), id) << names[g];
    // One past the last id must give null, not a neighbouring parameter; the group lookup below
    // keeps the same rule.
    EXPECT_EQ(effect.get_group(g)->get_param(counts[g]), nullptr);
  }
  EXPECT_EQ(effect.get_group(5), nullptr);
  EXPECT_EQ(effect.get_group(1)->get_user_data(), 1);

  struct RowC {
    int32_t group, id;
    const char* name;
    int32_t type;
    float value;  // an int, a float, or a vector's or colour's first component
  };
  // A sample from each group with name, type and default. The file row has no number to read, so
  // its 0 is just the starting value of the comparison variable.
  const RowC rows[] = {
      {0, Effect::SCALE, "Scale", PARAM_VEC2, 1},
      {0, Effect::BL_SHIFT, "BL Shift", PARAM_VEC2, 0},
      {1, Attr::FILL_COLOR, "Fill Color", PARAM_COLOR, 1},
      {1, Attr::IMAGE_MAPS, "Image Maps", PARAM_FILE, 0},
      {1, Attr::SELECTION, "Selection", PARAM_INT, -1},
      {1, Attr::FILTER_MODE, "Filter mode", PARAM_INT, 1},
      {2, Render::AMBIENT_COLOR, "Ambient Color", PARAM_COLOR, 0.2f},
      {2, Render::SRC_BLEND, "Src Blend Factor", PARAM_INT, 5},
      {2, Render::DEPTH_VALUE, "Depth Value", PARAM_FLOAT, 1},
      {2, Render::STENCIL_MASK, "Stencil Mask", PARAM_INT, -1},
      {2, Render::LS_PATTERN, "LS Pattern", PARAM_INT, 0},  // clamped from -1
      {2, Render::CULL_FACE, "CullFace", PARAM_INT, 1},
      {2, Render::CULLING, "Culling", PARAM_INT, 0},
      {2, Render::NORMALIZE, "Normalize", PARAM_INT, 1},
      {3, Border::SIZE, "Size", PARAM_INT, 2},
      {3, Border::BL_SHIFT, "BL Shift", PARAM_VEC2, 0},
      {4, 2, "  Frames", PARAM_INT, 2},
      {4, 3, "  Step", PARAM_INT, 160},
      {4, 9, "  Start Angle", PARAM_FLOAT, -30},
      {4, 31, "  End Scale", PARAM_FLOAT, 1.2f},
      {4, 41, "  AlphaStep Type", PARAM_INT, 0},
  };
  for (const RowC& row : rows) {
    SCOPED_TRACE(row.name);
    ParameterC* p = effect.get_group(row.group)->get_param(row.id);
    EXPECT_STREQ(p->get_name(), row.name);
    ASSERT_EQ(p->get_type(), row.type);
    EXPECT_TRUE(p->get_flags() & PARAM_ANIMATABLE);
    float value = 0;
    if (row.type == PARAM_INT) {
      int32_t i = 0;
      static_cast<IntParameterC*>(p)->get_value(0, &i);
      value = float(i);
    } else if (row.type == PARAM_FLOAT) {
      static_cast<FloatParameterC*>(p)->get_value(0, &value);
    } else if (row.type == PARAM_VEC2) {
      Vec2C v;
      static_cast<Vec2ParameterC*>(p)->get_value(0, &v);
      value = v.x;
    } else if (row.type == PARAM_COLOR) {
      RgbaC c;
      static_cast<ColorParameterC*>(p)->get_value(0, &c);
      value = c.r;
    }
    EXPECT_FLOAT_EQ(value, row.value);
  }
  EXPECT_FLOAT_EQ(param<FloatParameterC>(effect, 4, 37)->get_increment(), 5.0f);
  EXPECT_FLOAT_EQ(param<FloatParameterC>(effect, 4, 30)->get_increment(), 0.01f);
  // Labels count from 0 but values from -1, so label 1 belongs to value 0 and label 2 to value 1.
  // That agrees with value 1 reaching GL as GL_FRONT.
  auto* culling = param<IntParameterC>(effect, 2, Render::CULLING);
  ASSERT_EQ(culling->get_label_count(), 3);
  EXPECT_STREQ(culling->get_label_text(1), "GL_BACK");
  EXPECT_STREQ(culling->get_label_text(2), "GL_FRONT");
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_PIVOT), effect.get_group(0)->get_param(1));
  // An unknown default parameter id answers null.
  EXPECT_EQ(effect.get_default_param(7), nullptr);

  PluginClass::ClassDescC* desc = get_ext_image_effect_desc();
  EXPECT_EQ(desc->get_class_uid(), ClassUidC(0x66600011, 0x10));
  EXPECT_STREQ(desc->get_name(), "KVR Extended Image");
  EXPECT_EQ(desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);
  // The description hands the new object out as its base type; the caller owns it and gives it
  // back with release().
  DataObjectC* made = desc->create();
  EXPECT_STREQ(static_cast<Effect*>(made)->get_class_name(), "KVR Extended Image");
  made->release();
}

TEST(ExtImageChunks, GroupsSaveTheirChunksInOrder) {
  Effect effect;
  // The effect writes its own chunk first and then one for each of the five groups, in group
  // order, so 0x2000 is Transform and 0x4000 is Render.
  const auto effect_chunks = top_chunks(saved(effect));
  EXPECT_EQ(ids_of(effect_chunks),
            (std::vector<uint32_t>{0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000}));
  for (const HeaderC& h : effect_chunks) EXPECT_EQ(h.version, 1u);

  std::vector<uint32_t> render_order = {0x1000, 0x3000, 0x5000, 0x7000, 0x8000};
  // The decimal digits of d are reused as hex digits: 18 becomes 0x9000 + 1 * 16 + 8 = 0x9018. The
  // ids therefore skip 0x900A to 0x900F.
  for (uint32_t d = 0; d <= 18; ++d) render_order.push_back(0x9000 + (d / 10) * 16 + d % 10);
  // This chunk sits between 0x9018 and 0x9019, so the file order is not the numeric order and must
  // not be sorted.
  render_order.push_back(0x9043);
  for (uint32_t d = 19; d <= 42; ++d) render_order.push_back(0x9000 + (d / 10) * 16 + d % 10);
  std::vector<uint32_t> blur_order = {0x1000};
  // Here the id is simply added, so parameter 10 is 0x200A, unlike the digit scheme of the Render
  // group.
  for (uint32_t id = 0; id < 42; ++id) blur_order.push_back(0x2000 + id);
  const std::vector<uint32_t> border_order = {0x1000, 0x5000, 0x3000, 0x7000,
                                              0x8000, 0x8001, 0x8002, 0x8003};
  const std::pair<int32_t, const std::vector<uint32_t>*> groups[] = {
      {Effect::RENDER_GROUP, &render_order},
      {Effect::BORDER_GROUP, &border_order},
      {Effect::BLUR_GROUP, &blur_order}};
  for (const auto& [index, order] : groups) {
    const auto chunks = top_chunks(saved(*effect.get_group(index)));
    EXPECT_EQ(ids_of(chunks), *order) << index;
    // Chunks inside these groups carry version 2, while the effect's own level carries version 1.
    for (const HeaderC& h : chunks) EXPECT_EQ(h.version, 2u);
  }
}

TEST(ExtImageChunks, BorderCornerShiftsLoadIntoTheirOwnParameters) {
  Border border;
  // Two different values, so that swapped corners cannot pass unnoticed.
  set_vec2(&border, Border::BL_SHIFT, {7, 8});
  set_vec2(&border, Border::BR_SHIFT, {-3, -4});
  const auto bytes = saved(border);
  // Chunk 0x8002 holds the bottom-left shift: drop 0x8003 and only BL comes back.
  const auto chunks = top_chunks(bytes);
  ASSERT_EQ(chunks.back().id, 0x8003u);
  // A saved group has no enclosing header with a total size, so cutting at the start of the last
  // chunk leaves a well-formed sequence.
  const std::vector<uint8_t> without_br(bytes.begin(), bytes.begin() + chunks.back().offset);
  Border loaded;
  EXPECT_EQ(load_from(loaded, without_br), 0);
  Vec2C bl, br;
  param<Vec2ParameterC>(&loaded, Border::BL_SHIFT)->get_value(0, &bl);
  param<Vec2ParameterC>(&loaded, Border::BR_SHIFT)->get_value(0, &br);
  EXPECT_EQ(bl, Vec2C(7, 8));
  // The parameter whose chunk is gone keeps its default. Had the two ids been crossed, the values
  // would turn up in the wrong corner.
  EXPECT_EQ(br, Vec2C(0, 0));
}

TEST(ExtImageChunks, EffectRoundTripIsByteIdentical) {
  Effect effect;
  effect.set_name("logo");
  set_vec2(effect.get_group(0), Effect::PIVOT, {3, 4});
  set_int(effect.get_group(1), Attr::FILTER_MODE, 0);
  set_int(effect.get_group(2), Render::LOGIC_OP_MODE, 6);
  set_int(effect.get_group(3), Border::SIZE, 9);
  set_float(effect.get_group(4), 10, 45.0f);
  auto* rotation = param<FloatParameterC>(effect, 0, Effect::ROTATION);
  // The flag comes before the values, so that 10 at time 0 and 90 at time 100 become two keys.
  rotation->add_flags(PARAM_ANIMATED);
  const float r1 = 10, r2 = 90;
  rotation->set_value(0, &r1);
  rotation->set_value(100, &r2);
  const auto first = saved(effect);

  Effect loaded;
  EXPECT_EQ(load_from(loaded, first), 0);
  // Comparing the bytes covers the parameters that were not touched as well as those that were.
  EXPECT_EQ(saved(loaded), first);
  int32_t size = 0;
  // Equal bytes would also result if a value were lost on the way out, so an integer and an
  // animation key are read back directly.
  param<IntParameterC>(loaded, 3, Border::SIZE)->get_value(0, &size);
  EXPECT_EQ(size, 9);
  float angle = 0;
  param<FloatParameterC>(loaded, 0, Effect::ROTATION)->get_value(100, &angle);
  EXPECT_FLOAT_EQ(angle, 90.0f);

  // A clone and a linked copy save the same bytes too.
  std::unique_ptr<EditObjectC, void (*)(EditObjectC*)> clone(effect.clone(),
                                                             [](EditObjectC* o) { o->release(); });
  EXPECT_EQ(saved(*clone), first);
  std::unique_ptr<EditObjectC, void (*)(EditObjectC*)> linked(effect.snapshot(),
                                                              [](EditObjectC* o) { o->release(); });
  EXPECT_EQ(saved(*linked), first);
}

TEST(ExtImageChunks, WrongVersionsAreSkipped) {
  Effect effect;
  set_vec2(effect.get_group(0), Effect::POSITION, {5, 6});
  set_int(effect.get_group(3), Border::SIZE, 9);
  set_int(effect.get_group(2), Render::DEPTH_FUNC, 5);
  auto bytes = saved(effect);
  // The Transform group's chunk becomes version 2; inside the Render group, the depth
  // function's chunk (0x9007) becomes version 1.
  for (const HeaderC& h : top_chunks(bytes)) {
    // The version word follows the 4-byte id, so offset + 4 is its low byte in little-endian
    // order, enough for such small numbers.
    if (h.id == 0x2000) bytes[h.offset + 4] = 2;
    if (h.id != 0x4000) continue;
    // Skips the Render chunk's 12-byte header to reach the chunks inside it. The slice runs on to
    // the end of the data, so the walk also meets the headers of the groups that follow, but none
    // of them has the id looked for.
    const std::vector<uint8_t> inner(bytes.begin() + h.offset + 12, bytes.end());
    for (const HeaderC& p : top_chunks(inner))
      if (p.id == 0x9007) bytes[h.offset + 12 + p.offset + 4] = 1;
  }
  Effect loaded;
  // A chunk of the wrong version is no error: it is passed over by its size, and loading still
  // reports success.
  EXPECT_EQ(load_from(loaded, bytes), 0);
  Vec2C position;
  param<Vec2ParameterC>(loaded, 0, Effect::POSITION)->get_value(0, &position);
  EXPECT_EQ(position, Vec2C(0, 0));
  int32_t size = 0, depth_func = 0;
  param<IntParameterC>(loaded, 3, Border::SIZE)->get_value(0, &size);
  param<IntParameterC>(loaded, 2, Render::DEPTH_FUNC)->get_value(0, &depth_func);
  // Border comes after both altered chunks, so its value shows that the reader found its place
  // again. The depth function falls back to its default 3.
  EXPECT_EQ(size, 9);
  EXPECT_EQ(depth_func, 3);
}

TEST(ExtImageRender, EvalConvertsToGlValues) {
  Render group;
  struct CaseC {
    int32_t id, value, cached;
  };
  // Masks are inverted, so 0 becomes GL_TRUE. "Not applicable" is cached as 0xFF for the switch
  // but stays -1 for a mask or a function. Lists turn into GL constants, whereas the culling value
  // is kept as it is, and a reference of 300 is not cut down to a byte.
  const CaseC cases[] = {
      {Render::RED_MASK, 0, GL_TRUE},
      {Render::GREEN_MASK, 1, GL_FALSE},
      {Render::BLUE_MASK, -1, -1},
      {Render::LIGHTING, -1, 0xFF},
      {Render::BLENDING, 1, 1},
      {Render::DEPTH_FUNC, 3, GL_LEQUAL},
      {Render::ALPHA_FUNC, -1, -1},
      {Render::STENCIL_SFAIL, 0, GL_ZERO},
      {Render::STENCIL_DPPASS, 5, GL_INVERT},
      {Render::SRC_BLEND, 4, GL_SRC_ALPHA_SATURATE},
      {Render::DST_BLEND, 2, GL_SRC_COLOR},
      {Render::LOGIC_OP_MODE, 15, GL_SET},
      {Render::CULLING, 1, 1},
      {Render::STENCIL_REF, 300, 300},
  };
  for (const CaseC& c : cases) set_int(&group, c.id, c.value);
  group.eval(0);
  for (const CaseC& c : cases) EXPECT_EQ(group.cached_int(c.id), c.cached) << c.id;
}

// Blur groups set up parameter by parameter: {id, value} pairs.
struct SettingC {
  int32_t id;
  // One type serves both kinds of parameter. The integers used here, up to 65538, are represented
  // exactly in a float.
  float value;
};

// Settings add to what the group already holds, so a later call may change a single value and keep
// the rest. The closing eval() refreshes the cache that the copy functions read.
void configure(Blur& blur, std::initializer_list<SettingC> settings) {
  for (const SettingC& s : settings) {
    ParameterC* p = blur.get_param(s.id);
    if (p->get_type() == PARAM_INT)
      set_int(&blur, s.id, int32_t(s.value));
    else
      set_float(&blur, s.id, s.value);
  }
  blur.eval(0);
}

// The inputs and outputs of one copy. The group changes transform, colour and time in place, so
// the starting alpha 0.5 tells whether alpha was kept or replaced, and 1000 is the time that steps
// are taken from.
struct CopyC {
  bool drawn;
  Transform2C transform;
  RgbaC colour{1, 1, 1, 0.5f};
  int32_t time = 1000;
};

CopyC copy_of(Blur& blur, int32_t index) {
  CopyC c;
  c.drawn = blur.get_copy(index, c.transform, c.colour, c.time);
  return c;
}

// Dimension switches, frames, step types and alpha steps by id.
constexpr int32_t T_ON = 1, T_FRAMES = 2, T_STEP = 3, T_TYPE = 4, T_ALPHA = 5, T_ATYPE = 6;
// Time has six ids, starting at 1. Each of the other five dimensions has seven, starting at 7 * d
// for d from 1 to 5: switch, frames, start, end, step type, alpha step and alpha step type.
constexpr int32_t R_ON = 7, R_FRAMES = 8, R_TYPE = 11;
constexpr int32_t MX_ON = 14, MX_FRAMES = 15, MX_TYPE = 18, MX_ALPHA = 19, MX_ATYPE = 20;
constexpr int32_t SX_ON = 28, SX_FRAMES = 29, SX_END = 31, SX_TYPE = 32, SX_ALPHA = 33;

TEST(ExtImageBlur, DisabledOrEmptyGridGivesOnePlainCopy) {
  Blur blur;
  blur.eval(0);
  EXPECT_EQ(blur.get_copy_count(), 1);
  CopyC c = copy_of(blur, 0);
  EXPECT_TRUE(c.drawn);
  EXPECT_FLOAT_EQ(c.colour.a, 0.5f);  // kept
  EXPECT_FLOAT_EQ(c.transform.row[0].x, 1.0f);

  // Enabled with no dimension switched on, the grid is an empty product and still has one copy.
  // Its alpha now comes from the trail, which starts at 1.
  configure(blur, {{Blur::ENABLED, 1}});
  EXPECT_EQ(blur.get_copy_count(), 1);
  c = copy_of(blur, 0);
  EXPECT_TRUE(c.drawn);
  EXPECT_FLOAT_EQ(c.colour.a, 1.0f);  // replaced
  EXPECT_EQ(c.time, 1000);
}

TEST(ExtImageBlur, LinearTimeTrailStepsBackAndFades) {
  Blur blur;
  configure(blur, {{Blur::ENABLED, 1},
                   {T_ON, 1},
                   {T_FRAMES, 4},
                   {T_STEP, 160},
                   {T_TYPE, 1},
                   {T_ALPHA, 0.1f},
                   {T_ATYPE, 1}});
  ASSERT_EQ(blur.get_copy_count(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    const CopyC c = copy_of(blur, i);
    EXPECT_TRUE(c.drawn);
    EXPECT_EQ(c.time, 1000 - 160 * i);
    EXPECT_NEAR(c.colour.a, 1.0f - 0.1f * float(i), 1e-6);
  }
  // Half a step of alpha per frame: copies 2 and 3 fade to 0 and below.
  configure(blur, {{T_ALPHA, 0.5f}});
  EXPECT_TRUE(copy_of(blur, 1).drawn);
  EXPECT_FALSE(copy_of(blur, 2).drawn);
  EXPECT_FALSE(copy_of(blur, 3).drawn);
  // Quadratic and exponential time steps.
  configure(blur, {{T_TYPE, 2}});
  // The quadratic step multiplies by the index squared, 3 * 3 = 9. The time is filled in even
  // though this copy is too faded to be drawn.
  EXPECT_EQ(copy_of(blur, 3).time, 1000 - 160 * 9);
  configure(blur, {{T_TYPE, 4}});
  // The exponential step uses powers of two: copy 0 goes back 160 * 1 and copy 2 goes back 160 *
  // 4, so here the first copy is not at the frame's own time.
  EXPECT_EQ(copy_of(blur, 0).time, 1000 - 160);
  EXPECT_EQ(copy_of(blur, 2).time, 1000 - 640);
}

TEST(ExtImageBlur, GridIndicesSplitWithTheLastDimensionFastest) {
  Blur blur;
  configure(blur, {{Blur::ENABLED, 1},
                   {T_ON, 1},
                   {T_FRAMES, 3},
                   {T_TYPE, 1},
                   {T_ALPHA, 0},
                   {R_ON, 1},
                   {R_FRAMES, 2},
                   {R_TYPE, 1}});
  ASSERT_EQ(blur.get_copy_count(), 6);
  // Row 0 of the matrix is where the x axis ends up, so its direction is the rotation angle.
  const auto angle_of = [](const CopyC& c) {
    return std::atan2(c.transform.row[0].y, c.transform.row[0].x) * 180.0 / M_PI;
  };
  // The index splits as ti * 2 + ri, with rotation running fastest: 5 is 2 * 2 + 1. The angle
  // starts at -30 and grows by the range divided by the frames, 60 / 2, which gives 0 for ri 1.
  CopyC c = copy_of(blur, 5);  // ti 2, ri 1
  EXPECT_EQ(c.time, 1000 - 320);
  EXPECT_NEAR(angle_of(c), 0.0, 1e-4);
  c = copy_of(blur, 1);  // ti 0, ri 1: the last copy stops short of the end angle
  EXPECT_EQ(c.time, 1000);
  EXPECT_NEAR(angle_of(c), 0.0, 1e-4);
  c = copy_of(blur, 4);  // ti 2, ri 0
  EXPECT_EQ(c.time, 1000 - 320);
  EXPECT_NEAR(angle_of(c), -30.0, 1e-3);
}

TEST(ExtImageBlur, MoveThenScale) {
  Blur blur;
  configure(blur, {{Blur::ENABLED, 1},
                   {MX_ON, 1},
                   {MX_FRAMES, 2},
                   {MX_TYPE, 1},
                   {MX_ALPHA, 0},
                   {SX_ON, 1},
                   {SX_FRAMES, 2},
                   {SX_END, 2},
                   {SX_TYPE, 1},
                   {SX_ALPHA, 0}});
  // Two moves times two scales, with the scale index running fastest. The move steps through -50
  // and 0, the scale through 1 and 1.5.
  ASSERT_EQ(blur.get_copy_count(), 4);
  CopyC c = copy_of(blur, 3);  // mxi 1 (offset 0), sxi 1 (scale 1.5)
  EXPECT_FLOAT_EQ(c.transform.row[0].x, 1.5f);
  EXPECT_FLOAT_EQ(c.transform.row[1].y, 1.0f);
  EXPECT_FLOAT_EQ(c.transform.row[2].x, 0.0f);
  c = copy_of(blur, 0);  // offset -50, scaled by 1 after the move
  EXPECT_FLOAT_EQ(c.transform.row[2].x, -50.0f);
  EXPECT_FLOAT_EQ(c.transform.row[0].x, 1.0f);
  // Row 2 holds the translation. The scale acts after the move, hence -50 * 1.5 = -75; the
  // opposite order would leave -50.
  c = copy_of(blur, 1);  // offset -50, then scaled by 1.5: the move is scaled too
  EXPECT_FLOAT_EQ(c.transform.row[2].x, -75.0f);
}

TEST(ExtImageBlur, CopyCountIsBoundedAndNeverNegative) {
  Blur blur;
  // A dimension that is on but has no frames empties the whole grid.
  configure(blur, {{Blur::ENABLED, 1}, {T_ON, 1}, {T_FRAMES, 0}});
  EXPECT_EQ(blur.get_copy_count(), 0);
  // The product would be -2 * 3 = -6, which has to come out as an empty grid and not as a negative
  // count.
  configure(blur, {{T_FRAMES, -2}, {R_ON, 1}, {R_FRAMES, 3}});
  EXPECT_EQ(blur.get_copy_count(), 0);
  // Six dimensions of 30000 frames: far beyond 32 bits, capped at the 16-bit index range.
  configure(blur, {{T_FRAMES, 30000}});
  // Ids 7 * d and 7 * d + 1 are the switch and the frames of dimension d. The full product is
  // about 7.3e26, which does not fit in 64 bits either.
  for (int32_t d = 1; d < 6; ++d) configure(blur, {{7 * d, 1}, {7 * d + 1, 30000}});
  EXPECT_EQ(blur.get_copy_count(), Blur::MAX_COPIES);
  // The frames are the low 16 bits: 65538 frames are 2.
  configure(blur, {{R_ON, 0}, {MX_ON, 0}, {28, 0}, {21, 0}, {35, 0}, {T_FRAMES, 65538}});
  EXPECT_EQ(blur.get_copy_count(), 2);
  CopyC c = copy_of(blur, 32766);
  (void)c;  // far indices split without faults
}

TEST(ExtImageBlur, RandomStepsRepeatForTheSameSeed) {
  Blur blur;
  // No step types are set, so the dimensions use their default, type 0, the random one.
  configure(blur, {{Blur::ENABLED, 1},
                   {T_ON, 1},
                   {T_FRAMES, 3},
                   {R_ON, 1},
                   {R_FRAMES, 3},
                   {MX_ON, 1},
                   {MX_FRAMES, 2}});
  const auto trail = [&](uint32_t seed) {
    // Reseeding at the start makes the trails comparable. The copies are then visited from last to
    // first, as the effect does, because each copy takes the next values of the sequence and
    // another order would hand them out differently.
    blur.seed_random(seed);
    std::vector<float> values;
    for (int32_t i = blur.get_copy_count() - 1; i >= 0; --i) {
      const CopyC c = copy_of(blur, i);
      values.insert(values.end(),
                    {float(c.time), c.colour.a, c.transform.row[0].x, c.transform.row[2].x});
    }
    return values;
  };
  const auto first = trail(77);
  EXPECT_EQ(trail(77), first);
  EXPECT_NE(trail(78), first);
  // Random time steps go back at most one step: rand() never exceeds 32767.
  blur.seed_random(77);
  // 18 is the full grid, 3 * 3 * 2. With the default step of 160, a copy's time must lie between
  // 840 and 1000.
  for (int32_t i = 0; i < 18; ++i) {
    const CopyC c = copy_of(blur, i);
    EXPECT_LE(c.time, 1000);
    EXPECT_GE(c.time, 1000 - 160);
  }
}

TEST(ExtImageBlur, RandomTimeStepsFollowTheSeededSequence) {
  Blur blur;
  // A step of 32767 ticks makes each copy's time 1000 minus one drawn value.
  configure(blur, {{Blur::ENABLED, 1},
                   {T_ON, 1},
                   {T_FRAMES, 5},
                   {T_STEP, 32767},
                   {T_ALPHA, 0.0f},
                   {T_ATYPE, 1}});
  blur.seed_random(77);
  // The subtracted numbers are the first five values drawn after seed 77. The linear alpha steps
  // take none of their own, so each copy uses exactly one and the sequence can be read off the
  // times.
  const int32_t times[] = {1000 - 290, 1000 - 16146, 1000 - 20523, 1000 - 20304, 1000 - 16645};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy_of(blur, i).time, times[i]);
}

// ---- the effect's geometry, without a device ----

class ExtImageGeometry : public ::testing::Test {
 protected:
  // The handles made by show() belong to the fixture and stay alive until the test body has
  // finished.
  void TearDown() override {
    for (FileHandleC* h : handles_) h->release();
  }
  // Assigns at time 0 in the Attributes group, as the image source unless another file parameter
  // is named.
  void show(ImportableC* importable, int32_t param_id = Attr::IMAGE_SOURCE) {
    handles_.push_back(fakes::handle_of(importable));
    param<FileParameterC>(effect_, 1, param_id)->set_value(0, handles_.back());
  }
  // The reference points into the effect's own list, which the next render rebuilds, so fetch it
  // again after each render.
  const ImageQuadC& only_quad() {
    EXPECT_EQ(effect_.get_quads().size(), 1u);
    return effect_.get_quads().front();
  }
  // Corners 0 to 3 are the image and 4 to 7 the outer border quad, both from bottom left
  // counter-clockwise. A list shorter than four checks just the corners it names.
  static void expect_corners(const ImageQuadC& q, std::initializer_list<Vec2C> corners,
                             int first = 0) {
    int k = first;
    for (const Vec2C& c : corners) {
      EXPECT_NEAR(q.corner[k].x, c.x, 1e-3) << "corner " << k;
      EXPECT_NEAR(q.corner[k].y, c.y, 1e-3) << "corner " << k;
      ++k;
    }
  }

  Effect effect_;
  std::vector<FileHandleC*> handles_;
};

TEST_F(ExtImageGeometry, DefaultQuadCoversTheImage) {
  standin::ImageC image(256, 128);
  show(&image);
  // Before the first render there are no quads, so no point can be hit.
  EXPECT_FALSE(effect_.hit_test({0, 0}));
  effect_.render(40, nullptr, nullptr);
  const ImageQuadC& q = only_quad();
  expect_corners(q, {{-128, -64}, {128, -64}, {128, 64}, {-128, 64}});
  // With the border off, the outer quad coincides with the image quad.
  expect_corners(q, {{-128, -64}, {128, -64}, {128, 64}, {-128, 64}}, 4);
  EXPECT_FLOAT_EQ(q.color.r, 1.0f);
  EXPECT_FLOAT_EQ(q.color.a, 1.0f);
  const Box2C box = effect_.get_bbox();
  EXPECT_EQ(box.corner[0], Vec2C(-128, -64));
  EXPECT_EQ(box.corner[1], Vec2C(128, 64));
  // The image is evaluated once per render, with the frame time passed in.
  EXPECT_EQ(image.evaluated, std::vector<int32_t>{40});
  EXPECT_TRUE(effect_.hit_test({100, 50}));
  EXPECT_FALSE(effect_.hit_test({130, 0}));
}

TEST_F(ExtImageGeometry, RandomTrailIsSeededWithTheFrameTime) {
  standin::ImageC image(20, 20);
  show(&image);
  // Random alpha steps of 1 along the time dimension: each copy's alpha is 1 minus one drawn
  // value over 32767, the copies from the last to the first.
  configure(*static_cast<Blur*>(effect_.get_group(Effect::BLUR_GROUP)),
            {{Blur::ENABLED, 1}, {T_ON, 1}, {T_FRAMES, 5}, {T_STEP, 0}, {T_TYPE, 1},
             {T_ALPHA, 1.0f}, {T_ATYPE, 0}});
  // The second pass must repeat the first, which holds because each render seeds the sequence anew
  // with its time instead of carrying on from the last frame.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    effect_.render(77, nullptr, nullptr);
    const std::vector<ImageQuadC>& quads = effect_.get_quads();
    const int32_t drawn[] = {290, 16146, 20523, 20304, 16645};
    ASSERT_EQ(quads.size(), 5u);
    // The first quad is the last copy and takes the first value: 1 - 290 / 32767 is about 0.991.
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(quads[k].color.a, 1.0f - drawn[k] / 32767.0f, 1e-6);
  }
}

TEST_F(ExtImageGeometry, TransformAndCornerShifts) {
  standin::ImageC image(20, 20);
  show(&image);
  const ParamGroupC* t = effect_.get_group(0);
  // The pivot is added before the rotation: the centre goes to (0, 10).
  set_vec2(t, Effect::PIVOT, {10, 0});
  set_float(t, Effect::ROTATION, 90);
  effect_.render(0, nullptr, nullptr);
  const ImageQuadC& q = only_quad();
  EXPECT_NEAR((q.corner[0].x + q.corner[2].x) / 2, 0.0, 1e-3);
  EXPECT_NEAR((q.corner[0].y + q.corner[2].y) / 2, 10.0, 1e-3);
  // The pivot moves the bottom left corner from (-10, -10) to (0, -10), and the quarter turn,
  // which sends (x, y) to (-y, x), takes it to (10, 0).
  expect_corners(q, {{10, 0}, {10, 20}, {-10, 20}, {-10, 0}});

  set_vec2(t, Effect::PIVOT, {0, 0});
  set_float(t, Effect::ROTATION, 0);
  set_vec2(t, Effect::SCALE, {2, 1});
  set_vec2(t, Effect::POSITION, {5, 7});
  // The shifted corner comes out at ((-10 + 5) * 2 + 5, -10 + 7) = (-5, -3); without the shift its
  // x would be -15, like the corner above it.
  set_vec2(t, Effect::BL_SHIFT, {5, 0});
  effect_.render(0, nullptr, nullptr);
  // Scaled, then moved; only the bottom-left corner is shifted (before the scale).
  expect_corners(only_quad(), {{-5, -3}, {25, -3}, {25, 17}, {-15, 17}});
}

TEST_F(ExtImageGeometry, BorderQuadSurroundsTheImage) {
  standin::ImageC image(100, 50);
  show(&image);
  const ParamGroupC* b = effect_.get_group(Effect::BORDER_GROUP);
  set_int(b, Border::BORDER, 1);
  set_int(b, Border::SIZE, 10);
  effect_.render(0, nullptr, nullptr);
  expect_corners(only_quad(), {{-50, -25}, {50, -25}, {50, 25}, {-50, 25}});
  expect_corners(only_quad(), {{-60, -35}, {60, -35}, {60, 35}, {-60, 35}}, 4);
  EXPECT_TRUE(effect_.hit_test({55, 0}));  // outside the image, inside the border
  EXPECT_FALSE(effect_.hit_test({65, 0}));

  // With no width the frame comes from the corner shift alone, so one outer corner moves and the
  // other three stay on the image.
  set_int(b, Border::SIZE, 0);
  set_vec2(b, Border::BL_SHIFT, {-5, -5});
  effect_.render(0, nullptr, nullptr);
  expect_corners(only_quad(), {{-55, -30}, {50, -25}, {50, 25}, {-50, 25}}, 4);

  // Switched off, the outer quad is the image quad; the last values are kept for later.
  set_int(b, Border::BORDER, 0);
  effect_.render(0, nullptr, nullptr);
  expect_corners(only_quad(), {{-50, -25}}, 4);
  auto* border = static_cast<Border*>(effect_.get_group(Effect::BORDER_GROUP));
  EXPECT_EQ(border->get_shift(0), Vec2C(-5, -5));
}

TEST_F(ExtImageGeometry, BoxMaximumStartsAtTheSmallestPositiveFloat) {
  standin::ImageC image(20, 20);
  show(&image);
  set_vec2(effect_.get_group(0), Effect::POSITION, {-100, -100});
  effect_.render(0, nullptr, nullptr);
  const Box2C box = effect_.get_bbox();
  EXPECT_EQ(box.corner[0], Vec2C(-110, -110));
  EXPECT_EQ(box.corner[1], Vec2C(FLT_MIN, FLT_MIN));
}

TEST_F(ExtImageGeometry, WithoutAnImageAFiftySquare) {
  effect_.render(0, nullptr, nullptr);
  expect_corners(only_quad(), {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}});
  // A key may hold an importable that is no image: it is not drawn as one.
  // A 3D scene, say: an importable that is no image.
  standin::ImageC scene(0, 0, CLASS_KIND_IMPORTABLE);
  auto* source = param<FileParameterC>(effect_, 1, Attr::IMAGE_SOURCE);
  // The flag makes the parameter take keys, so the scene assigned next is held in a key.
  source->add_flags(PARAM_ANIMATED);
  show(&scene);
  effect_.render(0, nullptr, nullptr);
  expect_corners(only_quad(), {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}});
  // The importable's kind decides before it is used: the scene is never evaluated, and the 50-unit
  // square appears as if no file were set.
  EXPECT_TRUE(scene.evaluated.empty());
}

TEST_F(ExtImageGeometry, BlurCopiesComeFarthestFirst) {
  standin::ImageC image(10, 10);
  show(&image);
  const ParamGroupC* blur = effect_.get_group(Effect::BLUR_GROUP);
  set_int(blur, Blur::ENABLED, 1);
  set_int(blur, MX_ON, 1);
  set_int(blur, MX_FRAMES, 3);
  set_int(blur, MX_TYPE, 1);
  set_float(blur, MX_ALPHA, 0.25f);
  set_int(blur, MX_ATYPE, 1);
  effect_.render(0, nullptr, nullptr);
  const auto& quads = effect_.get_quads();
  ASSERT_EQ(quads.size(), 3u);
  // Offsets -50, -50 + 100/3, -50 + 200/3 for copies 0, 1, 2; drawn 2, 1, 0.
  for (int32_t i = 0; i < 3; ++i) {
    // The list starts with the farthest copy, so position 0 holds copy 2, with alpha 1 - 0.25 * 2
    // = 0.5. Its left edge is at -5 - 50 + 66.7, about 11.7.
    const int32_t copy = 2 - i;
    EXPECT_NEAR(quads[size_t(i)].corner[0].x, -5 - 50 + 100.0f / 3 * float(copy), 1e-3);
    EXPECT_NEAR(quads[size_t(i)].color.a, 1.0f - 0.25f * float(copy), 1e-6);
  }
}

TEST_F(ExtImageGeometry, EmptyTrailLeavesNoQuads) {
  const ParamGroupC* blur = effect_.get_group(Effect::BLUR_GROUP);
  set_int(blur, Blur::ENABLED, 1);
  set_int(blur, T_ON, 1);
  set_int(blur, T_FRAMES, 0);
  effect_.render(0, nullptr, nullptr);
  EXPECT_TRUE(effect_.get_quads().empty());
  EXPECT_FALSE(effect_.hit_test({0, 0}));
  // With no quad to shrink it, the minimum keeps its starting value, so the box of an empty trail
  // does not describe a real area.
  EXPECT_EQ(effect_.get_bbox().corner[0], Vec2C(FLT_MAX, FLT_MAX));
}

TEST_F(ExtImageGeometry, NewImageMapResetsTheSelection) {
  auto* attributes = static_cast<Attr*>(effect_.get_group(Effect::ATTRIBUTES_GROUP));
  auto* selection = param<IntParameterC>(attributes, Attr::SELECTION);
  selection->add_flags(PARAM_ANIMATED);
  const int32_t two = 2;
  selection->set_value(0, &two);
  selection->set_value(50, &two);
  ASSERT_EQ(selection->get_controller()->get_key_count(), 2);

  fakes::FakeImageMapC map({{"left", {}}, {"right", {}}, {"top", {}}});
  show(&map, Attr::IMAGE_MAPS);
  // Assigning the map does the reset at once, with no render in between: the keys go, the animated
  // flag is cleared and the value returns to -1.
  EXPECT_EQ(selection->get_controller()->get_key_count(), 0);
  EXPECT_FALSE(selection->get_flags() & PARAM_ANIMATED);
  int32_t value = 0;
  selection->get_value(50, &value);
  EXPECT_EQ(value, -1);
  // Label 0 stands for -1, the whole image, and the regions follow, so three regions give four
  // labels and a highest value of 2.
  ASSERT_EQ(selection->get_label_count(), 4);
  EXPECT_STREQ(selection->get_label_text(0), "whole image");
  EXPECT_STREQ(selection->get_label_text(3), "top");
  EXPECT_EQ(selection->get_max(), 2);
  // The group reports 1 for a change it acted on, the image map, and 0 for a parameter that needs
  // no reaction.
  EXPECT_EQ(attributes->notify_parent(Attr::IMAGE_MAPS, 0), 1);
  EXPECT_EQ(attributes->notify_parent(Attr::FILL_COLOR, 0), 0);

  // A map file without an importable still resets the selection.
  selection->set_value(0, &two);
  FileHandleC empty;
  param<FileParameterC>(attributes, Attr::IMAGE_MAPS)->add_flags(PARAM_ANIMATED);
  param<FileParameterC>(attributes, Attr::IMAGE_MAPS)->set_value(0, &empty);
  selection->get_value(0, &value);
  EXPECT_EQ(value, -1);
  // With no regions to offer, "whole image" is the one choice left.
  EXPECT_EQ(selection->get_label_count(), 1);
}

}  // namespace
