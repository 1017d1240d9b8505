#pragma once
// An object mirrored in a planar mesh: the renderer marks the plane's pixels with this
// node's stencil value, draws the mirror image there and blends the plane over it with the
// reflectance. The object and the plane are held by reference and kept force-culled; hang
// them where the world update reaches them (this node's own child slot does: the node
// updates its children but draws only through the reflection).

#include "engine/extras/HiddenPart.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"

class PlanarReflection : public Node {
  ENGINE_DECLARE_CLASS

 public:
  PlanarReflection();
  // Takes the next stencil value of the class; the plane is the plane mesh's first
  // triangle (no triangle, or a degenerate one, gives the zero normal and plain draws). A
  // part that holds this node is refused.
  PlanarReflection(Spatial* object, TriMesh* plane, float reflectance);
  ~PlanarReflection() override;

  Spatial* GetObject() const { return m_object.Get(); }
  TriMesh* GetPlane() const { return m_plane.Get(); }
  const Vector3& GetNormal() const { return m_normal; }
  const Vector3& GetPointOnPlane() const { return m_point; }
  int32_t GetStencilValue() const { return m_stencil; }

  void Draw(Renderer& renderer) override;
  void ComputeWorldBound() override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  float reflectance = 0.0f;

 private:
  std::unique_ptr<StringTree> BuildTree() const;

  HiddenPart<Spatial> m_object;
  HiddenPart<TriMesh> m_plane;
  Vector3 m_normal;
  Vector3 m_point;
  int32_t m_stencil = 0;
};

// The plane of a mesh's first triangle: its first corner and the unit normal of its
// winding; both zero when the mesh has no triangle.
void PlaneOfFirstTriangle(const TriMesh* mesh, Vector3& normal, Vector3& point);
