/*
 * Maintains a camera's frustum, frame and culling planes, and uses them to cull bounds and to
 * build pick rays. The state is derived in two stages: UpdateFrustum turns the near distance and
 * the extents into side plane weights, and UpdateFrame combines these with the axes and the
 * location into world planes. Changes to the frustum therefore reach the planes only when
 * UpdateFrame runs after UpdateFrustum, as it does in Update. Plane normals point into the view
 * volume, so a negative distance means outside. The stream stores the planes themselves but not
 * the weights.
 */
#include "engine/scene/Camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Containment.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(Camera, Object)

namespace {

// The (axis, direction) weights of one side plane: (sign·n·k, −sign·e·k) with
// k = 1/√(n² + e²); zero weights when n and e are both zero.
void SideCoefficients(float n, float e, float sign, float out[2]) {
  float length = std::sqrt(n * n + e * e);
  // Written as a negation so that a NaN length also ends in zero weights.
  if (!(length > 0.0f)) {
    out[0] = out[1] = 0.0f;
    return;
  }
  float k = 1.0f / length;
  out[0] = sign * n * k;
  out[1] = -sign * e * k;
}

// The first three rows of column c; the fourth row is dropped.
Vector3 Column(const Matrix4& m, int c) { return {m(0, c), m(1, c), m(2, c)}; }

}  // namespace

Camera::Camera() {
  AddParam(PARAM_FIELD_OF_VIEW, &m_fieldOfView);
  AddParam(PARAM_TARGET_DISTANCE, &m_targetDistance);
  AddParam(PARAM_FAR, &m_far);
  AddParam(PARAM_NEAR, &m_near);
  AddParam(PARAM_ORTHOGRAPHIC, &m_orthographic);
  AddParam(PARAM_ROLL, &m_roll);
  AddParam(PARAM_CLIP_FAR, &m_clipFar);
  AddParam(PARAM_CLIP_NEAR, &m_clipNear);
  // The weights must exist before UpdateFrame reads them. Virtual calls in a constructor do not
  // reach overrides in derived classes, so these are Camera's own versions.
  UpdateFrustum();
  UpdateFrame();
}

Camera::~Camera() = default;

// ---- updates ----

void Camera::Update(float time) {
  // Controllers run first because they may animate the near and far distances that the updates
  // below read.
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
  UpdateFrustum();
  UpdateViewport();
  UpdateFrame();
}

void Camera::SetTargetSize(int, int) {}

// The sign is flipped for right and top so that all four normals point inwards. With near 1 and
// left -0.5, k is about 0.894 and the left plane gets the weights (0.894, 0.447).
void Camera::UpdateFrustum() {
  SideCoefficients(m_near, m_frustumLeft, 1.0f, m_coefficients[0]);
  SideCoefficients(m_near, m_frustumRight, -1.0f, m_coefficients[1]);
  SideCoefficients(m_near, m_frustumBottom, 1.0f, m_coefficients[2]);
  SideCoefficients(m_near, m_frustumTop, -1.0f, m_coefficients[3]);
}

// Empty here; SetViewport and Update call it, so an override sees each of those changes.
void Camera::UpdateViewport() {}

void Camera::UpdateFrame() {
  // Left and right planes tilt along the left axis, bottom and top along the up axis, in the order
  // of PlaneIndex.
  const Vector3* sideAxis[4] = {&m_left, &m_left, &m_up, &m_up};
  for (int i = 0; i < 4; ++i) {
    Vector3 normal = m_coefficients[i][0] * *sideAxis[i] + m_coefficients[i][1] * m_direction;
    // The side planes pass through the camera location, hence this constant.
    m_planes[i] = Plane(normal, normal.Dot(m_location));
  }
  float along = m_direction.Dot(m_location);
  // Both constants follow from the distance normal . X - constant. With the unit direction (0, 0,
  // 1), location z = 10, near 1 and far 2, the near constant is 11 and the far one -12, which
  // leaves z from 11 to 12 inside. User planes from index 6 on are not touched.
  m_planes[PLANE_FAR] = Plane(-m_direction, -along - m_far);
  m_planes[PLANE_NEAR] = Plane(m_direction, along + m_near);
}

// ---- frustum, viewport and frame ----

void Camera::SetFrustum(float nearDistance, float farDistance, float left, float right, float top, float bottom) {
  // The clip distances follow the frustum here, but they are separate fields and can be animated
  // apart from it.
  m_near = m_clipNear = nearDistance;
  m_far = m_clipFar = farDistance;
  m_frustumLeft = left;
  m_frustumRight = right;
  m_frustumTop = top;
  m_frustumBottom = bottom;
  UpdateFrustum();
}

