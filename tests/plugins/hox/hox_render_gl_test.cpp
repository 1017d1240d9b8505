// The HOX player effect's frame on a real context: what it leaves in OpenGL, what the draw
// record holds, and how the scene's clock and the camera's view are set up. The scene's root
// is a probe node that notes the record, the depth range and the renderer when it is drawn.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "gldevice/opengl_device.hpp"
#include "platform/gl.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "plugins/image/ext_image_effect.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tests/plugins/hox/hox_samples.hpp"
#include "tests/support/gl_fixture.hpp"

namespace {

using T = HoxTransformGroupC;
using A = HoxAttributesGroupC;
using hox_test::SeenC;
using hox_test::seen;
using Mat = std::vector<double>;  // 4 × 4, column by column as OpenGL keeps it

Mat identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Element (row r, column c) sits at c * 4 + r. As with glMultMatrix, the right-hand matrix acts on
// a point first, so a chain of calls reads in the order in which OpenGL would be given them.
Mat mul(const Mat& a, const Mat& b) {
  Mat out(16, 0.0);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
  return out;
}

// As glRotated: `degrees` about the axis (normalised).
Mat rotation(double degrees, double x, double y, double z) {
  // The axis must not be the zero vector, since the length divides it.
  const double len = std::sqrt(x * x + y * y + z * z);
  x /= len, y /= len, z /= len;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
  // Each line here is a column of the matrix. For 90 degrees about y, c is 0 and s and t are 1, so
  // the first column becomes 0, 0, -1: the x axis turns to -z.
  return {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
          t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
          t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
          0,                 0,                 0,                 1};
}

Mat translation(double x, double y, double z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

Mat read_matrix(GLenum which) {
  GLfloat m[16];
  glGetFloatv(which, m);
  return Mat(m, m + 16);
}

// The tolerance allows for OpenGL handing back floats while the expected values are computed in
// double. The ASSERT leaves only this helper; the calling test goes on.
void expect_near(const Mat& got, const Mat& want, double tolerance = 1e-4) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

// Copies the 16 values in the order they stand, so a matrix kept row by row still has to go
// through transposed() before mul() can use it.
Mat from_floats(const float* m) { return Mat(m, m + 16); }

Mat transposed(const Mat& m) {
  Mat out(16);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c * 4 + r];
  return out;
}

// The view the effect applies for `camera`, from the vectors the camera holds.
Mat expected_view(const Camera& camera, const std::vector<Mat>& prerotations, double roll) {
  // A zero vector is passed through unchanged, which avoids a division by zero.
  auto norm = [](Vector3 v) {
    const float l = v.Length();
    return l > 0 ? Vector3(v.x / l, v.y / l, v.z / l) : v;
  };
  // OpenGL looks down -z, so the reversed viewing direction becomes the eye's z axis.
  const Vector3 d = norm(-camera.GetDirection());
  const Vector3 u = norm(camera.GetUp());
  const Vector3 s = norm(u.Cross(d));
  // Up is derived again from the other two axes, which keeps the three perpendicular even when the
  // camera's own up vector leans towards its direction.
  const Vector3 up = norm(d.Cross(s));
  Mat view = identity();
  // Multiplied in first, so these act on a point last: it is moved by the camera's location,
  // rolled about d, turned into the camera's axes and only then turned by these.
  for (const Mat& r : prerotations) view = mul(view, r);
  // The axes form the rows of the rotation, which turns world coordinates into the camera's;
  // written column by column, each group of four takes one component from each axis.
  view = mul(view, {s.x, up.x, d.x, 0, s.y, up.y, d.y, 0, s.z, up.z, d.z, 0, 0, 0, 0, 1});
  view = mul(view, rotation(roll, d.x, d.y, d.z));
  const Vector3& l = camera.GetLocation();
  return mul(view, translation(-l.x, -l.y, -l.z));
}

// The layout is 64 × 64 units centred on the origin, one unit per pixel.
class HoxRenderGLTest : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before any OpenGL call is made.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::gl_init_extensions()) << plat::gl_extensions_error();
    device_ = new OpenGLDeviceC;
    devices_.add(device_);
    viewport_ = static_cast<GfxViewportC*>(device_->query_interface(CLASS_KIND_GFX_VIEWPORT));
    viewport_->set_dimension(0, 0, kWidth, kHeight);
    viewport_->set_layout(Box2C(Vec2C(-32, -32), Vec2C(32, 32)));
    viewport_->set_viewport(Box2C(Vec2C(-32, -32), Vec2C(32, 32)));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    handle_.set_importable(&importer_);
    // The importer has no root yet, so until a test sets one the effect has a scene with nothing
    // to draw.
    effect_.set_default_file(0, &handle_);
    set_vec2(A::SIZE, Vec2C(32, 16), 1);
    effect_.initialize(1, &devices_, &time_base_);
    seen().clear();
  }

  // Ids repeat between groups: 0 is Position in group 0 and Size in group 1. A wrong group would
  // therefore set another parameter without any error.
  void set_vec2(int32_t id, Vec2C value, int32_t group) {
    static_cast<Vec2ParameterC*>(effect_.get_group(group)->get_param(id))->set_value(0, &value);
  }
  void set_float(int32_t id, float value) {
    static_cast<FloatParameterC*>(effect_.get_group(0)->get_param(id))->set_value(0, &value);
  }
  void set_int(int32_t id, int32_t value) {
    auto* p = static_cast<IntParameterC*>(effect_.get_group(1)->get_param(id));
    // Equal limits of 0 do not hold the value at 0: a test stores 1 in Override State this way and
    // the draw sees it.
    p->set_min_max(0, 0);
    p->set_value(0, &value);
  }

  // A scene of the probe root and one camera node holding `camera`, 10 units up the z axis.
  Camera* UseCameraScene() {
    SmartPointer<Node> root(new hox_test::ProbeNode);
    SmartPointer<CameraNode> node(new CameraNode(new Camera));
    node->localTranslate = Vector3(1, 2, 10);
    node->GetCamera()->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    node->GetCamera()->SetFieldOfView(60.0f);
    root->AddChild(node);
    importer_.set_scene_root(root);
    effect_.set_default_file(0, &handle_);
    // The pointer is borrowed. The camera lives in its node, which the importer's scene keeps
    // after the local smart pointers are gone, so it is good only until another root is set.
    return node->GetCamera();
  }

  // Searches from the newest entry back. Entries of earlier frames stay in the list, so a result
  // can stem from an older render, and the pointer should be fetched again after each one.
  const SeenC* last(const char* when) const {
    for (auto it = seen().rbegin(); it != seen().rend(); ++it)
      if (it->when == when) return &*it;
    return nullptr;
  }

  GLint attrib_depth() const {
    // Starts at a value that no real depth has, so a query that writes nothing cannot pass for an
    // empty stack.
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    return depth;
  }

  DeviceSetC devices_;
  OpenGLDeviceC* device_ = nullptr;
  GfxViewportC* viewport_ = nullptr;
  TimeBaseC time_base_{120, 4, 2};
  HoxSceneImportC importer_;
  FileHandleC handle_;
  // Declared last and so destroyed first, while the devices, importer and handle it was given
  // still exist.
  HoxPlayerEffectC effect_;
};

