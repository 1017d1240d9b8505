// The metaballs, spikes, curves and texture transformer drawn into the window under
// orthographic projections: the pixels are checked against what the fields and the
// geometry say must be seen.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/effects/EffectTCBCurveField.hpp"
#include "engine/effects/EffectTCBCurveMorph.hpp"
#include "engine/effects/EffectTexTransformer.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "tests/engine/effects/MeshSamples.hpp"
#include "tests/support/engine/RendererGLFixture.hpp"

namespace {

using testgl::Rgba;

const Rgba BLACK{0, 0, 0, 255}, WHITE{255, 255, 255, 255};
constexpr int W = 64;  // the fixture's window, square

class ProceduralGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
  }
  void TearDown() override {
    glMatrixMode(GL_MODELVIEW);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    RendererGLTest::TearDown();
  }
  // x and y in [-h, h] fill the window; the model-view turns the scene as asked.
  static void Ortho(float h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-h, h, -h, h, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The window pixel whose centre shows model point (x, y) under Ortho(h).
  static int Px(float v, float h) { return static_cast<int>(std::floor((v + h) / (2 * h) * kWidth)); }
  // The model coordinate at the centre of pixel p under Ortho(h).
  static float At(int p, float h) { return (static_cast<float>(p) + 0.5f) / kWidth * 2 * h - h; }
};

// ---- metaballs ----

// The greatest field along the view ray through (x, y).
float RayField(const EffectMetaballs& m, float x, float y) {
  float best = 0;
  for (int s = 0; s <= 400; ++s) {
    const float z = -50.0f + 0.25f * static_cast<float>(s);
    float value = 0;
    for (const auto& b : m.balls) {
      if (b.enabled != 1) continue;
      const float dx = x - b.centre[0], dy = y - b.centre[1], dz = z - b.centre[2];
      value += b.radius * b.radius / (dx * dx + dy * dy + dz * dz);
    }
    best = std::max(best, value);
  }
  return best;
}

TEST_F(ProceduralGLTest, MetaballSilhouettesFollowTheField) {
  for (int balls = 1; balls <= 2; ++balls) {
    SCOPED_TRACE(balls);
    EffectMetaballs m;
    m.balls[0] = {1, 15, {0, 0}, {-8, 4, 0}};
    if (balls == 2) m.balls[4] = {1, 12, {0, 0}, {14, -10, 6}};
    m.Update(0);
    Ortho(50);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(m.Draw());
    const std::vector<Rgba> image = read_pixels(0, 0, kWidth, kHeight);
    const float cell = 100.0f / 64;
    int inside = 0;
    for (int py = 1; py < kHeight - 1; ++py)
      for (int px = 1; px < kWidth - 1; ++px) {
        const float x = At(px, 50), y = At(py, 50);
        // Judged only where the whole neighbourhood of a grid cell agrees.
        bool allIn = true, allOut = true;
        for (float dx : {-cell, 0.0f, cell})
          for (float dy : {-cell, 0.0f, cell}) {
            const bool in = RayField(m, x + dx, y + dy) >= m.threshold;
            allIn = allIn && in;
            allOut = allOut && !in;
          }
        const Rgba p = image[static_cast<size_t>(py * kWidth + px)];
        if (allIn) {
          ++inside;
          ASSERT_TRUE(testgl::near(p, WHITE, 2)) << px << "," << py;
        } else if (allOut) {
          ASSERT_TRUE(testgl::near(p, BLACK, 2)) << px << "," << py;
        }
      }
    EXPECT_GT(inside, balls == 1 ? 180 : 300);
  }
}

TEST_F(ProceduralGLTest, MetaballsAreLitFromTheirNormals) {
  EffectMetaballs m;
  m.balls[0] = {1, 30, {0, 0}, {0, 0, 0}};
  m.Update(0);
  Ortho(50);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHT0);
  const float direction[] = {0, 0, 1, 0}, white[] = {1, 1, 1, 1}, none[] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glEnable(GL_CULL_FACE);  // the front faces face outwards
  ASSERT_TRUE(m.Draw());
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  const Rgba centre = pixel(kWidth / 2, kHeight / 2);
  EXPECT_GE(centre.r, 250);
  // At 0.93 of the radius the surface faces the light at some 0.37.
  const Rgba rim = pixel(Px(28, 50), kHeight / 2);
  EXPECT_GT(rim.r, 30);
  EXPECT_LT(rim.r, 170);
}