void Camera::SetFrustum(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance) {
  // The angle is the full vertical one, hence the half: 90 degrees, aspect 2 and near 1 give top 1
  // and right 2. The angle itself is not stored in m_fieldOfView.
  float top = nearDistance * std::tan(fieldOfViewDegrees * Math::PI / 180.0f * 0.5f);
  float right = aspect * top;
  SetFrustum(nearDistance, farDistance, -right, right, top, -top);
}

void Camera::SetFrustumNear(float value) {
  m_near = m_clipNear = value;
  UpdateFrustum();
}

void Camera::SetFrustumFar(float value) {
  m_far = m_clipFar = value;
  UpdateFrustum();
}

void Camera::GetFrustum(float& nearDistance, float& farDistance, float& left, float& right, float& top,
                        float& bottom) const {
  nearDistance = m_near;
  farDistance = m_far;
  left = m_frustumLeft;
  right = m_frustumRight;
  top = m_frustumTop;
  bottom = m_frustumBottom;
}

void Camera::SetViewport(float left, float right, float top, float bottom) {
  m_portLeft = left;
  m_portRight = right;
  m_portTop = top;
  m_portBottom = bottom;
  UpdateViewport();
}

void Camera::GetViewport(float& left, float& right, float& top, float& bottom) const {
  left = m_portLeft;
  right = m_portRight;
  top = m_portTop;
  bottom = m_portBottom;
}

void Camera::SetLocation(const Vector3& location) {
  m_location = location;
  UpdateFrame();
}

void Camera::SetAxes(const Vector3& left, const Vector3& up, const Vector3& direction) {
  m_left = left;
  m_up = up;
  m_direction = direction;
  UpdateFrame();
}

void Camera::SetAxes(const Matrix3& axes) {
  SetAxes({axes(0, 0), axes(1, 0), axes(2, 0)}, {axes(0, 1), axes(1, 1), axes(2, 1)},
          {axes(0, 2), axes(1, 2), axes(2, 2)});
}

void Camera::SetFrame(const Vector3& location, const Vector3& left, const Vector3& up, const Vector3& direction) {
  // Assigned directly instead of through SetLocation, so the planes are rebuilt once, by SetAxes,
  // with the whole new frame.
  m_location = location;
  SetAxes(left, up, direction);
}

void Camera::SetFrameFromMatrix(const Matrix4& world) {
  m_location = Column(world, 3);
  if (m_type == CT_TARGET) {
    // Left and up stay as SetTargetFromMatrix last set them; only the direction depends on the
    // camera's own position.
    m_direction = m_targetLocation - m_location;
  } else {
    m_left = Column(world, 0);
    m_up = Column(world, 1);
    // A FREE camera looks along the negative z axis of its node, while left and up are the node's
    // x and y axes.
    m_direction = -Column(world, 2);
  }
  UpdateFrame();
}

void Camera::SetTargetFromMatrix(const Matrix4& world) {
  m_targetLocation = Column(world, 3);
  // The inherited up vector is the target's z axis, not its y axis, which matches the fixed
  // default of world z.
  m_up = m_inheritTargetUp ? Column(world, 2) : Vector3::UNIT_Z;
  m_left = Vector3(-1.0f, 0.0f, 0.0f);
  if (m_type != CT_TARGET) return;
  m_direction = m_targetLocation - m_location;
  UpdateTargetDistance();
  UpdateFrame();
}

void Camera::UpdateTargetDistance() { m_targetDistance = (m_targetLocation - m_location).Length(); }

// ---- planes ----

void Camera::PushPlane(const Plane& plane) {
  // A plane pushed when all 32 slots are in use is dropped without a report, so pushes and pops
  // pair up only below that limit.
  if (m_planeQuantity < MAX_PLANES) m_planes[m_planeQuantity++] = plane;
}

void Camera::PopPlane() {
  if (m_planeQuantity > FRUSTUM_PLANES) --m_planeQuantity;
}