TEST_F(HoxRenderGLTest, EveryEndOfTheFrameGivesBackWhatItTook) {
  const GLint depth = attrib_depth();
  // No root, no camera at the index, a camera node without camera: nothing is drawn, and
  // everything pushed is popped.
  effect_.render(512, &devices_, &time_base_);
  EXPECT_EQ(last("draw"), nullptr);
  // With a device present the time is noted even though the frame draws nothing.
  EXPECT_EQ(effect_.get_last_time(), 512);

  UseCameraScene();
  // The scene has one camera, at index 0, so 1 is just past the end. The parameter's upper limit
  // is the camera count, so a user can choose this value too.
  set_int(A::CAMERA, 1);
  effect_.render(600, &devices_, &time_base_);
  EXPECT_EQ(last("draw"), nullptr);
  // The controllers ran although no camera was found: the scene's clock is advanced before the
  // camera is looked up.
  EXPECT_NE(last("controllers"), nullptr);

  SmartPointer<Node> root(new hox_test::ProbeNode);
  root->AddChild(new CameraNode(nullptr));
  importer_.set_scene_root(root);
  set_int(A::CAMERA, 0);
  effect_.render(700, &devices_, &time_base_);
  // The list has not been cleared since SetUp, so this covers all three frames.
  EXPECT_EQ(last("draw"), nullptr);

  for (const char* what : {"after the early ends"}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(PlayerContext::Depth(), 0u);
    EXPECT_EQ(attrib_depth(), depth);
    GLfloat range[2] = {-1, -1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
    EXPECT_EQ(effect_.get_renderer()->GetCamera(), nullptr);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HoxRenderGLTest, TheDrawRecordHoldsTheFramesMatricesAndTime) {
  Camera* camera = UseCameraScene();
  // Set beforehand, so that the check of warningShown below proves the record starts afresh and
  // does not simply find the flag unset.
  PlayerContext::timingWarningShown = true;
  const GLint depth = attrib_depth();
  effect_.render(3072, &devices_, &time_base_);
  const SeenC* draw = last("draw");
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->kind, PlayerContext::Draw);
  EXPECT_EQ(draw->ticks, 3072);
  // At 2048 ticks a second, 3072 ticks are 1.5 seconds.
  EXPECT_FLOAT_EQ(draw->seconds, 1.5f);
  EXPECT_EQ(draw->device, device_);
  EXPECT_EQ(draw->deviceSet, &devices_);
  EXPECT_EQ(draw->timeBase, &time_base_);
  EXPECT_EQ(draw->sceneParams, effect_.get_scene_params());
  EXPECT_EQ(draw->fileList, nullptr);
  EXPECT_FALSE(draw->warningShown);  // a new record starts without a warning shown
  EXPECT_EQ(draw->camera, camera);
  EXPECT_FALSE(draw->stateOverride);
  // The camera's frustum fits its clip range: the whole depth range.
  EXPECT_FLOAT_EQ(draw->depthRange[0], 0.0f);
  EXPECT_FLOAT_EQ(draw->depthRange[1], 1.0f);

  // The matrices stay in effect after the frame; the record held them in both orders.
  const Mat projection_gl = read_matrix(GL_PROJECTION_MATRIX);
  const Mat view_gl = read_matrix(GL_MODELVIEW_MATRIX);
  using PC = PlayerContext;
  // The Transposed form matches OpenGL's column order as it stands, while the Plain form is row by
  // row and is compared with the transposed matrix.
  expect_near(from_floats(draw->matrices[PC::MatrixIndex(PC::Transposed, PC::Projection)]), projection_gl);
  expect_near(from_floats(draw->matrices[PC::MatrixIndex(PC::Plain, PC::Projection)]), transposed(projection_gl));
  expect_near(from_floats(draw->matrices[PC::MatrixIndex(PC::Transposed, PC::View)]), view_gl);
  expect_near(from_floats(draw->matrices[PC::MatrixIndex(PC::Plain, PC::View)]), transposed(view_gl));
  // The inverse undoes the view.
  const Mat product = mul(view_gl, transposed(from_floats(draw->matrices[PC::MatrixIndex(PC::Inverse, PC::View)])));
  // The tolerance is wider here because the product adds up the rounding errors of two float
  // matrices.
  expect_near(product, identity(), 1e-3);
  EXPECT_FLOAT_EQ(draw->eye[0], camera->GetLocation().x);
  EXPECT_FLOAT_EQ(draw->eye[2], camera->GetLocation().z);
  EXPECT_FLOAT_EQ(draw->eye[3], 1.0f);
  expect_near(view_gl, expected_view(*camera, {}, -camera->GetRoll()));

  EXPECT_EQ(attrib_depth(), depth);
  EXPECT_EQ(PlayerContext::Depth(), 0u);
  EXPECT_EQ(effect_.get_renderer()->GetCamera(), nullptr);

  // "Override State" keeps the renderer's override on for the draw.
  set_int(A::OVERRIDE_STATE, 1);
  effect_.render(3072, &devices_, &time_base_);
  ASSERT_NE(last("draw"), nullptr);
  EXPECT_TRUE(last("draw")->stateOverride);
}

TEST_F(HoxRenderGLTest, TheScenesClockIsTheLayersScaledAndShifted) {
  UseCameraScene();
  // The expected time is ticks / 2048 * scale + shift: 2048 ticks at scale 2 and shift 0.5 give
  // 2.5. With scale 0 the clock stands at the shift, so 2048 and 8192 ticks both give 1.5, and a
  // negative scale runs it backwards.
  const struct {
    int32_t ticks;
    float scale, shift, seconds;
  } cases[] = {
      {2048, 1, 0, 1}, {2048, 0, 1.5f, 1.5f}, {8192, 0, 1.5f, 1.5f}, {2048, 2, 0.5f, 2.5f}, {1024, -1, 0, -0.5f},
  };
  for (const auto& c : cases) {
    set_float(T::TIME_SCALE, c.scale);
    set_float(T::TIME_SHIFT, c.shift);
    effect_.render(c.ticks, &devices_, &time_base_);
    ASSERT_NE(last("controllers"), nullptr);
    EXPECT_FLOAT_EQ(last("controllers")->sceneTime, c.seconds) << c.ticks << " " << c.scale;
  }
}

TEST_F(HoxRenderGLTest, BoxAspectAndHitTest) {
  UseCameraScene();
  set_vec2(T::POSITION, Vec2C(4, -2), 0);
  set_vec2(T::SCALE, Vec2C(-2, 1), 0);
  effect_.render(0, &devices_, &time_base_);
  const Box2C box = effect_.get_bbox();
  // The size of 32 by 16 times the scale of -2 by 1 makes a box 64 wide and 16 high around (4,
  // -2), hence -28 to 36 and -10 to 6. The negative scale does not swap the corners.
  EXPECT_EQ(box.corner[0], Vec2C(-28, -10));
  EXPECT_EQ(box.corner[1], Vec2C(36, 6));
  // This is not the ratio of the box above, which would be 64 / 16 = 4.
  EXPECT_FLOAT_EQ(effect_.get_aspect(), 2.0f);
  // Both corners count as inside; a hundredth of a unit beyond is outside.
  EXPECT_TRUE(effect_.hit_test(Vec2C(36, 6)));
  EXPECT_TRUE(effect_.hit_test(Vec2C(-28, -10)));
  EXPECT_FALSE(effect_.hit_test(Vec2C(36.01f, 6)));
  set_vec2(T::SCALE, Vec2C(0, 1), 0);
  effect_.render(0, &devices_, &time_base_);
  // A scale of 0 across gives 1 and not 0, which keeps the aspect usable as a divisor.
  EXPECT_FLOAT_EQ(effect_.get_aspect(), 1.0f);
}

TEST_F(HoxRenderGLTest, PerspectiveAndOrthographicProjections) {
  Camera* camera = UseCameraScene();
  set_vec2(T::SCALE, Vec2C(2, 1), 0);
  effect_.render(0, &devices_, &time_base_);
  // Read before the next call, which puts the expected projection into the same OpenGL state by
  // passing the viewport the values the effect should have used.
  const Mat perspective = read_matrix(GL_PROJECTION_MATRIX);
  viewport_->set_perspective(effect_.get_bbox(), 60.0f, 2.0f, camera->GetClipNear(), camera->GetClipFar());
  expect_near(perspective, read_matrix(GL_PROJECTION_MATRIX));

  camera->SetOrthographic(true);
  const struct {
    Vec2C size;
    float r;
  } cases[] = {{Vec2C(32, 16), 2.0f}, {Vec2C(320, 0), 1.0f}, {Vec2C(-16, 32), 0.5f}};
  // The ratio comes from the size alone, without its sign: 32 / 16 is 2, -16 by 32 gives 0.5, and
  // a height of 0 gives 1. The scale of 2 by 1 set above does not enter into it.
  for (const auto& c : cases) {
    set_vec2(A::SIZE, c.size, 1);
    effect_.render(0, &devices_, &time_base_);
    const Mat ortho = read_matrix(GL_PROJECTION_MATRIX);
    // Half the width seen at the target's distance. Dividing by 360 and not 180 halves the angle
    // as well as converting it, so 60 degrees become the tangent of 30.
    const float h = camera->GetTargetDistance() * std::tan(60.0f * float(M_PI) / 360.0f);
    const float v = h / c.r;
    viewport_->set_ortho(effect_.get_bbox(), -h, h, v, -v, camera->GetClipNear(), camera->GetClipFar());
    expect_near(ortho, read_matrix(GL_PROJECTION_MATRIX));
  }
}

TEST_F(HoxRenderGLTest, EqualNearAndFarGiveTheClipRangeUnscaled) {
  Camera* camera = UseCameraScene();
  // Near and far are both 5, so scaling by their difference would divide by zero. The scene must
  // still be drawn, with 0 at both ends of the depth range.
  camera->SetFrustum(5.0f, 5.0f, -1, 1, 1, -1);
  effect_.render(0, &devices_, &time_base_);
  ASSERT_NE(last("draw"), nullptr);
  EXPECT_FLOAT_EQ(last("draw")->depthRange[0], 0.0f);
  EXPECT_FLOAT_EQ(last("draw")->depthRange[1], 0.0f);
}

TEST_F(HoxRenderGLTest, TargetCamerasTurnByTheirViewAxisAndFlip) {
  Camera* camera = UseCameraScene();
  // pre lists the turns in the order they are multiplied, so the last one acts on a point first.
  // In each flipped row with a valid axis the roll changes sign as well.
  const struct {
    int32_t type;
    uint8_t axis;
    bool flip;
    std::vector<Mat> pre;
    int roll_sign;
  } cases[] = {
      {Camera::CT_TARGET, 0, false, {rotation(90, 0, 1, 0)}, -1},
      {Camera::CT_TARGET, 0, true, {rotation(90, 0, -1, 0)}, 1},
      {Camera::CT_TARGET, 1, false, {rotation(90, -1, 0, 0)}, -1},
      {Camera::CT_TARGET, 1, true, {rotation(180, 0, 0, 1), rotation(90, -1, 0, 0)}, 1},
      {Camera::CT_TARGET, 2, false, {}, -1},
      {Camera::CT_TARGET, 2, true, {rotation(180, 0, 1, 0)}, 1},
      // An axis outside 0 to 2 is looked along as a FREE camera looks.
      {Camera::CT_TARGET, 7, true, {}, -1},
      {Camera::CT_FREE, 1, true, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " axis " + std::to_string(c.axis) + (c.flip ? " flip" : ""));
    camera->SetCameraType(c.type);
    camera->SetViewAxis(c.axis);
    camera->SetViewFlip(c.flip);
    // A roll other than 0 is needed, or a wrong sign would go unnoticed.
    camera->SetRoll(30.0f);
    effect_.render(0, &devices_, &time_base_);
    expect_near(read_matrix(GL_MODELVIEW_MATRIX), expected_view(*camera, c.pre, c.roll_sign * camera->GetRoll()));
  }
}

TEST_F(HoxRenderGLTest, ALayerDrawnAfterTheSceneLandsWhereItDoesAlone) {
  ExtendedImageEffectC square;  // without an image: a 50 × 50 square in the fill colour
  square.initialize(1, &devices_, &time_base_);
  square.render(0, &devices_, &time_base_);
  const std::vector<testgl::Rgba> alone = read_pixels(0, 0, kWidth, kHeight);

  UseCameraScene();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  effect_.render(0, &devices_, &time_base_);
  ASSERT_NE(last("draw"), nullptr);
  // Removes what the scene drew but not the state it left behind, so any difference in the second
  // picture comes from that state, such as the matrices that stay set after the frame.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  square.render(0, &devices_, &time_base_);
  const std::vector<testgl::Rgba> after = read_pixels(0, 0, kWidth, kHeight);
  ASSERT_EQ(alone.size(), after.size());
  int lit = 0;
  for (size_t i = 0; i < alone.size(); ++i) {
    ASSERT_TRUE(testgl::near(alone[i], after[i], 0)) << i;
    lit += alone[i].r > 128;
  }
  // Two black pictures would also be equal, so some pixels must show the square.
  EXPECT_GT(lit, 0);
}

TEST_F(HoxRenderGLTest, ASceneMeshShowsInsideTheBox) {
  // A red quad of half size 1 at the origin, seen by a 60° camera from 10 units up its
  // front side (a camera node looks down its -z axis).
  SmartPointer<Node> root(new Node);
  auto* positions = new SmartVector3fDataContainer(4);
  auto* colors = new SmartColorRGBDataContainer(4);
  auto* indices = new SmartIntDataContainer(6);
  const Vector3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  // Both triangles run counter-clockwise as seen from +z, where the camera stands, which OpenGL
  // takes as the front by default.
  const int32_t order[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 4; ++i) {
    positions->GetElements()[size_t(i)] = corners[i];
    colors->GetElements()[size_t(i)] = ColorRGB(1, 0, 0);
  }
  for (int i = 0; i < 6; ++i) indices->GetElements()[size_t(i)] = order[i];
  SmartPointer<TriMesh> quad(new TriMesh(4, positions, nullptr, colors, nullptr, 2, indices));
  quad->AppendEffectState(new EffectModel);
  root->AddChild(quad);
  SmartPointer<CameraNode> node(new CameraNode(new Camera));
  node->localTranslate = Vector3(0, 0, 10);
  node->GetCamera()->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
  node->GetCamera()->SetFieldOfView(60.0f);
  root->AddChild(node);
  importer_.set_scene_root(root);
  effect_.set_default_file(0, &handle_);
  effect_.render(0, &devices_, &time_base_);
  // At 10 units a 60 degree view reaches about 5.77 units to each side, so a quad of half size 1
  // covers only a few pixels around the centre.
  EXPECT_TRUE(testgl::near(pixel(kWidth / 2, kHeight / 2), {255, 0, 0, 255}, 8)) << pixel(kWidth / 2, kHeight / 2);
  // This pixel lies near the corner, outside the 32 by 16 box in the middle, and must keep the
  // clear colour.
  EXPECT_TRUE(testgl::near(pixel(2, 2), {0, 0, 0, 255}));
}

}  // namespace
