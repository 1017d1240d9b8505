/*
 * Checks lights against values worked out by hand: where they point when aimed, how they light
 * vertices in software, how their records load and save, and which parameters and strings they
 * expose. For aiming, a light's inputs are set first and SetTargetFromMatrix then derives the
 * direction, which is compared with rotations computed independently by Rotate. The lighting terms
 * add to the colours passed in, so the expected values start from a base of 0.1. A counting
 * controller shows that lights and cameras run what is attached to them in modes 0 to 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/SpotLight.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// Rodrigues' rotation of v by `degrees` about the unit axis k, built without quaternions.
Vector3 Rotate(const Vector3& v, const Vector3& k, float degrees) {
  // The axis k must have length 1. At 90 degrees the cosine is 0 and the sine 1, so turning x
  // about z gives z × x = y, the right-handed sense the expected turns rely on.
  double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  Vector3 kxv = k.Cross(v);
  double kv = k.Dot(v);
  return {static_cast<float>(v.x * c + kxv.x * s + k.x * kv * (1 - c)),
          static_cast<float>(v.y * c + kxv.y * s + k.y * kv * (1 - c)),
          static_cast<float>(v.z * c + kxv.z * s + k.z * kv * (1 - c))};
}

// Compares by the length of the difference, so one check covers all three components and a NaN
// fails it.
void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what) {
  EXPECT_NEAR((a - b).Length(), 0.0f, 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                              << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST(Light, AimingTurnsByViewAxisAndFlipThenRolls) {
  // Light at (1, 2, 3) looking at (4, −2, 3): d = (3, −4, 0); up (0, 0, 1).
  const Vector3 d(3, -4, 0);
  // With |d| = 5, f is −d / 5, side is up × f and trueUp is f × side: a right-handed frame whose z
  // axis points away from the target.
  const Vector3 f(-0.6f, 0.8f, 0), side(-0.8f, -0.6f, 0), trueUp(0, 0, 1);
  // `turn` gives the expected direction before the roll, and `sign` the sense of the roll, which a
  // flip reverses for axes 0 to 2. Example: axis 1 without flip turns (3, −4, 0) about side by 90
  // degrees into (0, 0, 5).
  struct Row {
    int axis;
    bool flip;
    std::function<Vector3(const Vector3&)> turn;
    float sign;
  } rows[] = {
      {0, false, [&](const Vector3& v) { return Rotate(v, trueUp, -90); }, 1},
      {0, true, [&](const Vector3& v) { return Rotate(v, trueUp, 90); }, -1},
      {1, false, [&](const Vector3& v) { return Rotate(v, side, 90); }, 1},
      {1, true, [&](const Vector3& v) { return Rotate(Rotate(v, side, 90), trueUp, 180); }, -1},
      {2, false, [&](const Vector3& v) { return v; }, 1},
      {2, true, [&](const Vector3& v) { return Rotate(v, trueUp, 180); }, -1},
      {7, true, [&](const Vector3& v) { return v; }, 1},  // no defined turn: as axis 2 without flip
  };
  for (const Row& row : rows) {
    for (float roll : {0.0f, 30.0f}) {
      DirectionalLight light;
      light.SetAimType(Light::LT_TARGET);
      light.location = {1, 2, 3};
      light.viewAxis = static_cast<uint8_t>(row.axis);
      light.viewFlip = row.flip;
      light.roll = roll;
      // Must come after location, axis, flip and roll, since this call works out the direction
      // from them.
      light.SetTargetFromMatrix(Matrix4::MakeTranslation({4, -2, 3}));
      // The roll turns about f. For axis 2 the turned vector lies along f, so 30 degrees of roll
      // leaves it unchanged.
      Vector3 expected = Rotate(row.turn(d), f, row.sign * roll);
      std::string what = "axis " + std::to_string(row.axis) + (row.flip ? " flip" : "") + " roll " +
                         std::to_string(static_cast<int>(roll));
      ExpectNear(light.direction, expected, what);

      SpotLight spot;  // the spot light aims the same way
      spot.SetAimType(Light::LT_TARGET);
      spot.location = {1, 2, 3};
      spot.viewAxis = light.viewAxis;
      spot.viewFlip = row.flip;
      spot.roll = roll;
      spot.SetTargetFromMatrix(Matrix4::MakeTranslation({4, -2, 3}));
      ExpectNear(spot.direction, expected, "spot " + what);
    }
  }
}

TEST(Light, TargetAndFreePlacement) {
  // Axis 2 without flip points straight at the target, unnormalised.
  DirectionalLight light;
  light.SetAimType(Light::LT_TARGET);
  light.SetFrameFromMatrix(Matrix4::MakeTranslation({0, 0, 1}));
  light.roll = 30;
  light.SetTargetFromMatrix(Matrix4::MakeTranslation({0, 5, 1}));
  // The target minus the location is (0, 5, 1) − (0, 0, 1) = (0, 5, 0), kept at full length; a
  // roll about that same line has no effect.
  ExpectNear(light.direction, {0, 5, 0}, "aimed");
  light.UpdateTargetDistance();
  EXPECT_FLOAT_EQ(light.GetTargetDistance(), 5);

  // A FREE light stores the target location and keeps its direction.
  DirectionalLight free;
  free.SetTargetFromMatrix(Matrix4::MakeTranslation({9, 9, 9}));
  EXPECT_EQ(free.GetTargetLocation(), Vector3(9, 9, 9));
  EXPECT_EQ(free.direction, Vector3(0, 0, 1));

  SpotLight spot;
  spot.SetFrameFromMatrix(Matrix4::Identity());
  EXPECT_EQ(spot.location, Vector3(0, 0, 0));
  EXPECT_EQ(spot.direction, Vector3(0, 0, -1));

  // A target at the light's own location gives a zero direction, not NaN.
  SpotLight onTop;
  onTop.SetAimType(Light::LT_TARGET);
  onTop.SetTargetFromMatrix(Matrix4::Identity());
  EXPECT_EQ(onTop.direction, Vector3(0, 0, 0));

  PointLight point;
  point.SetFrameFromMatrix(Matrix4::MakeTranslation({1, 2, 3}));
  EXPECT_EQ(point.location, Vector3(1, 2, 3));
  // The target distance of a point light stays 0 even with the light away from the origin.
  point.UpdateTargetDistance();
  EXPECT_EQ(point.GetTargetDistance(), 0);
}

void ExpectColor(const ColorRGB& c, const ColorRGB& e, const char* what) {
  EXPECT_NEAR(c.r, e.r, 1e-5f) << what;
  EXPECT_NEAR(c.g, e.g, 1e-5f) << what;
  EXPECT_NEAR(c.b, e.b, 1e-5f) << what;
}

TEST(Light, SoftwareTermsAgainstHandValues) {
  const Vector3 vertices[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const uint8_t flags[] = {1, 1, 0};
  const ColorRGB base(0.1f, 0.1f, 0.1f);

  // Point light at (0, 0, 10), model scaled by 2: P = (0, 0, 5), so w / |P − V| = 1 for a
  // normal facing the light and nothing for one facing away.
  PointLight point;
  point.location = {0, 0, 10};
  point.intensity = 0.5f;
  point.diffuse = {1, 0.5f, 0.25f};
  point.specular = {1, 1, 1};
  const Vector3 up[] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}};
  ColorRGB colors[3] = {base, base, base};
  point.AddDiffuse(Matrix3::Identity(), {0, 0, 0}, 2, vertices, up, 3, flags, colors);
  // Base 0.1 plus intensity 0.5 × diffuse (1, 0.5, 0.25) × 1.
  ExpectColor(colors[0], {0.6f, 0.35f, 0.225f}, "point diffuse");
  ExpectColor(colors[1], base, "point diffuse, normal away");
  ExpectColor(colors[2], base, "point diffuse, flag 0");
  // Specular: L = (0, 0, 4), Rv = (0, 0, 4), E = (0, 3, 4): 16 / (5·4) = 0.8.
  ColorRGB spec[3] = {base, base, base};
  // The eye is given in model space, so E is (0, 3, 5) − (0, 0, 1). The result is 0.1 + 0.5 × 0.8
  // = 0.5.
  point.AddSpecular(Matrix3::Identity(), {0, 0, 0}, 2, vertices, up, 3, flags, {0, 3, 5}, spec);
  ExpectColor(spec[0], {0.5f, 0.5f, 0.5f}, "point specular");

  // Directional light along world (0, −1, 0), model turned 90° about z: in model space the
  // light runs along (−1, 0, 0), so only a normal along +x is lit.
  DirectionalLight directional;
  directional.direction = {0, -1, 0};
  directional.intensity = 2;
  directional.diffuse = {0.25f, 0.25f, 0.25f};
  directional.specular = {0.5f, 0.5f, 0.5f};
  // The light is taken back into model space by the inverse, which for a rotation is the
  // transpose: (0, −1, 0) becomes (−1, 0, 0).
  Matrix3 turn(0, -1, 0, 1, 0, 0, 0, 0, 1);
  const Vector3 sideways[] = {{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}};
  const Vector3 origin[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  ColorRGB lit[3] = {base, base, base};
  // The translation of 5 and the scale of 3 must not show in the result: 0.1 + 2 × 0.25 × 1 = 0.6.
  directional.AddDiffuse(turn, {5, 5, 5}, 3, origin, sideways, 3, flags, lit);
  ExpectColor(lit[0], {0.6f, 0.6f, 0.6f}, "directional diffuse");
  ExpectColor(lit[1], base, "directional diffuse, normal away");
  // Specular: Rv = (1, 0, 0), E = (3, 4, 0): c² / |E|² = 9 / 25.
  ColorRGB shine[3] = {base, base, base};
  directional.AddSpecular(turn, {5, 5, 5}, 3, origin, sideways, 3, flags, {3, 4, 0}, shine);
  // Intensity 2 × specular 0.5 is 1, so 9 / 25 = 0.36 is added as it is.
  ExpectColor(shine[0], {0.1f + 0.36f, 0.1f + 0.36f, 0.1f + 0.36f}, "directional specular");
  ExpectColor(shine[2], base, "directional specular, flag 0");
}

// Takes the builder by value, so the caller's `start` stays untouched and can begin a second
// record. Appends 36 + 16 + 3 + 4 + 4 = 63 bytes: three colours, the attenuation with the
// intensity, three flag bytes, the aim type and the target distance.
ByteBuilder LightPart(ByteBuilder b, uint8_t onByte) {
  b.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f).F32(0.6f).F32(0.7f).F32(0.8f).F32(0.9f);
  b.F32(1).F32(0.5f).F32(0.25f).F32(3);  // attenuation, intensity
  b.U8(0).U8(onByte).U8(1).I32(1).F32(12);
  return b;
}

TEST(Light, StreamRecordsOfEveryKind) {
  struct Kind {
    const char* name;
    // Bytes after the object part: the common 63, plus 12 for the point light, 15 for the
    // directional light and 35 for the spot light.
    int size;
    std::function<void(ByteBuilder&)> extra;
  } kinds[] = {
      {"QelAmbientLight", 63, [](ByteBuilder&) {}},
      {"QelPointLight", 75, [](ByteBuilder& b) { b.F32(1).F32(2).F32(3); }},
      {"QelDirectionalLight", 78, [](ByteBuilder& b) { b.F32(0).F32(1).F32(0).U8(1).U8(1).U8(0); }},
      {"QelSpotLight", 98,
       [](ByteBuilder& b) { b.F32(1).F32(2).F32(3).F32(0).F32(-1).F32(0).F32(45).F32(2).U8(0).U8(0).U8(1); }},
  };
  for (const Kind& k : kinds) {
    for (uint8_t onByte : {uint8_t{7}, uint8_t{1}}) {
      ByteBuilder start;
      start.TopLevel().Record(k.name, 1, "lamp");
      ByteBuilder b = LightPart(start, onByte);
      k.extra(b);
      // Both passes would use the same seed name, so just the one with the unusual flag byte is
      // offered.
      if (onByte == 7) OfferStreamSeed(std::string("light_") + k.name, b.bytes);
      Stream s;
      ASSERT_TRUE(s.Load(0, b.size(), b.data())) << k.name;
      auto* light = static_cast<Light*>(s.GetObjectAt(0)->CastTo(Light::TYPE));
      ASSERT_NE(light, nullptr) << k.name;
      EXPECT_TRUE(light->on) << k.name;
      EXPECT_FALSE(light->attenuate);
      EXPECT_EQ(light->GetAimType(), Light::LT_TARGET);
      EXPECT_EQ(light->GetTargetDistance(), 12.0f);
      EXPECT_EQ(light->intensity, 3.0f);
      // The object part is 21 bytes plus the class name and the four letters of "lamp".
      EXPECT_EQ(light->GetDiskUsed(), 21 + static_cast<int>(std::strlen(k.name)) + 4 + k.size) << k.name;
      std::vector<uint8_t> saved;
      ASSERT_TRUE(s.SaveToMemory(saved));
      ByteBuilder expected = LightPart(start, 1);  // any non-zero flag saves as 1
      k.extra(expected);
      EXPECT_EQ(saved, expected.bytes) << k.name;
      ExpectExactImage(s);
    }
  }
}

TEST(Light, TypedParametersOfEveryKind) {
  SpotLight spot;
  DirectionalLight directional;
  // GetParamAs gives a pointer when the light has the id and the requested type matches the field,
  // and null otherwise.
  for (int32_t id : {1124, 1125, 1126}) EXPECT_NE(spot.GetParamAs<ColorRGB>(id), nullptr) << id;
  for (int32_t id : {1127, 1128, 1129, 1130, 1774, 1775, 1776}) EXPECT_NE(spot.GetParamAs<float>(id), nullptr) << id;
  for (int32_t id : {1131, 1132, 1133}) {
    EXPECT_NE(spot.GetParamAs<bool>(id), nullptr) << id;
    EXPECT_EQ(spot.GetParamAs<Vector3>(id), nullptr) << id;  // a 12-byte writer gets no flag
  }
  EXPECT_EQ(spot.GetParamAs<Quaternion>(1124), nullptr);
  ASSERT_NE(directional.GetParamAs<float>(DirectionalLight::PARAM_ROLL), nullptr);
  EXPECT_EQ(directional.GetParamAs<float>(SpotLight::PARAM_ANGLE), nullptr);
  *spot.GetParamAs<float>(SpotLight::PARAM_ANGLE) = 30;
  // The returned pointer leads to the field itself, so the write shows up here.
  EXPECT_EQ(spot.angle, 30);
}

// Counts its updates; not registered, so it stays out of streams.
class CountingController : public Controller {
 public:
  bool Update(float time) override {
    ++updates;
    lastTime = time;
    return true;
  }
  int updates = 0;
  // Starts at a value the test does not pass, so a missed update cannot be taken for one at 2.5.
  float lastTime = -1;
};

TEST(Light, CamerasAndLightsRunEveryControllerWhateverItsMode) {
  SmartPointer<SpotLight> light(new SpotLight);
  SmartPointer<Camera> camera(new Camera);
  CountingController* controllers[6];
  for (int i = 0; i < 6; ++i) {
    controllers[i] = new CountingController;
    controllers[i]->SetMode(i % 3);
    // The first three go to the light and the other three to the camera, so each owner gets modes
    // 0, 1 and 2. The cast gives both branches of the conditional the common type Object*.
    ASSERT_TRUE((i < 3 ? static_cast<Object*>(light.Get()) : camera.Get())->AttachController(controllers[i]));
  }
  light->UpdateControllers(2.5f);
  camera->Update(2.5f);
  for (CountingController* c : controllers) {
    EXPECT_EQ(c->updates, 1) << "mode " << c->GetMode();
    EXPECT_EQ(c->lastTime, 2.5f);
  }
}

TEST(Light, StringTrees) {
  SpotLight spot;
  spot.SetName("s");
  auto tree = spot.GetStringTree(true);
  // Each level lists its own fields after the class and object name and holds its base class as
  // child 0, so the walk below goes from the spot light through the point light to the common
  // light part.
  ASSERT_EQ(tree->GetStringCount(), 4);
  EXPECT_STREQ(tree->GetString(0), "QelSpotLight <s>");
  EXPECT_STREQ(tree->GetString(2), "angle = 90.000000");
  ASSERT_EQ(tree->GetChildCount(), 1);
  auto point = tree->GetChild(0)->Expand();
  ASSERT_NE(point, nullptr);
  EXPECT_STREQ(point->GetString(0), "QelPointLight <s>");
  auto base = point->GetChild(0)->Expand();
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->GetStringCount(), 10);
  EXPECT_STREQ(base->GetString(1), "type = FREE");
  EXPECT_STREQ(base->GetString(2), "light on = true");
  EXPECT_STREQ(base->GetString(7), "attenuation = constant: 1.000000, linear: 0.000000, quadratic: 0.000000");
  EXPECT_STREQ(base->GetString(9), "specular after texture = true");

  DirectionalLight directional;
  directional.SetAimType(Light::LT_TARGET);
  tree = directional.GetStringTree(true);
  ASSERT_EQ(tree->GetStringCount(), 5);
  EXPECT_STREQ(tree->GetString(2), "view axis = 2");
  EXPECT_STREQ(tree->GetString(4), "inherit target's up vector= false");
  AmbientLight ambient;
  tree = ambient.GetStringTree(true);
  // An ambient light adds no fields of its own: one string for the name line, one child for the
  // common part.
  EXPECT_EQ(tree->GetStringCount(), 1);
  EXPECT_EQ(tree->GetChildCount(), 1);
}

}  // namespace