bool Camera::Culled(const Sphere& bound) {
  // User planes are tested first, then near, far and the sides. Bit i of the plane state belongs
  // to plane i, which is why the 32 bits bound MAX_PLANES.
  for (int i = m_planeQuantity - 1; i >= 0; --i) {
    uint32_t bit = 1u << i;
    if ((m_planeState & bit) == 0) continue;
    float d = m_planes[i].normal.Dot(bound.center) - m_planes[i].constant;
    if (d <= -bound.radius) return true;
    // For radius 2, a distance of 5 clears the bit, 1 keeps it and -2 culls. Cleared bits stay
    // cleared even when a later plane culls, so restore the state with SetPlaneState before
    // testing a sphere that does not lie within this one.
    if (d >= bound.radius) m_planeState &= ~bit;
  }
  return false;
}

// Tests the planes whatever the plane state says and leaves that state alone. False does not prove
// visibility: points beyond different planes, some left and some right, are not culled.
bool Camera::CullPoints(int count, const Vector3* points, bool skipNear) const {
  if (count <= 0 || points == nullptr) return false;
  for (int i = 0; i < m_planeQuantity; ++i) {
    if (skipNear && i == PLANE_NEAR) continue;
    bool allOutside = true;
    for (int p = 0; p < count && allOutside; ++p)
      allOutside = m_planes[i].normal.Dot(points[p]) - m_planes[i].constant < 0.0f;
    if (allOutside) return true;
  }
  return false;
}

float Camera::GetCosSqrMaxFrustumAngle() const {
  float side = std::max(std::fabs(m_frustumLeft), std::fabs(m_frustumRight));
  float height = std::max(std::fabs(m_frustumTop), std::fabs(m_frustumBottom));
  float nearSqr = m_near * m_near;
  // The squared cosine of the angle between the view direction and the farthest corner of the near
  // rectangle. The default frustum gives 1 / (1 + 0.25 + 0.25), about 0.667.
  return nearSqr / (nearSqr + side * side + height * height);
}

bool Camera::GetPickRay(int x, int y, int width, int height, Vector3& origin, Vector3& direction) const {
  if (width <= 0 || height <= 0) return false;
  // Pixel x grows to the right but the extents run along the left axis, so x is mirrored: for
  // width 100, pixel 0 gives 0.99 and pixel 99 gives 0. Below, y is mirrored because row 0 is the
  // top.
  float portX = static_cast<float>(width - 1 - x) / static_cast<float>(width);
  if (portX < m_portLeft || portX > m_portRight) return false;
  float portY = static_cast<float>(height - 1 - y) / static_cast<float>(height);
  if (portY < m_portBottom || portY > m_portTop) return false;
  float viewX = (1.0f - portX) * m_frustumLeft + portX * m_frustumRight;
  float viewY = (1.0f - portY) * m_frustumBottom + portY * m_frustumTop;
  origin = m_location;
  // The offset from the camera to the picked point on the near plane, normalised next.
  direction = m_near * m_direction + viewX * m_left + viewY * m_up;
  direction.NormalizeWithTolerance(1e-6f);
  return true;
}

// ---- stream ----

namespace {

void ReadVector(Stream& stream, Vector3& v) {
  stream.Read(v.x);
  stream.Read(v.y);
  stream.Read(v.z);
}

void WriteVector(Stream& stream, const Vector3& v) {
  stream.Write(v.x);
  stream.Write(v.y);
  stream.Write(v.z);
}

}  // namespace

void Camera::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(m_near);
  stream.Read(m_far);
  stream.Read(m_frustumLeft);
  stream.Read(m_frustumRight);
  stream.Read(m_frustumTop);
  stream.Read(m_frustumBottom);
  stream.Read(m_portLeft);
  stream.Read(m_portRight);
  stream.Read(m_portTop);
  stream.Read(m_portBottom);
  ReadVector(stream, m_location);
  ReadVector(stream, m_left);
  ReadVector(stream, m_up);
  ReadVector(stream, m_direction);
  // Read into a local and checked first, so a bad count never reaches m_planeQuantity or the loop.
  // Each plane takes 16 bytes, four floats.
  int32_t quantity = 0;
  stream.Read(quantity);
  // The array holds MAX_PLANES: a larger or negative count is no camera of ours.
  if (quantity < 0 || quantity > MAX_PLANES || !stream.CanRead(quantity, 16)) {
    stream.Fail();
    return;
  }
  m_planeQuantity = quantity;
  for (int i = 0; i < quantity; ++i) {
    ReadVector(stream, m_planes[i].normal);
    stream.Read(m_planes[i].constant);
  }
  stream.Read(m_type);
  stream.Read(m_fieldOfView);
  stream.Read(m_targetDistance);
  stream.Read(m_orthographic);
  stream.Read(m_viewAxis);
  stream.Read(m_viewFlip);
  stream.Read(m_inheritTargetUp);
  stream.Read(m_clipNear);
  stream.Read(m_clipFar);
}