TEST_F(ProceduralGLTest, MetaballGridPointsShowWhenAsked) {
  EffectMetaballs m;
  m.balls[0] = {1, 5, {0, 0}, {0, 0, 0}};
  m.Update(0);
  Ortho(50);
  glPointSize(3);
  ASSERT_TRUE(m.Draw());
  // The grid point (-25, -25) lies far from the ball.
  const int p = Px(-25, 50);
  EXPECT_TRUE(testgl::near(pixel(p, p), BLACK, 2));
  glClear(GL_COLOR_BUFFER_BIT);
  m.showPoints = 1;
  ASSERT_TRUE(m.Draw());
  EXPECT_TRUE(testgl::near(pixel(p, p), WHITE, 2));
  glPointSize(1);
}

// ---- spikes ----

// A 2 x 2 texture: red at (s, t) < 0.5, green s > 0.5, blue t > 0.5, white both.
GLuint FourColourTexture() {
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  return name;
}

const Rgba RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255};

SmartPointer<TriMesh> UpNormalVertex() {
  auto* v = new SmartVector3fDataContainer(1);
  auto* n = new SmartVector3fDataContainer(1);
  n->GetElements()[0] = Vector3(0, 1, 0);
  return SmartPointer<TriMesh>(new TriMesh(1, v, n, nullptr, nullptr, 0, nullptr));
}

// Whether the window shows white exactly inside the rectangle |x| < hx, |y| < hy (model
// units under Ortho(1)), judged away from its border.
void ExpectRectangle(const std::vector<Rgba>& image, float hx, float hy, const char* what) {
  const float margin = 2.5f / W * 2;
  for (int py = 0; py < W; ++py)
    for (int px = 0; px < W; ++px) {
      const float x = std::fabs((px + 0.5f) / W * 2 - 1), y = std::fabs((py + 0.5f) / W * 2 - 1);
      const Rgba p = image[static_cast<size_t>(py * W + px)];
      if (x < hx - margin && y < hy - margin) {
        ASSERT_TRUE(testgl::near(p, WHITE, 2)) << what << " " << px << "," << py;
      } else if (x > hx + margin || y > hy + margin) {
        ASSERT_TRUE(testgl::near(p, BLACK, 2)) << what << " " << px << "," << py;
      }
    }
}

TEST_F(ProceduralGLTest, SpikeQuadsStandAlongTheNormalFrame) {
  SmartPointer<TriMesh> mesh = UpNormalVertex();
  auto* spikes = new EffectSpikes;
  spikes->a = {1.0f, 0.5f, 0, 0};
  spikes->b = {0.6f, 1.2f, 0, 0};
  spikes->c = {1.4f, 0.8f, 0, 0};
  mesh->AppendEffectState(spikes);
  Ortho(1);
  // From +y: quad A, along x and z; B and C are edge-on.
  glRotatef(90, 1, 0, 0);
  ASSERT_TRUE(spikes->Draw());
  ExpectRectangle(read_pixels(0, 0, kWidth, kHeight), 0.5f, 0.25f, "A from +y");
  // From +z: quad C upright, C size x along x and C size y along y.
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  ASSERT_TRUE(spikes->Draw());
  ExpectRectangle(read_pixels(0, 0, kWidth, kHeight), 0.7f, 0.4f, "C from +z");
  // From +x: quad B, B size x along y and B size y along z (across the window).
  glClear(GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glRotatef(-90, 0, 1, 0);
  ASSERT_TRUE(spikes->Draw());
  ExpectRectangle(read_pixels(0, 0, kWidth, kHeight), 0.6f, 0.3f, "B from +x");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProceduralGLTest, SpikeQuadAIsTexturedByItsFlipsAndFacesAwayFromItsNormal) {
  SmartPointer<TriMesh> mesh = UpNormalVertex();
  auto* spikes = new EffectSpikes;
  spikes->a = {1.6f, 1.6f, 0, 0};
  mesh->AppendEffectState(spikes);
  const GLuint texture = FourColourTexture();
  glEnable(GL_TEXTURE_2D);
  Ortho(1);
  glRotatef(90, 1, 0, 0);
  // Seen from +y, model x runs right and model z down the window; s follows T = +x, t S = +z.
  const int left = kWidth / 4, right = 3 * kWidth / 4, top = 3 * kHeight / 4, bottom = kHeight / 4;
  const struct {
    uint8_t flipX, flipY;
    Rgba topLeft, bottomRight;
  } rows[] = {{0, 0, RED, WHITE}, {1, 1, WHITE, RED}, {1, 0, GREEN, BLUE}};
  for (const auto& row : rows) {
    spikes->a.flipX = row.flipX;
    spikes->a.flipY = row.flipY;
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(spikes->Draw());
    EXPECT_TRUE(testgl::near(pixel(left, top), row.topLeft, 2)) << int(row.flipX) << int(row.flipY);
    EXPECT_TRUE(testgl::near(pixel(right, bottom), row.bottomRight, 2)) << int(row.flipX) << int(row.flipY);
  }
  // Its corners wind clockwise seen from the side its normal points to: the default
  // back-face culling removes it.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(spikes->Draw());
  EXPECT_TRUE(testgl::near(pixel(left, top), BLACK, 2));
  EXPECT_TRUE(testgl::near(pixel(right, bottom), BLACK, 2));
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &texture);
}

