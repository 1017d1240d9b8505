// The HOX player effect's frame: the layer's clock mapped onto the scene's, the scene
// updated, the chosen camera's projection fitted into the effect's box and its view applied,
// the matrices shaders need written into the draw record, and the scene drawn through the
// effect's renderer. The OpenGL attributes and the depth range are given back; the
// projection and model-view matrices set here stay in effect.
#include <GL/glew.h>

#include <cmath>

#include "engine/core/Matrix4.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "sdk/device.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"

namespace {

constexpr double PI = 3.14159265358979323846;

// The four forms of `gl_matrix` (as OpenGL returns it, column by column) into the record's
// entries of `kind`.
void record_matrices(PlayerContext& record, PlayerContext::MatrixKind kind, const float* gl_matrix) {
  // OpenGL's column-ordered floats copied straight into m are the transpose, so one Transpose()
  // yields the plain form. A translation of 5 along x arrives at index 12 and ends at index 3 of
  // `plain`.
  Matrix4 transposed;
  for (int i = 0; i < 16; ++i) transposed.m[i] = gl_matrix[i];
  const Matrix4 plain = transposed.Transpose();
  Matrix4 inverse;
  Matrix4::InvertMatrix4(plain, inverse);
  const Matrix4 inverse_transposed = inverse.Transpose();
  // The order must match the values 0 to 3 of PlayerContext::MatrixForm, because the loop casts
  // the array index to that enum.
  const Matrix4* forms[4] = {&plain, &transposed, &inverse, &inverse_transposed};
  for (int form = 0; form < 4; ++form)
    for (int i = 0; i < 16; ++i)
      record.matrices[PlayerContext::MatrixIndex(PlayerContext::MatrixForm(form), kind)][i] =
          forms[form]->m[i];
}

// The camera's view on the current model-view matrix: the pre-rotation of a TARGET camera's
// view axis and flip, the look rotation, the roll about the view direction, the translation.
void apply_camera_view(const Camera& camera) {
  // d points backward, since an OpenGL eye looks along its negative z axis. Crossing up with d
  // gives the right-hand axis s, and d with s an up vector square to both. Direction (0, 0, -1)
  // with up (0, 1, 0) gives d (0, 0, 1) and s (1, 0, 0), which makes the look matrix the identity.
  Vector3 d = -camera.GetDirection();
  d.Normalize();
  Vector3 u = camera.GetUp();
  u.NormalizeWithTolerance(1e-6f);
  Vector3 s = u.Cross(d);
  s.Normalize();
  Vector3 up = d.Cross(s);
  up.Normalize();

  // The roll is applied negated unless a flipped TARGET camera on axis 0, 1 or 2 restores its
  // sign: a roll of 30 turns by -30 normally and by 30 when flipped.
  float roll = -camera.GetRoll();
  // OpenGL multiplies each new matrix on the right, so the call issued first acts on a vertex
  // last. The pre-rotation therefore turns the finished view, after translation, roll and look.
  if (camera.GetCameraType() == Camera::CT_TARGET) {
    const bool flip = camera.GetViewFlip();
    switch (camera.GetViewAxis()) {
      case 0:
        glRotated(90.0, 0.0, flip ? -1.0 : 1.0, 0.0);
        if (flip) roll = camera.GetRoll();
        break;
      case 1:
        if (flip) glRotated(180.0, 0.0, 0.0, 1.0);
        glRotated(90.0, -1.0, 0.0, 0.0);
        if (flip) roll = camera.GetRoll();
        break;
      case 2:
        if (flip) {
          glRotated(180.0, 0.0, 1.0, 0.0);
          roll = camera.GetRoll();
        }
        break;
      default:
        // Any other axis is looked along as a FREE camera looks.
        break;
    }
  }
  // Listed by columns, so the rows are s, up and d: a point's eye coordinates are its dot products
  // with the three axes.
  const GLfloat look[16] = {s.x, up.x, d.x, 0, s.y, up.y, d.y, 0, s.z, up.z, d.z, 0, 0, 0, 0, 1};
  glMultMatrixf(look);
  // Issued after the look matrix, so it acts before it, and the axis d is still given in world
  // coordinates.
  glRotated(roll, d.x, d.y, d.z);
  const Vector3& location = camera.GetLocation();
  glTranslatef(-location.x, -location.y, -location.z);
}

// P has to be the parameter's real class, as the cast is unchecked, and V the type its get_value()
// writes. V is deduced from the fallback, which is why callers spell out int32_t(0).
template <class P, class V>
V value_at(ParameterC* parameter, int32_t time, V fallback) {
  V value = fallback;
  if (parameter) static_cast<P*>(parameter)->get_value(time, &value);
  return value;
}

}  // namespace