// Load reads in this same order. Roll, target location, plane state and side weights are not
// written.
void Camera::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(m_near);
  stream.Write(m_far);
  stream.Write(m_frustumLeft);
  stream.Write(m_frustumRight);
  stream.Write(m_frustumTop);
  stream.Write(m_frustumBottom);
  stream.Write(m_portLeft);
  stream.Write(m_portRight);
  stream.Write(m_portTop);
  stream.Write(m_portBottom);
  WriteVector(stream, m_location);
  WriteVector(stream, m_left);
  WriteVector(stream, m_up);
  WriteVector(stream, m_direction);
  stream.Write(m_planeQuantity);
  for (int i = 0; i < m_planeQuantity; ++i) {
    WriteVector(stream, m_planes[i].normal);
    stream.Write(m_planes[i].constant);
  }
  stream.Write(m_type);
  stream.Write(m_fieldOfView);
  stream.Write(m_targetDistance);
  stream.Write(m_orthographic);
  stream.Write(m_viewAxis);
  stream.Write(m_viewFlip);
  stream.Write(m_inheritTargetUp);
  stream.Write(m_clipNear);
  stream.Write(m_clipFar);
}

int Camera::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Camera));
}

// Fixed part: 10 floats for frustum and viewport (40), four vectors (48), plane count and type
// (8), field of view and target distance (8), four single bytes (4) and the clip distances (8),
// 116 in all. Six planes add 96.
int Camera::GetDiskUsed() const { return Object::GetDiskUsed() + 116 + 16 * m_planeQuantity; }

// ---- inspection ----

std::unique_ptr<StringTree> Camera::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Camera&>(o).Camera::GetStringTree(true); },
        Camera::TYPE);
  static const char* const TYPES[] = {"FREE", "TARGET"};
  bool target = m_type == CT_TARGET;
  // The count must match the highest index set below plus one: a TARGET camera has three more
  // lines, 13 to 15.
  auto tree = std::make_unique<StringTree>(target ? 16 : 13, 0, 1, 0);
  // snprintf cuts longer text to fit: a value near FLT_MAX prints as 46 characters, so six of them
  // would not.
  char text[256];
  tree->SetString(0, StringTree::FormatTitle(Camera::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatEnum(m_type, TYPES, 2, "type ="));
  std::snprintf(text, sizeof text, "n: %f, f:%f, l:%f, r:%f, t:%f, b:%f", static_cast<double>(m_near),
                static_cast<double>(m_far), static_cast<double>(m_frustumLeft), static_cast<double>(m_frustumRight),
                static_cast<double>(m_frustumTop), static_cast<double>(m_frustumBottom));
  tree->SetString(2, StringTree::FormatString(text, "frustum ="));
  std::snprintf(text, sizeof text, "l: %f, r:%f, t:%f, b:%f", static_cast<double>(m_portLeft),
                static_cast<double>(m_portRight), static_cast<double>(m_portTop), static_cast<double>(m_portBottom));
  tree->SetString(3, StringTree::FormatString(text, "viewport ="));
  tree->SetString(4, StringTree::FormatVector3(m_location.x, m_location.y, m_location.z, "location ="));
  tree->SetString(5, StringTree::FormatVector3(m_left.x, m_left.y, m_left.z, "left vec ="));
  tree->SetString(6, StringTree::FormatVector3(m_up.x, m_up.y, m_up.z, "up vec ="));
  tree->SetString(7, StringTree::FormatVector3(m_direction.x, m_direction.y, m_direction.z, "direction vec ="));
  tree->SetString(8, StringTree::FormatFloat(m_fieldOfView, "FOV ="));
  tree->SetString(9, StringTree::FormatFloat(m_targetDistance, "target distance ="));
  tree->SetString(10, StringTree::FormatBool(m_orthographic, "ortographics ="));
  tree->SetString(11, StringTree::FormatFloat(m_clipNear, "clip near ="));
  tree->SetString(12, StringTree::FormatFloat(m_clipFar, "clip far ="));
  if (target) {
    tree->SetString(13, StringTree::FormatInt(m_viewAxis, "view axis ="));
    tree->SetString(14, StringTree::FormatBool(m_viewFlip, "view flip ="));
    tree->SetString(15, StringTree::FormatBool(m_inheritTargetUp, "inherit target's up vector="));
  }
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