// ---- curves ----

TEST_F(ProceduralGLTest, ACurveRunsThroughItsKeysAndFadesAlongItsSamples) {
  SmartPointer<Node> owner(new Node);
  auto* field = new EffectTCBCurveField;
  owner->AppendEffectState(field);
  TCBCurveSet& set = field->GetCurves();
  set.curves = 1;
  set.seed = 7;
  set.samples = 65;
  set.lineWidth = 3;
  Ortho(60);
  ASSERT_TRUE(field->Draw());
  ASSERT_EQ(set.GetCurveCount(), 1);
  const Vector3* keys = set.GetCurve(0)->GetPoints();
  // The lit pixels around a point: the highest and the lowest alpha among them.
  struct Lit {
    int count = 0, maxAlpha = 0, minAlpha = 255;
  };
  auto around = [&](const Vector3& p) {
    const int cx = Px(p.x, 60), cy = Px(p.y, 60);
    Lit lit;
    for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, kHeight - 1); ++y)
      for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, kWidth - 1); ++x) {
        const Rgba q = pixel(x, y);
        if (q.r < 250) continue;
        ++lit.count;
        lit.maxAlpha = std::max(lit.maxAlpha, int{q.a});
        lit.minAlpha = std::min(lit.minAlpha, int{q.a});
      }
    return lit;
  };
  for (int j = 0; j <= 8; ++j) EXPECT_GT(around(keys[j]).count, 0) << "key " << j;
  // The colour material passes the alpha ramp into the frame buffer.
  EXPECT_GE(around(set.GetSamples(0)[0]).maxAlpha, 250);
  EXPECT_LE(around(set.GetSamples(0)[64]).minAlpha, 40);
  // With a material on the owner the curves take its diffuse colour, and keep it after the
  // material is gone.
  auto* material = new MaterialState;
  material->diffuse = ColorRGB(0, 1, 0);
  owner->PutRenderState(material);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(field->Draw());
  owner->TakeRenderStateOfType(RenderState::MATERIAL);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(field->Draw());
  int green = 0, red = 0;
  for (const Rgba& p : read_pixels(0, 0, kWidth, kHeight)) {
    if (p.g > 200) ++green;
    if (p.r > 0) ++red;
  }
  EXPECT_GT(green, 20);
  EXPECT_EQ(red, 0);
  // The attribute pop restored the line width and the colour material switch.
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

TEST_F(ProceduralGLTest, TheMorphDrawsOneStripBetweenTwoCurves) {
  SmartPointer<Node> owner(new Node);
  auto* morph = new EffectTCBCurveMorph;
  owner->AppendEffectState(morph);
  TCBCurveSet& set = morph->GetCurves();
  set.curves = 3;
  set.seed = 11;
  set.samples = 9;
  set.lineWidth = 3;
  morph->morph = 1.5f;  // half way from curve 1 to curve 2
  Ortho(60);
  ASSERT_TRUE(morph->Draw());
  ASSERT_EQ(set.GetCurveCount(), 3);
  // Lit anywhere in the 3 x 3 pixels around the point (a wide line's ends are not capped).
  auto litNear = [&](const Vector3& p) {
    const int cx = Px(p.x, 60), cy = Px(p.y, 60);
    for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, kHeight - 1); ++y)
      for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, kWidth - 1); ++x)
        if (pixel(x, y).r > 0) return true;
    return false;
  };
  int lit = 0, offCurve = 0;
  for (int k = 0; k < 9; ++k) {
    const Vector3 mid = (set.GetSamples(1)[k] + set.GetSamples(2)[k]) * 0.5f;
    if (litNear(mid)) ++lit;
    // Curve 0's own samples, where far from the blend, stay dark.
    const Vector3 other = set.GetSamples(0)[k];
    if ((other - mid).Length() > 8 && !litNear(other)) ++offCurve;
  }
  EXPECT_EQ(lit, 9);
  EXPECT_GT(offCurve, 0);
}

// ---- texture transformer ----