// The scene is looked up and remembered even for a frame that draws nothing. Every early return
// stands before glPushAttrib, so the attribute stack stays balanced; a new exit further down must
// still reach glPopAttrib.
void HoxPlayerEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  HoxSceneImportC* scene = scene_at(time);
  current_scene_ = scene;
  params_from_document_ = false;
  if (!scene || !transform_group_ || !attributes_group_ || !renderer_) return;
  GfxDeviceC* device = hox_find_gl_device(devices);
  if (!device) return;
  auto* viewport = static_cast<GfxViewportC*>(device->query_interface(CLASS_KIND_GFX_VIEWPORT));
  if (!viewport) return;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  last_time_ = time;

  ParamGroupC* t = transform_group_;
  ParamGroupC* a = attributes_group_;
  const Vec2C scale =
      value_at<Vec2ParameterC>(t->get_param(HoxTransformGroupC::SCALE), time, Vec2C(1, 1));
  const Vec2C position =
      value_at<Vec2ParameterC>(t->get_param(HoxTransformGroupC::POSITION), time, Vec2C(0, 0));
  const float time_shift =
      value_at<FloatParameterC>(t->get_param(HoxTransformGroupC::TIME_SHIFT), time, 0.0f);
  const float time_scale =
      value_at<FloatParameterC>(t->get_param(HoxTransformGroupC::TIME_SCALE), time, 1.0f);
  const Vec2C size =
      value_at<Vec2ParameterC>(a->get_param(HoxAttributesGroupC::SIZE), time, Vec2C(320, 200));
  const int32_t camera_index =
      value_at<IntParameterC>(a->get_param(HoxAttributesGroupC::CAMERA), time, int32_t(0));

  // Points are multiplied from the left, so the scaling acts before the move. Size 320 by 200,
  // scale (2, 1) and position (10, 0) give a box from (-310, -100) to (330, 100). A negative scale
  // swaps corners, hence the normalize().
  Transform2C scaling, moving;
  scaling.set_scale(scale);
  moving.set_translation(position);
  transform_ = scaling * moving;
  bbox_ = Box2C(Vec2C(-size.x / 2, -size.y / 2) * transform_,
                Vec2C(size.x / 2, size.y / 2) * transform_)
              .normalize();
  // Only the scale enters here, not the size: a scale of (2, 1) gives 2, and a zero in either part
  // gives 1 instead of a division by zero.
  aspect_ = (scale.x != 0 && scale.y != 0) ? std::fabs(scale.x / scale.y) : 1.0f;

  {
    // Declared before the scope that refers to it, so the scope is destroyed first.
    PlayerContext record(PlayerContext::Draw);
    record.device = device;
    record.timeBase = time_base;
    record.deviceSet = devices;
    record.SetTime(time);
    record.sceneParams = scene_params_;
    PlayerContextScope scope(record);

    SmartPointer<Node> root = scene->get_scene_root();
    if (root) {
      const TimeBaseC& clock = time_base ? *time_base : hox_time_base();
      // The shift is added after scaling and so counts in scene seconds: 2 seconds on the layer at
      // scale 0.5 with shift 3 is scene second 4.
      const float seconds =
          float(clock.from_ticks(double(time), 1024.0) / 1024.0) * time_scale + time_shift;

      root->UpdateRenderStates(nullptr);
      root->RunPreprocessControllers(seconds);
      // Bounds are computed from world transforms, so the transforms come first. The ancestors'
      // bounds follow from the nearest parent upward, as each depends on the one below it.
      root->ComputeWorldTransform(seconds);
      root->ComputeWorldBound();
      for (Spatial* ancestor = root->GetParent(); ancestor; ancestor = ancestor->GetParent())
        ancestor->ComputeWorldBound();
      root->RunPostprocessControllers(seconds);

      CameraNode* camera_node = scene->get_camera(camera_index);
      Camera* camera = camera_node ? camera_node->GetCamera() : nullptr;
      if (camera) {
        camera->Update(seconds);

        if (camera->GetOrthographic()) {
          // Dividing by 360 halves the angle and turns degrees into radians. Distance 100 and a
          // field of view of 90 give h = 100; a size of 320 by 200 gives r = 1.6 and v = 62.5.
          const float h =
              camera->GetTargetDistance() * float(std::tan(camera->GetFieldOfView() * PI / 360.0));
          const float r = (size.x != 0 && size.y != 0) ? std::fabs(size.x / size.y) : 1.0f;
          const float v = h / r;
          viewport->set_ortho(bbox_, -h, h, v, -v, camera->GetClipNear(), camera->GetClipFar());
        } else {
          viewport->set_perspective(bbox_, camera->GetFieldOfView(), aspect_,
                                    camera->GetClipNear(), camera->GetClipFar());
        }
        GLfloat gl_matrix[16];
        glGetFloatv(GL_PROJECTION_MATRIX, gl_matrix);
        record_matrices(record, PlayerContext::Projection, gl_matrix);

        // The calls in apply_camera_view multiply onto the current matrix stack; without this
        // switch they could alter the projection.
        glMatrixMode(GL_MODELVIEW);
        renderer_->SetCamera(camera);
        apply_camera_view(*camera);
        const Vector3& eye = camera->GetLocation();
        record.eyePosition[0] = eye.x;
        record.eyePosition[1] = eye.y;
        record.eyePosition[2] = eye.z;
        record.eyePosition[3] = 1.0f;
        glGetFloatv(GL_MODELVIEW_MATRIX, gl_matrix);
        record_matrices(record, PlayerContext::View, gl_matrix);

        float n, f, left, right, top, bottom;
        camera->GetFrustum(n, f, left, right, top, bottom);
        // The camera's clip planes become fractions of the frustum's depth: a frustum from 1 to
        // 101 with clip planes 11 and 51 gives the range 0.1 to 0.5.
        const float depth = (f - n) != 0 ? f - n : 1.0f;
        glDepthRange((camera->GetClipNear() - n) / depth, (camera->GetClipFar() - n) / depth);

        const int32_t override_state = value_at<IntParameterC>(
            a->get_param(HoxAttributesGroupC::OVERRIDE_STATE), time, int32_t(0));
        renderer_->EnableVertexArray();
        // Without an override the default states are applied before drawing, and shaders are
        // switched off again after it.
        if (override_state != 0) {
          renderer_->SetStateOverride(true);
        } else {
          renderer_->SetStateOverride(false);
          renderer_->ApplyDefaultStates();
        }
        if (renderer_->BeginDraw()) {
          renderer_->DrawScene(*root);
          renderer_->EndDraw();
        }
        if (override_state == 0) renderer_->DisableShaders();

        // Detached so that the renderer keeps no pointer to a camera the scene owns once the frame
        // is over.
        renderer_->SetCamera(nullptr);
        glDepthRange(0.0, 1.0);
      }
    }
  }
  glPopAttrib();
}
