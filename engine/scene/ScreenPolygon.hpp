#pragma once
// A convex polygon drawn in screen space: not a scene object but a wrapper of a mesh that
// holds the polygon as a triangle fan (0, j, j + 1).

#include "engine/scene/TriMesh.hpp"

class ScreenPolygon : public Object {
  ENGINE_DECLARE_CLASS

 public:
  ScreenPolygon();
  // The fan of `count` vertices; with fewer than three there is no triangle.
  ScreenPolygon(int count, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* const texcoords[Geometry::TEXCOORD_SETS],
                SmartVector2fDataContainer* texcoordsB);
  ~ScreenPolygon() override;

  TriMesh* GetMesh() const { return m_mesh; }
  // The mesh's shaders and states, once resolved, then the renderer's DrawScreenPolygon;
  // nothing without a drawable mesh.
  void Draw(Renderer& renderer);

  // Record after the Object part: the mesh's link id.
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

  SmartPointer<TriMesh> m_mesh;
};