class TransformerGLTest : public ProceduralGLTest {
 protected:
  void SetUp() override {
    ProceduralGLTest::SetUp();
    if (HasFatalFailure()) return;
    mesh = effects_test::MakeStripedSquare(1);
    Ortho(1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh->GetVertices()->GetArray());
    for (int unit = 0; unit < 2; ++unit) {
      glClientActiveTexture(GL_TEXTURE0 + unit);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, TEXCOORDS);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    texture = FourColourTexture();
    glEnable(GL_TEXTURE_2D);
    effect = new EffectTexTransformer;
    mesh->AppendEffectState(effect);
  }
  void TearDown() override {
    for (int unit = 1; unit >= 0; --unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glDisable(GL_TEXTURE_2D);
      glClientActiveTexture(GL_TEXTURE0 + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDeleteTextures(1, &texture);
    if (second) glDeleteTextures(1, &second);
    ProceduralGLTest::TearDown();
  }
  // Draws and returns the colours of the quadrants: bottom left, bottom right, top right,
  // top left.
  std::vector<Rgba> Quadrants() {
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(effect->Draw());
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
    const int lo = kWidth / 4, hi = 3 * kWidth / 4;
    return {pixel(lo, lo), pixel(hi, lo), pixel(hi, hi), pixel(lo, hi)};
  }
  static void Expect(const std::vector<Rgba>& got, const std::vector<Rgba>& want, const char* what) {
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(testgl::near(got[i], want[i], 2))
          << what << " quadrant " << i << ": " << int(got[i].r) << "," << int(got[i].g) << "," << int(got[i].b);
  }

  // The mesh's four corners, left to right, bottom to top.
  static constexpr float TEXCOORDS[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  SmartPointer<TriMesh> mesh;
  EffectTexTransformer* effect = nullptr;
  GLuint texture = 0, second = 0;
};

TEST_F(TransformerGLTest, TheMatrixMovesTurnsAndOrdersTheTexture) {
  // Loaded without Initialize: the draw finds the unit count itself.
  ASSERT_EQ(effect->GetUnitCount(), 0);
  Expect(Quadrants(), {RED, GREEN, WHITE, BLUE}, "identity");
  EXPECT_GE(effect->GetUnitCount(), 2);
  effect->translate[0] = 0.5f;
  Expect(Quadrants(), {GREEN, RED, BLUE, WHITE}, "s moved by half");
  effect->translate[0] = 0;
  effect->rotate[2] = 90;
  Expect(Quadrants(), {GREEN, WHITE, BLUE, RED}, "turned a quarter");
  effect->translate[0] = 0.5f;
  effect->order = 0;  // T R S: turned, then moved
  Expect(Quadrants(), {RED, BLUE, WHITE, GREEN}, "T R S");
  effect->order = 1;  // R T S: moved, then turned
  Expect(Quadrants(), {WHITE, GREEN, RED, BLUE}, "R T S");
  effect->order = 6;  // no order: the identity, still pushed and popped
  Expect(Quadrants(), {RED, GREEN, WHITE, BLUE}, "unknown order");
  GLint depth = 0;
  glMatrixMode(GL_TEXTURE);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TransformerGLTest, OneUnitMovesAloneAndTheSoloUnitSwitchesTheOthersOffForTheDraw) {
  // Unit 1 modulates with a texture whose left column is white and right column half grey.
  const uint8_t texels[] = {255, 255, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255, 128, 128, 128, 255};
  glActiveTexture(GL_TEXTURE1);
  glGenTextures(1, &second);
  glBindTexture(GL_TEXTURE_2D, second);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  const Rgba halfRed{128, 0, 0, 255}, halfWhite{128, 128, 128, 255};
  Expect(Quadrants(), {RED, {0, 128, 0, 255}, halfWhite, BLUE}, "both units");
  effect->unit = 2;
  effect->translate[0] = 0.5f;
  Expect(Quadrants(), {halfRed, GREEN, WHITE, {0, 0, 128, 255}}, "only unit 1 moved");
  effect->unit = 6;  // beyond the units: no matrix changes
  Expect(Quadrants(), {RED, {0, 128, 0, 255}, halfWhite, BLUE}, "unit beyond the count");
  effect->unit = 0;
  effect->translate[0] = 0;
  effect->soloUnit = 1;
  Expect(Quadrants(), {RED, GREEN, WHITE, BLUE}, "unit 1 off for the draw");
  glActiveTexture(GL_TEXTURE1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "switched on again after the draw";
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TransformerGLTest, AnOwnerThatIsNoMeshDrawsNothingAndLeavesTheStacks) {
  SmartPointer<Node> node(new Node);
  auto* loose = new EffectTexTransformer;
  node->AppendEffectState(loose);
  loose->translate[0] = 0.5f;
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(loose->Draw());
  EXPECT_TRUE(testgl::near(pixel(kWidth / 2, kHeight / 2), BLACK, 0));
  for (int unit = 0; unit < loose->GetUnitCount(); ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glMatrixMode(GL_TEXTURE);
    GLint depth = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << unit;
  }
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace
