// The default composition's shader section as the player draws it: the ball's colour comes
// from its vertex program (the object-space normal) times its pixel program's tint and
// changes as the ball turns; the box shows the sum of its effect file's two passes, placed by
// the bound WorldViewProjection matrix where the camera sees it. And a document the
// authoring tool's code writes with an effect file and the shader scene: the box's effect
// state, bound to the file by name in the tool, draws through the effect's passes in the
// player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gldevice/opengl_device.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/outside/plasma/effect_importer.hpp"
#include "tests/support/composition_shot.hpp"
#include "tools/make_document/composition.hpp"
#include "tools/composition_timing.hpp"
#include "tools/make_scene/shader_scene.hpp"

namespace {

using composition_shot::FrameC;
using composition_shot::Rgb;

constexpr double START = composition_timing::SHADER_START;
// A quarter turn apart.
constexpr double FIRST = START + 1.0;
constexpr double SECOND = FIRST + shader_scene::TURN_SECONDS / 4;
static_assert(SECOND < composition_timing::SHADER_END, "inside the section");

// The player's box is centred at (320, 250) and 400 x 300 pixels; the camera on the +z axis
// sees the ball's centre (x = -1.6) and the box's (x = 1.6) at these window pixels.
constexpr int BALL_X = 234, BOX_X = 406, CENTRE_Y = 250;

// The average of the 5 x 5 pixels around (x, y).
Rgb around(const FrameC& f, int x, int y) {
  int r = 0, g = 0, b = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const Rgb& p = f.at(x + dx, y + dy);
      r += p.r, g += p.g, b += p.b;
    }
  return {r / 25, g / 25, b / 25};
}

bool near(const Rgb& p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
         std::abs(p.b - b) <= tolerance;
}

class ShaderSectionShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<FrameC>(composition_shot::shoot(DEMO_DOCUMENT, PLUGINS, {FIRST, SECOND}));
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(frames_->size(), 2u) << "the default document did not play";
    for (const FrameC& f : *frames_) ASSERT_EQ(f.width * f.height, 640 * 480);
  }
  static std::vector<FrameC>* frames_;
};
std::vector<FrameC>* ShaderSectionShots::frames_ = nullptr;

// Facing the camera the ball's normal lies in its own xz plane (it turns about y), so the
// green is the tint's half and red and blue, undone by the tint, give a unit normal.
TEST_F(ShaderSectionShots, TheBallIsColouredByItsNormalTimesTheTint) {
  const float* tint = shader_scene::BALL_TINT;
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    const Rgb p = around(f, BALL_X, CENTRE_Y);
    EXPECT_NEAR(p.g, 0.5 * 255 * tint[1], 8) << p.r << "," << p.g << "," << p.b;
    const double nx = 2.0 * p.r / (255 * tint[0]) - 1.0;
    const double nz = 2.0 * p.b / (255 * tint[2]) - 1.0;
    EXPECT_NEAR(nx * nx + nz * nz, 1.0, 0.15) << p.r << "," << p.g << "," << p.b;
  }
}

TEST_F(ShaderSectionShots, TheBallsColourTurnsWithIt) {
  const Rgb a = around((*frames_)[0], BALL_X, CENTRE_Y);
  const Rgb b = around((*frames_)[1], BALL_X, CENTRE_Y);
  EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.b - b.b), 60)
      << a.r << "," << a.b << " then " << b.r << "," << b.b;
}

// The base pass's colour with the second pass's added onto it; the same at both times, while
// the box turns.
TEST_F(ShaderSectionShots, TheBoxShowsTheSumOfItsEffectsTwoPasses) {
  const float* base = shader_scene::BOX_BASE;
  const float* added = shader_scene::BOX_ADDED;
  const int r = int(std::lround(255 * (base[0] + added[0])));
  const int g = int(std::lround(255 * (base[1] + added[1])));
  const int b = int(std::lround(255 * (base[2] + added[2])));
  for (const FrameC& f : *frames_) {
    SCOPED_TRACE(f.seconds);
    for (int dy : {-12, 0, 12}) {
      const Rgb p = around(f, BOX_X, CENTRE_Y + dy);
      EXPECT_TRUE(near(p, r, g, b, 4)) << p.r << "," << p.g << "," << p.b;
    }
    // Between the two objects the plasma shows, in neither object's colour.
    const Rgb gap = around(f, 320, CENTRE_Y);
    EXPECT_FALSE(near(gap, r, g, b, 12));
  }
}

// The tool's document: the shader scene in a player box like the composition's, over no
// background, with the effect file `effect_file` holding `effect` imported before the scene,
// after it, or not at all.
enum class EffectFile { BEFORE_SCENE, AFTER_SCENE, NONE };

constexpr char PROBE_EFFECT[] = R"(float4x4 m : WorldViewProjection;
float4 one = {0.1, 0.2, 0.6, 1};
float4 two = {0.3, 0.2, 0.1, 1};
technique T {
  pass A {
    VertexProgram = asm { !!ARBvp1.0
      PARAM m[4] = { program.local[0..3] };
      DP4 result.position.x, m[0], vertex.position;
      DP4 result.position.y, m[1], vertex.position;
      DP4 result.position.z, m[2], vertex.position;
      DP4 result.position.w, m[3], vertex.position;
      END };
    VertexProgramLocalParameter[0] = m;
    FragmentProgram = asm { !!ARBfp1.0
      MOV result.color, program.local[0];
      END };
    FragmentProgramLocalParameter[0] = one;
  }
  pass B {
    BlendEnable = true;
    BlendFunc = int2(One, One);
    VertexProgram = asm { !!ARBvp1.0
      PARAM m[4] = { program.local[0..3] };
      DP4 result.position.x, m[0], vertex.position;
      DP4 result.position.y, m[1], vertex.position;
      DP4 result.position.z, m[2], vertex.position;
      DP4 result.position.w, m[3], vertex.position;
      END };
    VertexProgramLocalParameter[0] = m;
    FragmentProgram = asm { !!ARBfp1.0
      MOV result.color, program.local[2];
      END };
    FragmentProgramLocalParameter[2] = two;
  }
}
)";

bool write_probe(const std::string& path, EffectFile order) {
  constexpr char NAME[] = "probe.cgfx";
  CompositionC c(10.0);
  c.bind_library(PLASMA_PATH);
  const std::string text = PROBE_EFFECT;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  if (order == EffectFile::BEFORE_SCENE && !c.add_image(EffectImportC::UID, NAME, bytes)) return false;
  FileHandleC* scene = c.add_scene("probe.hox", shader_scene::build(NAME));
  if (order == EffectFile::AFTER_SCENE && !c.add_image(EffectImportC::UID, NAME, bytes)) return false;
  LayerEffectC* player = c.add_scene_player(c.add_layer("Probe"), scene, 0, 10);
  if (!player) return false;
  c.set(player, HoxPlayerEffectC::TRANSFORM_GROUP, HoxTransformGroupC::POSITION, Vec2C(320, 250));
  c.set(player, HoxPlayerEffectC::TRANSFORM_GROUP, HoxTransformGroupC::SCALE, Vec2C(1, 1));
  c.set(player, HoxPlayerEffectC::ATTRIBUTES_GROUP, HoxAttributesGroupC::SIZE, Vec2C(400, 300));
  return c.write(path, get_opengl_device_desc()) && c.ok();
}

// Whichever comes first, the tool binds the state to the file before it saves, the document
// carries the file's index, and the player binds the state when it loads; without the file the
// box draws plainly. The ball's programs draw either way.
TEST(ShaderDocument, TheEffectStateNamingTheDocumentsEffectFileDrawsThroughItsPasses) {
  const std::string path = ::testing::TempDir() + "shader_probe.dmo";
  const Rgb sum = {102, 102, 179};
  for (EffectFile order : {EffectFile::BEFORE_SCENE, EffectFile::AFTER_SCENE, EffectFile::NONE}) {
    SCOPED_TRACE(int(order));
    ASSERT_TRUE(write_probe(path, order));
    const std::vector<FrameC> frames = composition_shot::shoot(path.c_str(), PLUGINS, {1.0});
    ASSERT_EQ(frames.size(), 1u);
    const Rgb box = around(frames[0], BOX_X, CENTRE_Y);
    EXPECT_EQ(near(box, sum.r, sum.g, sum.b, 4), order != EffectFile::NONE)
        << box.r << "," << box.g << "," << box.b;
    // Something of the box draws without the effect too, and the ball shows its tint's green.
    EXPECT_GT(box.r + box.g + box.b, 60);
    EXPECT_NEAR(around(frames[0], BALL_X, CENTRE_Y).g, 0.5 * 255 * shader_scene::BALL_TINT[1], 8);
  }
  std::remove(path.c_str());
}

}  // namespace
