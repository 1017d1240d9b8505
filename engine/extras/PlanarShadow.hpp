#pragma once
// A caster, a planar receiver and a light: the renderer draws the caster, marks the
// plane's pixels with this node's stencil value and darkens, inside them only, the
// caster's shadow projected from the light onto the plane. The caster and the plane are
// held by reference and kept force-culled, as for PlanarReflection.

#include "engine/extras/HiddenPart.hpp"
#include "engine/scene/Light.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"

class PlanarShadow : public Node {
  ENGINE_DECLARE_CLASS

 public:
  PlanarShadow();
  PlanarShadow(Spatial* caster, TriMesh* plane, Light* light);
  ~PlanarShadow() override;

  Spatial* GetCaster() const { return m_caster.Get(); }
  TriMesh* GetPlane() const { return m_plane.Get(); }
  Light* GetLight() const { return m_light; }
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

 private:
  std::unique_ptr<StringTree> BuildTree() const;

  HiddenPart<Spatial> m_caster;
  HiddenPart<TriMesh> m_plane;
  SmartPointer<Light> m_light;
  Vector3 m_normal;
  Vector3 m_point;
  int32_t m_stencil = 0;
};
