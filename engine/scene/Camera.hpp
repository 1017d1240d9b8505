#pragma once
// The view description: a frustum (near distance and the extents on the near plane), a far
// distance, a viewport as fractions of the render target, a frame (location, left, up and
// direction axes) and a stack of world-space culling planes whose first six come from the
// frustum and the frame. A FREE camera follows its camera node; a TARGET camera looks at
// the location its target node supplies. Axes are never normalised: a TARGET camera's
// direction has the length of the target distance.

#include <cstdint>

#include "engine/core/Matrix3.hpp"
#include "engine/core/Matrix4.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Plane.hpp"
#include "engine/core/Vector3.hpp"

class Sphere;

class Camera : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum CameraType : int32_t { CT_FREE = 0, CT_TARGET = 1 };
  enum PlaneIndex { PLANE_LEFT = 0, PLANE_RIGHT = 1, PLANE_BOTTOM = 2, PLANE_TOP = 3, PLANE_FAR = 4, PLANE_NEAR = 5 };
  static constexpr int FRUSTUM_PLANES = 6;
  static constexpr int MAX_PLANES = 32;

  // Parameter IDs of the animatable fields.
  enum : int32_t {
    PARAM_FIELD_OF_VIEW = 1224,
    PARAM_TARGET_DISTANCE = 1225,
    PARAM_FAR = 1226,
    PARAM_NEAR = 1227,
    PARAM_ORTHOGRAPHIC = 1228,
    PARAM_ROLL = 1229,
    PARAM_CLIP_FAR = 1230,
    PARAM_CLIP_NEAR = 1231,
  };

  Camera();
  ~Camera() override;

  // Runs every attached controller whatever its mode, then refreshes coefficients,
  // viewport and planes.
  virtual void Update(float time);
  virtual void SetTargetSize(int width, int height);
  virtual void UpdateFrustum();
  virtual void UpdateViewport();
  virtual void UpdateFrame();

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  void SetFrustum(float nearDistance, float farDistance, float left, float right, float top, float bottom);
  void SetFrustum(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance);
  void SetFrustumNear(float value);
  void SetFrustumFar(float value);
  void GetFrustum(float& nearDistance, float& farDistance, float& left, float& right, float& top,
                  float& bottom) const;
  void SetViewport(float left, float right, float top, float bottom);
  void GetViewport(float& left, float& right, float& top, float& bottom) const;

  void SetLocation(const Vector3& location);
  void SetAxes(const Vector3& left, const Vector3& up, const Vector3& direction);
  // Columns 0, 1 and 2 are left, up and direction.
  void SetAxes(const Matrix3& axes);
  void SetFrame(const Vector3& location, const Vector3& left, const Vector3& up, const Vector3& direction);
  // From the camera node's world matrix: the location always, the axes of a FREE camera, the
  // direction towards the target of a TARGET camera.
  void SetFrameFromMatrix(const Matrix4& world);
  // From the target node's world matrix. A FREE camera keeps the fixed up and left vectors
  // it gets here without a frame update, so they disagree with its planes until its camera
  // node runs again.
  void SetTargetFromMatrix(const Matrix4& world);
  void UpdateTargetDistance();

  // Appends a user plane when fewer than MAX_PLANES are in use.
  void PushPlane(const Plane& plane);
  // Removes the last user plane; the six frustum planes stay.
  void PopPlane();
  // Whether the sphere is wholly outside one of the planes still to be tested; planes that
  // hold the sphere wholly inside are cleared from the plane state. The distances use the
  // unnormalised plane normals.
  bool Culled(const Sphere& bound);
  // True when one plane in use has every point on its outer side; the near plane is
  // skipped when asked.
  bool CullPoints(int count, const Vector3* points, bool skipNear) const;
  float GetCosSqrMaxFrustumAngle() const;
  // The world ray through pixel (x, y) of a width × height target; false (outputs left
  // alone) outside the viewport or for an empty target.
  bool GetPickRay(int x, int y, int width, int height, Vector3& origin, Vector3& direction) const;

  int32_t GetCameraType() const { return m_type; }
  void SetCameraType(int32_t type) { m_type = type; }
  const Vector3& GetLocation() const { return m_location; }
  const Vector3& GetLeft() const { return m_left; }
  const Vector3& GetUp() const { return m_up; }
  const Vector3& GetDirection() const { return m_direction; }
  const Vector3& GetTargetLocation() const { return m_targetLocation; }
  float GetTargetDistance() const { return m_targetDistance; }
  float GetFieldOfView() const { return m_fieldOfView; }
  void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
  bool GetOrthographic() const { return m_orthographic; }
  void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
  // Roll about the view direction in degrees; animatable, not stored.
  float GetRoll() const { return m_roll; }
  void SetRoll(float degrees) { m_roll = degrees; }
  float GetClipNear() const { return m_clipNear; }
  float GetClipFar() const { return m_clipFar; }
  uint8_t GetViewAxis() const { return m_viewAxis; }
  void SetViewAxis(uint8_t axis) { m_viewAxis = axis; }
  bool GetViewFlip() const { return m_viewFlip; }
  void SetViewFlip(bool flip) { m_viewFlip = flip; }
  bool GetInheritTargetUp() const { return m_inheritTargetUp; }
  void SetInheritTargetUp(bool inherit) { m_inheritTargetUp = inherit; }

  uint32_t GetPlaneState() const { return m_planeState; }
  void SetPlaneState(uint32_t state) { m_planeState = state; }
  int GetPlaneQuantity() const { return m_planeQuantity; }
  const Plane& GetPlane(int index) const { return m_planes[index]; }
  // The (side axis, direction) weights of side plane 0 left, 1 right, 2 bottom, 3 top.
  float GetSideCoefficient(int side, int which) const { return m_coefficients[side][which]; }

 protected:
  float m_frustumLeft = -0.5f, m_frustumRight = 0.5f, m_frustumTop = 0.5f, m_frustumBottom = -0.5f;
  float m_portLeft = 0.0f, m_portRight = 1.0f, m_portTop = 1.0f, m_portBottom = 0.0f;
  Vector3 m_location;
  Vector3 m_left = Vector3::UNIT_X;
  Vector3 m_up = Vector3::UNIT_Y;
  Vector3 m_direction = Vector3::UNIT_Z;
  float m_coefficients[4][2] = {};
  uint8_t m_viewAxis = 2;
  bool m_viewFlip = false;
  bool m_inheritTargetUp = false;
  uint32_t m_planeState = 0xffffffffu;
  int32_t m_planeQuantity = FRUSTUM_PLANES;
  Plane m_planes[MAX_PLANES];
  int32_t m_type = CT_FREE;
  Vector3 m_targetLocation;
  float m_near = 1.0f;
  float m_far = 2.0f;
  float m_fieldOfView = 3.1415927f;
  float m_targetDistance = 10.0f;
  bool m_orthographic = false;
  float m_roll = 0.0f;
  float m_clipNear = 1.0f;
  float m_clipFar = 2.0f;
};
