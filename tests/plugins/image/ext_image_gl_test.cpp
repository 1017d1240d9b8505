/*
 * Renders the extended image effect with real GL and checks the pixels and GL states it leaves
 * behind. The base fixture builds a device set, an effect and, on request, a quadrant PNG; a test
 * then sets parameters by group and id, renders and compares pixels with expected colours. One
 * derived fixture uses a plain square to keep blending sums simple, another skips drawing and
 * sends the render group's states straight to GL. Parameters are written at time 0, the time
 * rendered, and GL state carries over from one render to the next within a test.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "gldevice/opengl_device.hpp"
#include "platform/fs.hpp"
#include "plugins/image/ext_image_blur_group.hpp"
#include "plugins/image/ext_image_border_group.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "plugins/image/ext_image_render_group.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "tools/image_encoders/encoders.hpp"
#include "tests/plugins/image/ext_image_fakes.hpp"
#include "tests/support/gl_fixture.hpp"

namespace testgl {
// Exact colours, for the nearest-filtered texels and the plain fills.
inline bool operator==(Rgba a, Rgba b) { return near(a, b, 0); }
}  // namespace testgl

namespace {

using testgl::Rgba;
using Effect = ExtendedImageEffectC;
using Attr = ExtendedImageAttributesGroupC;
using Render = ExtendedImageRenderGroupC;
using Border = ExtendedImageBorderGroupC;
using Blur = ExtendedImageBlurGroupC;

constexpr Rgba BLACK{0, 0, 0, 255}, RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255},
    BLUE{0, 0, 255, 255}, WHITE{255, 255, 255, 255}, MAGENTA{255, 0, 255, 255};

// The colour channels within 1, whatever the alpha channel holds.
bool same_rgb(Rgba a, Rgba b) {
  // Both alphas are replaced by 0, so they compare equal and drop out of the result.
  return testgl::near(Rgba{a.r, a.g, a.b, 0}, Rgba{b.r, b.g, b.b, 0});
}

// The cast is unchecked, so the id must name an integer parameter; the same holds for the float,
// vector and colour setters below. The leading 0 is the time of the value.
void set_int(ParamGroupC* group, int32_t id, int32_t value) {
  static_cast<IntParameterC*>(group->get_param(id))->set_value(0, &value);
}
void set_float(ParamGroupC* group, int32_t id, float value) {
  static_cast<FloatParameterC*>(group->get_param(id))->set_value(0, &value);
}
void set_vec2(ParamGroupC* group, int32_t id, Vec2C value) {
  static_cast<Vec2ParameterC*>(group->get_param(id))->set_value(0, &value);
}
void set_color(ParamGroupC* group, int32_t id, RgbaC value) {
  static_cast<ColorParameterC*>(group->get_param(id))->set_value(0, &value);
}

// The layout is 64 x 64 units centred on the origin, one unit per pixel: layout (x, y) is
// pixel (x + 32, y + 32).
class ExtImageGLTest : public testgl::GLTest {
 protected:
  // The base fixture goes first because the calls below already need GL. The effect itself exists
  // before this runs, being created by its member initializer.
  void SetUp() override {
    GLTest::SetUp();
    device_ = new OpenGLDeviceC;
    devices_.add(device_);
    auto* viewport = static_cast<GfxViewportC*>(device_->query_interface(CLASS_KIND_GFX_VIEWPORT));
    viewport->set_dimension(0, 0, kWidth, kHeight);
    // Layout and viewport get the same box, so layout units map to pixels without zoom or offset,
    // which the conversion in at() relies on.
    viewport->set_layout(Box2C(Vec2C(-32, -32), Vec2C(32, 32)));
    viewport->set_viewport(Box2C(Vec2C(-32, -32), Vec2C(32, 32)));
    // Black and the far depth are the background the tests compare against: a BLACK result means
    // that no quad covered the pixel.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The objects are released by hand before the base TearDown. Left to the member destructors they
  // would go only after it, when the GL setup of the base fixture has already been taken down.
  void TearDown() override {
    effect_.reset();
    png_.reset();
    handle_.reset();
    // The path is still empty in tests that never wrote a PNG, and then there is no file to
    // remove.
    if (!path_.empty()) ::unlink(path_.c_str());
    GLTest::TearDown();
  }

  // A 16 x 16 PNG: red top left, green top right, blue bottom left, white bottom right,
  // shown with nearest filtering.
  void show_quadrant_image() {
    testimg::PngSpec spec;
    spec.width = spec.height = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Row 0 is the top of the picture, while layout y grows upwards. The sample at x 3, y 12
        // is in the lower left and becomes BLUE, to be found at negative layout x and y.
        const Rgba c = y < 8 ? (x < 8 ? RED : GREEN) : (x < 8 ? BLUE : WHITE);
        spec.samples.insert(spec.samples.end(), {c.r, c.g, c.b});
      }
    // The process id keeps test processes running at the same time from overwriting each other's
    // picture.
    path_ = "/tmp/ext_image_gl_" + std::to_string(::getpid()) + ".png";
    const auto bytes = testimg::encode_png(spec);
    ASSERT_TRUE(plat::write_whole_file(path_, bytes.data(), bytes.size()));
    png_.reset(new PngImageC);
    ASSERT_TRUE(png_->import_file(path_.c_str(), nullptr));
    handle_.reset(fakes::handle_of(png_.get()));
    effect_->set_default_file(0, handle_.get());
    // Nearest filtering keeps texels unmixed, so that exact colour comparisons hold right up to
    // the quadrant borders.
    set_int(group(Effect::ATTRIBUTES_GROUP), Attr::FILTER_MODE, 0);
  }
  // Looks the group up in the current effect on each call. A pointer kept from an earlier call
  // belongs to the old effect once effect_ has been reset.
  ParamGroupC* group(int32_t index) { return effect_->get_group(index); }
  void render() { effect_->render(0, &devices_, nullptr); }
  // Names a pixel by its lower left corner: x -8 is pixel 24, which spans -8 to -7. A quad from -8
  // to 8 therefore covers at(-8) to at(7), and at(8) is already outside.
  Rgba at(float x, float y) const { return pixel(int(x) + 32, int(y) + 32); }

  // Lets unique_ptr give up its object through release() instead of delete, as the objects' own
  // interface asks.
  struct Releaser {
    void operator()(DataObjectC* o) const { o->release(); }
  };
  std::unique_ptr<Effect, Releaser> effect_{new Effect};
  std::unique_ptr<PngImageC, Releaser> png_;
  std::unique_ptr<FileHandleC, Releaser> handle_;
  DeviceSetC devices_;
  // The same pointer that SetUp adds to devices_; kept to reach the device's viewport interface.
  OpenGLDeviceC* device_ = nullptr;
  std::string path_;
};

TEST_F(ExtImageGLTest, DefaultImageQuadShowsTheTextureUpright) {
  show_quadrant_image();
  render();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(at(-4, 4), RED);
  EXPECT_EQ(at(4, 4), GREEN);
  EXPECT_EQ(at(-4, -4), BLUE);
  EXPECT_EQ(at(4, -4), WHITE);
  // The quad covers exactly -8 .. 8.
  EXPECT_EQ(at(-8, -8), BLUE);
  // The last covered pixel of the top right quadrant, since pixel 7 spans 7 to 8. The three black
  // checks below sit just outside the left, right and top edges.
  EXPECT_EQ(at(7, 7), GREEN);
  EXPECT_EQ(at(-9, 0), BLACK);
  EXPECT_EQ(at(8, 0), BLACK);
  EXPECT_EQ(at(0, 8), BLACK);
}

TEST_F(ExtImageGLTest, CullingValueOneCullsTheImageQuads) {
  show_quadrant_image();
  // Value 1 reaches GL as GL_FRONT. The quad's corners run counter-clockwise, which makes it a
  // front face, so it vanishes and the cleared black stays.
  set_int(group(Effect::RENDER_GROUP), Render::CULLING, 1);
  render();
  EXPECT_EQ(at(-4, -4), BLACK);
  GLint face = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &face);
  EXPECT_EQ(face, GL_FRONT);
}

TEST_F(ExtImageGLTest, TransformedAndShiftedQuads) {
  show_quadrant_image();
  ParamGroupC* t = group(Effect::TRANSFORM_GROUP);
  set_vec2(t, Effect::SCALE, {2, 2});
  set_float(t, Effect::ROTATION, 90);
  // Scale 2 turns the half size 8 into 16, so the quad now spans -12 to 20 in x and -14 to 18 in y
  // around its new centre (4, 2).
  set_vec2(t, Effect::POSITION, {4, 2});
  render();
  // Turned a quarter counter-clockwise: the red corner is now bottom left.
  EXPECT_EQ(at(4 - 8, 2 - 8), RED);
  EXPECT_EQ(at(4 + 8, 2 - 8), BLUE);
  EXPECT_EQ(at(4 + 8, 2 + 8), WHITE);
  EXPECT_EQ(at(4 - 8, 2 + 8), GREEN);
  // Layout x -12 is the first covered column, and y 2 is the first row above the centre, so the
  // upper left colour shows. One pixel further left is background.
  EXPECT_EQ(at(4 - 16, 2), GREEN);
  EXPECT_EQ(at(4 - 17, 2), BLACK);
  EXPECT_EQ(at(4 + 16, 2), BLACK);

  // The top-right corner pulled out to (16, 16).
  glClear(GL_COLOR_BUFFER_BIT);
  // Back to the identity, so that the corner shift alone shapes the second picture.
  set_vec2(t, Effect::SCALE, {1, 1});
  set_float(t, Effect::ROTATION, 0);
  set_vec2(t, Effect::POSITION, {0, 0});
  set_vec2(t, Effect::UR_SHIFT, {8, 8});
  render();
  // The texture is stretched here, so the test asks just for coverage, not a colour. The top edge
  // runs from (-8, 8) to (16, 16) and is at about 14.7 for x 12, above the tested point.
  EXPECT_NE(at(12, 12), BLACK);
  EXPECT_EQ(at(-4, -4), BLUE);
  EXPECT_EQ(at(-12, 12), BLACK);
}

TEST_F(ExtImageGLTest, BorderFramesTheImageUntilAColourClear) {
  show_quadrant_image();
  ParamGroupC* b = group(Effect::BORDER_GROUP);
  set_int(b, Border::BORDER, 1);
  // A frame of 4 around the image's 8 puts the outer edge at 12: pixels -12 and 11 are still
  // magenta, -13 is background.
  set_int(b, Border::SIZE, 4);
  set_color(b, Border::COLOR, {1, 0, 1, 1});
  render();
  // The border pass leaves depth writes off, so the depth clear that follows clears nothing.
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(depth_mask, GL_TRUE);  // the render group turns them on again
  EXPECT_EQ(at(-10, 0), MAGENTA);
  EXPECT_EQ(at(11, 11), MAGENTA);
  EXPECT_EQ(at(-12, -12), MAGENTA);
  EXPECT_EQ(at(-13, 0), BLACK);
  EXPECT_EQ(at(-4, -4), BLUE);

  // The render group clears after the border pass and before the image is drawn. Its colour clear
  // thus wipes the border, including the one left by the first render, and the image alone
  // survives.
  set_int(group(Effect::RENDER_GROUP), Render::CLEAR_COLOR, 1);
  render();
  EXPECT_EQ(at(-10, 0), BLACK);
  EXPECT_EQ(at(-4, -4), BLUE);
}

TEST_F(ExtImageGLTest, ImageMapRegionSelectsTextureCoordinates) {
  show_quadrant_image();
  // Region 1: the bottom-left quarter of the texture.
  fakes::FakeImageMapC map(
      {{"all", {0, 0, 16, 0, 16, 16, 0, 16}}, {"blue", {0, 0, 8, 0, 8, 8, 0, 8}}});
  std::unique_ptr<FileHandleC, Releaser> map_handle(fakes::handle_of(&map));
  ParamGroupC* a = group(Effect::ATTRIBUTES_GROUP);
  static_cast<FileParameterC*>(a->get_param(Attr::IMAGE_MAPS))->set_value(0, map_handle.get());
  // The selection has to come after the map, because assigning a map sets it back to -1, the whole
  // image.
  set_int(a, Attr::SELECTION, 1);
  render();
  // The quad keeps its size and place; its texture coordinates change. This point showed green
  // with the whole texture and now shows the blue quarter stretched over the quad.
  EXPECT_EQ(at(4, 4), BLUE);
  EXPECT_EQ(at(-7, 7), BLUE);
  // A stored selection beyond the map's regions shows the whole image.
  int32_t five = 5;
  // A map limits the selection to its last region, 1 here, so the range is changed before 5 is
  // written.
  static_cast<IntParameterC*>(a->get_param(Attr::SELECTION))->set_min_max(0, 0);
  static_cast<IntParameterC*>(a->get_param(Attr::SELECTION))->set_value(0, &five);
  render();
  EXPECT_EQ(at(4, 4), GREEN);
}

// An untextured square of the fill colour (no image), 10 x 10 after the 0.2 scale.
class ExtImagePlainGLTest : public ExtImageGLTest {
 protected:
  // Without an image the effect draws a square of 50 units; 0.2 of that leaves -5 to 5 around the
  // origin.
  void SetUp() override {
    ExtImageGLTest::SetUp();
    set_vec2(group(Effect::TRANSFORM_GROUP), Effect::SCALE, {0.2f, 0.2f});
  }
  void fill(RgbaC colour) { set_color(group(Effect::ATTRIBUTES_GROUP), Attr::FILL_COLOR, colour); }
  ParamGroupC* states() { return group(Effect::RENDER_GROUP); }
};

TEST_F(ExtImagePlainGLTest, BlendingAlphaAndDepthTests) {
  struct CaseC {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> settings;
    Rgba expected;
  };
  // White with alpha 0.5 is drawn over blue. Source alpha blending gives red and green 0.5 * 1 +
  // 0.5 * 0, so 128, and blue 0.5 + 0.5, so 255. The alpha test compares 0.5 with the reference
  // 0.6: function 4, greater, rejects it and function 1, less, lets it through. For the depth
  // cases the buffer is filled with 0, the nearest depth, which the default less-or-equal test
  // cannot pass unless the render group clears it first.
  const CaseC cases[] = {
      {"opaque by default", {}, {255, 255, 255, 255}},
      {"source alpha blending", {{Render::BLENDING, 1}}, {128, 128, 255, 255}},
      {"destination alpha counts as one",
       {{Render::BLENDING, 1}, {Render::SRC_BLEND, 7}, {Render::DST_BLEND, 0}},
       {255, 255, 255, 255}},
      {"additive",
       {{Render::BLENDING, 1}, {Render::SRC_BLEND, 1}, {Render::DST_BLEND, 1}},
       {255, 255, 255, 255}},
      {"alpha test rejects", {{Render::ALPHA_TEST, 1}, {Render::ALPHA_FUNC, 4}}, {0, 0, 255, 255}},
      {"alpha test passes",
       {{Render::ALPHA_TEST, 1}, {Render::ALPHA_FUNC, 1}},
       {255, 255, 255, 255}},
      {"depth test fails against a near buffer", {{Render::CLEAR_DEPTH, 0}}, {0, 0, 255, 255}},
      {"depth test always passes",
       {{Render::CLEAR_DEPTH, 0}, {Render::DEPTH_FUNC, 7}},
       {255, 255, 255, 255}},
      {"red masked out", {{Render::RED_MASK, 1}}, {0, 255, 255, 255}},
  };
  for (const CaseC& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh effect stops the settings of one case from leaking into the next, at the price of
    // repeating the scale from SetUp.
    effect_.reset(new Effect);
    set_vec2(group(Effect::TRANSFORM_GROUP), Effect::SCALE, {0.2f, 0.2f});
    fill({1, 1, 1, 0.5f});
    set_float(states(), Render::ALPHA_COEF, 0.6f);
    for (const auto& [id, value] : c.settings) set_int(states(), id, value);
    // glClear obeys the colour mask, so a mask left by an earlier case would spoil the blue
    // background.
    glColorMask(1, 1, 1, 1);
    glClearColor(0, 0, 1, 1);
    glClearDepth(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render();
    // Blending also changes the alpha stored in the buffer, which is why the comparison leaves it
    // out.
    EXPECT_TRUE(same_rgb(at(0, 0), c.expected)) << at(0, 0);
    // Outside the square the blue must remain, which shows that rendering does not clear colour by
    // default.
    EXPECT_TRUE(same_rgb(at(10, 0), BLUE));
  }
}

TEST_F(ExtImagePlainGLTest, BlurTrailDrawsFadingCopiesFarthestFirst) {
  fill({1, 1, 1, 1});
  set_int(states(), Render::BLENDING, 1);
  ParamGroupC* blur = group(Effect::BLUR_GROUP);
  set_int(blur, Blur::ENABLED, 1);
  set_int(blur, 14, 1);       // Move X on
  set_int(blur, 15, 3);       // three frames
  set_float(blur, 16, -100);  // from -100 to 50: -100, -25, 50, scaled by 0.2
  set_float(blur, 17, 125);
  set_int(blur, 18, 1);  // linear steps
  set_float(blur, 19, 0.25f);
  set_int(blur, 20, 1);  // linear alpha steps
  render();
  EXPECT_TRUE(same_rgb(at(-20, 0), WHITE)) << at(-20, 0);                   // copy 0, alpha 1
  EXPECT_TRUE(same_rgb(at(-5, 0), Rgba{191, 191, 191, 255})) << at(-5, 0);  // alpha 0.75
  EXPECT_TRUE(same_rgb(at(10, 0), Rgba{128, 128, 128, 255})) << at(10, 0);  // alpha 0.5
  // The squares are 10 wide and centred on -20, -5 and 10, so they cover -25 to -15, -10 to 0 and
  // 5 to 15. Pixel 2 lies in a gap and pixel -27 before the first square.
  EXPECT_TRUE(same_rgb(at(2, 0), BLACK));
  EXPECT_TRUE(same_rgb(at(-27, 0), BLACK));
  EXPECT_EQ(effect_->get_quads().size(), 3u);
}

// ---- the render states, read back from GL ----

class ExtImageStatesGLTest : public ExtImageGLTest {
 protected:
  Render* states() { return static_cast<Render*>(group(Effect::RENDER_GROUP)); }
  // eval() reads the parameters at time 0 into cached GL values and apply_states() sends that
  // cache to GL, so a changed parameter has no effect on GL until both have run in this order.
  void apply() {
    states()->eval(0);
    states()->apply_states();
  }
  static GLint get_int(GLenum name) {
    // A query that GL rejects leaves v untouched and so reads as 0; the glGetError() check of the
    // calling test is what reveals it.
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
  }
  static GLfloat get_float(GLenum name) {
    GLfloat v = 0;
    glGetFloatv(name, &v);
    return v;
  }
};

TEST_F(ExtImageStatesGLTest, EveryParameterReachesItsState) {
  // Values away from the defaults; each row names the state it must show up in.
  struct IntCaseC {
    int32_t id, value;
    GLenum query;  // a capability for switches, else an integer state
    bool capability;
    GLint expected;
  };
  // Most list values are positions, not GL constants: comparison function 4 is GL_GREATER, counted
  // from GL_NEVER at 0. The two blend lists differ, as 2 means GL_DST_COLOR for the source factor
  // but GL_SRC_COLOR for the destination. DEPTH_MASK is inverted: 1 turns depth writes off.
  const IntCaseC int_cases[] = {
      {Render::LIGHTING, 1, GL_LIGHTING, true, 1},
      {Render::FLAT_MODEL, 1, GL_SHADE_MODEL, false, GL_FLAT},
      {Render::BLENDING, 1, GL_BLEND, true, 1},
      {Render::SRC_BLEND, 2, GL_BLEND_SRC, false, GL_DST_COLOR},
      {Render::DST_BLEND, 3, GL_BLEND_DST, false, GL_ONE_MINUS_SRC_COLOR},
      {Render::DEPTH_MASK, 1, GL_DEPTH_WRITEMASK, false, GL_FALSE},
      {Render::DEPTH_TEST, 0, GL_DEPTH_TEST, true, 0},
      {Render::DEPTH_FUNC, 4, GL_DEPTH_FUNC, false, GL_GREATER},
      {Render::STENCIL_TEST, 1, GL_STENCIL_TEST, true, 1},
      {Render::STENCIL_FUNC, 2, GL_STENCIL_FUNC, false, GL_EQUAL},
      {Render::STENCIL_REF, 3, GL_STENCIL_REF, false, 3},
      {Render::STENCIL_MASK, 0x0F, GL_STENCIL_VALUE_MASK, false, 0x0F},
      {Render::STENCIL_SFAIL, 2, GL_STENCIL_FAIL, false, GL_REPLACE},
      {Render::STENCIL_DPFAIL, 3, GL_STENCIL_PASS_DEPTH_FAIL, false, GL_INCR},
      {Render::STENCIL_DPPASS, 4, GL_STENCIL_PASS_DEPTH_PASS, false, GL_DECR},
      {Render::ALPHA_TEST, 1, GL_ALPHA_TEST, true, 1},
      {Render::ALPHA_FUNC, 6, GL_ALPHA_TEST_FUNC, false, GL_GEQUAL},
      {Render::LOGIC_OP, 1, GL_COLOR_LOGIC_OP, true, 1},
      {Render::LOGIC_OP_MODE, 6, GL_LOGIC_OP_MODE, false, GL_XOR},
      {Render::SCISSOR_TEST, 1, GL_SCISSOR_TEST, true, 1},
      {Render::POLYGON_SMOOTH, 1, GL_POLYGON_SMOOTH, true, 1},
      {Render::OFFSET_FILL, 1, GL_POLYGON_OFFSET_FILL, true, 1},
      {Render::OFFSET_LINE, 1, GL_POLYGON_OFFSET_LINE, true, 1},
      {Render::OFFSET_POINT, 1, GL_POLYGON_OFFSET_POINT, true, 1},
      {Render::LINE_SMOOTH, 1, GL_LINE_SMOOTH, true, 1},
      {Render::LINE_STIPPLE, 1, GL_LINE_STIPPLE, true, 1},
      {Render::LS_FACTOR, 3, GL_LINE_STIPPLE_REPEAT, false, 3},
      {Render::LS_PATTERN, 0xF0F0, GL_LINE_STIPPLE_PATTERN, false, 0xF0F0},
      {Render::POINT_SMOOTH, 1, GL_POINT_SMOOTH, true, 1},
      {Render::CULL_FACE, 0, GL_CULL_FACE, true, 0},
      {Render::CULLING, 1, GL_CULL_FACE_MODE, false, GL_FRONT},
      {Render::NORMALIZE, 0, GL_NORMALIZE, true, 0},
  };
  struct FloatCaseC {
    int32_t id;
    float value;
    GLenum query;
  };
  const FloatCaseC float_cases[] = {
      {Render::ALPHA_COEF, 0.25f, GL_ALPHA_TEST_REF},
      {Render::OFFSET_FACTOR, 2.5f, GL_POLYGON_OFFSET_FACTOR},
      {Render::OFFSET_UNITS, -3.0f, GL_POLYGON_OFFSET_UNITS},
      {Render::LINE_WIDTH, 3.0f, GL_LINE_WIDTH},
      {Render::POINT_SIZE, 4.0f, GL_POINT_SIZE},
  };
  // The rows are all set before a single apply(), so a parameter that wrote into another row's
  // state would be noticed.
  for (const IntCaseC& c : int_cases) set_int(states(), c.id, c.value);
  for (const FloatCaseC& c : float_cases) set_float(states(), c.id, c.value);
  // The masks are inverted as well: 1 stops writes to that channel. Green stays at its default, to
  // show that the channels are handled one by one.
  set_int(states(), Render::RED_MASK, 1);
  set_int(states(), Render::ALPHA_MASK, 1);
  set_color(states(), Render::AMBIENT_COLOR, {0.5f, 0.25f, 0.75f, 1});
  apply();
  for (const IntCaseC& c : int_cases) {
    SCOPED_TRACE(states()->get_param(c.id)->get_name());
    if (c.capability)
      EXPECT_EQ(GLint(glIsEnabled(c.query)), c.expected);
    else
      EXPECT_EQ(get_int(c.query), c.expected);
  }
  for (const FloatCaseC& c : float_cases)
    EXPECT_FLOAT_EQ(get_float(c.query), c.value) << states()->get_param(c.id)->get_name();
  // This query fills four values at once, so it cannot go through the single-value helpers; the
  // ambient colour below is the same.
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_FALSE);
  EXPECT_EQ(mask[1], GL_TRUE);
  EXPECT_EQ(mask[3], GL_FALSE);
  GLfloat ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_FLOAT_EQ(ambient[1], 0.25f);
  EXPECT_FLOAT_EQ(ambient[2], 0.75f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ExtImageStatesGLTest, NotApplicableLeavesStatesAlone) {
  // Every switch -1, one colour mask -1, one stencil operation -1, the functions -1.
  for (int32_t id = 0; id < Render::PARAM_COUNT; ++id) {
    // A minimum of -1 marks the integer parameters that accept "not applicable"; the others keep
    // their defaults.
    auto* p = states()->get_param(id);
    if (p->get_type() == PARAM_INT && static_cast<IntParameterC*>(p)->get_min() == -1)
      set_int(states(), id, -1);
  }
  // Two of the three stencil operations get real values again. GL takes the three in one call, so
  // the one still at -1 must hold back the whole call, and GL_INVERT has to survive.
  set_int(states(), Render::STENCIL_SFAIL, 2);
  set_int(states(), Render::STENCIL_DPPASS, 2);
  set_int(states(), Render::RED_MASK, 1);
  // The states are set to values the group's defaults would not give, such as GL_NOTEQUAL against
  // a default of less-or-equal, so that an unwanted write can be seen.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_NORMALIZE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glShadeModel(GL_FLAT);
  glDepthFunc(GL_NOTEQUAL);
  glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
  glBlendFunc(GL_ONE, GL_ONE);
  apply();
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(get_int(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_FLAT);
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_NOTEQUAL);
  EXPECT_EQ(get_int(GL_STENCIL_FAIL), GL_INVERT);
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_TRUE);  // the whole colour mask was skipped
  // The always-set states still are.
  EXPECT_EQ(get_int(GL_LINE_STIPPLE_PATTERN), 0);
  // GL starts the stipple pattern at all ones, so the 0 read just above must have been written by
  // the group.
  EXPECT_FLOAT_EQ(get_float(GL_LINE_WIDTH), 1.0f);
}

TEST_F(ExtImageStatesGLTest, ClearBuffersUsesTheirValues) {
  set_int(states(), Render::CLEAR_COLOR, 1);
  set_color(states(), Render::COLOR_VALUE, {0, 1, 0, 1});
  set_int(states(), Render::CLEAR_STENCIL, 1);
  set_int(states(), Render::STENCIL_VALUE, 7);
  set_float(states(), Render::DEPTH_VALUE, 0.25f);
  // clear_buffers() works from the cached values too, so eval() has to run after each change and
  // before the clear.
  states()->eval(0);
  states()->clear_buffers();
  EXPECT_EQ(pixel(10, 10), GREEN);
  GLint stencil = 0;
  glReadPixels(10, 10, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  EXPECT_EQ(stencil, 7);
  // The depth clear is judged by the clear value it leaves in GL, not by reading the depth buffer.
  EXPECT_FLOAT_EQ(get_float(GL_DEPTH_CLEAR_VALUE), 0.25f);

  // Nothing to clear: the colour stays.
  glClearColor(1, 0, 0, 1);
  // With the three switches off no buffer may be touched. The red set in GL just before would show
  // up if a clear ran with GL's current colour.
  set_int(states(), Render::CLEAR_COLOR, 0);
  set_int(states(), Render::CLEAR_DEPTH, 0);
  set_int(states(), Render::CLEAR_STENCIL, 0);
  states()->eval(0);
  states()->clear_buffers();
  EXPECT_EQ(pixel(10, 10), GREEN);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ExtImageGLTest, FilterModeChoosesTheBindFlags) {
  standin::ImageC image(16, 16);
  std::unique_ptr<FileHandleC, Releaser> handle(fakes::handle_of(&image));
  effect_->set_default_file(0, handle.get());
  render();
  set_int(group(Effect::ATTRIBUTES_GROUP), Attr::FILTER_MODE, 0);
  render();
  set_int(group(Effect::ATTRIBUTES_GROUP), Attr::FILTER_MODE, 7);
  render();
  // One bind per render, in order: the default filter mode 1 gives 0x30, mode 0 gives 0x50, and
  // the out-of-list mode 7 gives the same flags as mode 1.
  EXPECT_EQ(image.bound, (std::vector<uint32_t>{0x30, 0x50, 0x30}));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ExtImageGLTest, WithoutADeviceNothingIsDrawn) {
  show_quadrant_image();
  // The group's default would switch blending off, so finding it still on proves that no state was
  // applied, neither for a null device set nor for an empty one.
  glEnable(GL_BLEND);
  effect_->render(0, nullptr, nullptr);
  DeviceSetC empty;
  effect_->render(0, &empty, nullptr);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(at(0, 0), BLACK);
  // The geometry is still built without a device, so hit tests and bounding boxes do not depend on
  // drawing.
  EXPECT_EQ(effect_->get_quads().size(), 1u);
}

}  // namespace
