/*
 * Narrows the camera to the shape of an opening while the region behind it draws.
 * UpdateWorldVertices carries the model vertices into world space and Draw builds its planes from
 * that result, so it has to run again after the holder moves. A loaded adjacent link passes
 * through three steps: Load reads its id, Link resolves it and CheckAdjacentRegion confirms it.
 * Until then GetAdjacentRegion answers null, and drawing, registering and saving treat the portal
 * as looking into nothing.
 */
#include "engine/extras/Portal.hpp"

#include "engine/core/Plane.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(Portal, Object)

Portal::Portal() = default;

// m_world copies m_model after the vertices were moved into it, which relies on m_model being
// declared first.
Portal::Portal(std::vector<Vector3> modelVertices, ConvexRegion* adjacent, bool isOpen)
    : open(isOpen), m_model(std::move(modelVertices)), m_world(m_model), m_adjacent(adjacent) {}

Portal::~Portal() = default;

void Portal::UpdateWorldVertices(const Matrix3& rotate, const Vector3& translate, float scale) {
  m_world.resize(m_model.size());
  for (size_t i = 0; i < m_model.size(); ++i) m_world[i] = scale * (rotate * m_model[i]) + translate;
}

void Portal::Draw(Renderer& renderer) {
  if (!open) return;
  SmartPointer<Camera> camera = renderer.GetCamera();
  const int n = static_cast<int>(m_world.size());
  if (!camera || n == 0) return;
  if (camera->CullPoints(n, m_world.data(), true)) return;

  const Vector3& eye = camera->GetLocation();
  int pushed = 0;
  for (int i = 0; i < n; ++i) {
    const Vector3& current = m_world[static_cast<size_t>(i)];
    // Edge i joins vertex i - 1 to vertex i; vertex 0 pairs with vertex n - 1, which closes the
    // polygon.
    const Vector3& previous = m_world[static_cast<size_t>(i == 0 ? n - 1 : i - 1)];
    const Vector3 normal = (current - eye).UnitCross(previous - eye);
    // With the plane stack full the remaining edges are skipped and the wedge is only wider.
    // Counting the pushes keeps the pops equal: room for 2 planes on a 4-sided portal gives 2
    // pushes and 2 pops.
    if (camera->GetPlaneQuantity() < Camera::MAX_PLANES) {
      camera->PushPlane(Plane(normal, normal.Dot(eye)));
      ++pushed;
    }
  }
  if (ConvexRegion* adjacent = GetAdjacentRegion()) adjacent->Draw(renderer);
  for (int i = 0; i < pushed; ++i) camera->PopPlane();
}

void Portal::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  int32_t count = 0;
  stream.Read(count);
  if (count < 0) {
    stream.Fail();
    return;
  }
  if (!stream.CanRead(count, 12)) return;
  m_model.assign(static_cast<size_t>(count), Vector3());
  for (Vector3& v : m_model) {
    stream.Read(v.x);
    stream.Read(v.y);
    stream.Read(v.z);
  }
  m_world = m_model;
  stream.Read(open);
  stream.ReadLinkId(record);
}

void Portal::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  m_adjacent = stream.ResolveLink<ConvexRegion>(record);
  // A link that resolved to null needs no check; any other stays hidden until CheckAdjacentRegion
  // has run.
  m_checked = m_adjacent == nullptr;
}

void Portal::CheckAdjacentRegion(const Object* holderRoot) {
  // One holder that cannot reach the region clears the link for the later holders too.
  if (m_adjacent && !Reaches(holderRoot, m_adjacent)) m_adjacent = nullptr;
  m_checked = true;
}

bool Portal::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  if (ConvexRegion* adjacent = GetAdjacentRegion()) adjacent->Register(stream);
  return true;
}

void Portal::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(static_cast<int32_t>(m_model.size()));
  for (const Vector3& v : m_model) {
    stream.Write(v.x);
    stream.Write(v.y);
    stream.Write(v.z);
  }
  stream.Write(open);
  stream.Write(stream.GetLinkId(GetAdjacentRegion()));
}

// 9 bytes hold the count, the open flag and the link id; 4 vertices add 48, which makes 57.
int Portal::GetDiskUsed() const { return Object::GetDiskUsed() + 9 + 12 * GetVertexQuantity(); }

int Portal::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Portal)) +
         24 * GetVertexQuantity();
}

std::unique_ptr<StringTree> Portal::GetStringTree(bool expand) const {
  auto build = [](const Object& o) {
    const Portal& self = static_cast<const Portal&>(o);
    auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
    tree->SetString(0, StringTree::FormatTitle(Portal::TYPE, self.GetName()));
    tree->SetChild(0, self.Object::GetStringTree(false));
    return tree;
  };
  if (!expand) return std::make_unique<StringTree>(*this, build, Portal::TYPE);
  return build(*this);
}
