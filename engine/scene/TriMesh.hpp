#pragma once
// The indexed triangle mesh: an index container read as a triangle list (type 4: triangle
// t uses indices 3t, 3t+1, 3t+2) or strip (type 5: t, t+1, t+2), a triangle count and an
// optional smoothing-group number per triangle. A mesh that arrives with groups but no
// normals builds, per triangle, the list of vertices that share its smoothing and sums
// their face normals.
//
// A mesh is drawable only while its indices fit its arrays: enough indices for its
// triangles, each in range of every present per-vertex array, and a group per triangle
// when it has groups. The check runs whenever the arrays change through the mesh; an
// invalid mesh is drawn, picked and smoothed as an empty one and keeps its data as loaded.

#include <vector>

#include "engine/scene/Geometry.hpp"
#include "engine/scene/RayHit.hpp"

class TriMesh;

// A pick of a mesh triangle: the hit point is b0 P0 + b1 P1 + b2 P2.
class TriMeshRayHit : public RayHit {
 public:
  TriMeshRayHit(TriMesh* mesh, float t, int triangle, float b0, float b1, float b2);
  int triangle;
  float b0, b1, b2;
};

class TriMesh : public Geometry {
  ENGINE_DECLARE_CLASS

 public:
  enum PrimitiveType : int32_t {
    POINTS = 0,
    LINES,
    LINE_LOOP,
    LINE_STRIP,
    TRIANGLES,
    TRIANGLE_STRIP,
    TRIANGLE_FAN,
    QUADS,
    QUAD_STRIP,
    POLYGON
  };

  TriMesh();
  TriMesh(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
          SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* texcoords0, int triangleQuantity,
          SmartIntDataContainer* indices, SmartVector2fDataContainer* texcoords1 = nullptr,
          SmartVector2fDataContainer* texcoords2 = nullptr, SmartVector2fDataContainer* texcoords3 = nullptr,
          SmartVector2fDataContainer* texcoordsB = nullptr, VertexShader* vertexShader = nullptr,
          PixelShader* pixelShader = nullptr, SmartIntDataContainer* groups = nullptr);
  ~TriMesh() override;

  virtual void SplitVerticesByGroup();
  virtual void FreeVertexBlocks();

  // False, outputs untouched, for a type other than 4 and 5 or a triangle whose indices
  // are missing or out of range of the positions.
  bool GetTriangleIndices(int t, int& i0, int& i1, int& i2) const;
  bool GetTriangleVertices(int t, Vector3& p0, Vector3& p1, Vector3& p2) const;
  void Resize(int vertexQuantity, int triangleQuantity);
  void SetArrays(int vertexQuantity, SmartVector3fDataContainer* vertices, SmartVector3fDataContainer* normals,
                 SmartColorRGBDataContainer* colors, SmartVector2fDataContainer* const texcoords[TEXCOORD_SETS],
                 SmartVector2fDataContainer* texcoordsB, int triangleQuantity, SmartIntDataContainer* indices,
                 SmartIntDataContainer* groups);

  bool IsDrawable() const { return m_drawable; }
  int32_t GetPrimitiveType() const { return m_primitiveType; }
  void SetPrimitiveType(int32_t type);
  int GetTriangleQuantity() const { return m_triangleQuantity; }
  SmartIntDataContainer* GetIndices() const { return m_indices; }
  SmartIntDataContainer* GetGroups() const { return m_groups; }
  // The smoothing list of triangle t (vertex indices ended by -1); null for none.
  const int32_t* GetSmoothingList(int t) const;
  int GetSmoothingListCount() const { return static_cast<int>(m_smoothing.size()); }

  void ComputeNormals() override;
  void SetBufferUsage() override;
  void Draw(Renderer& renderer) override;
  // Carries the ray into model space with the world rotate, translate and scale.
  void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;
  // A mesh sharing every array and both shaders, of the same primitive type.
  Object* Clone() override;
  // Groups without normals: the smoothing lists, then the normals.
  void OnLoaded() override;

  // Recomputes the drawable flag; one debugger line when the mesh is invalid.
  bool Validate();

 protected:
  std::unique_ptr<StringTree> BuildMeshTree() const;
  // For meshes that show a prefix of their index array: changes the count alone, with no
  // new validity check (a smaller count of a valid mesh stays valid).
  void SetShownTriangleQuantity(int quantity) { m_triangleQuantity = quantity; }

 private:
  bool HasTriangles() const { return m_primitiveType == TRIANGLES || m_primitiveType == TRIANGLE_STRIP; }
  int NeededIndexCount() const;
  bool IndicesOf(int t, int& i0, int& i1, int& i2) const;
  // The normals the mesh registers and links: none when its groups rebuild them after
  // loading (a record of them would load as an object nothing holds, and a reload would
  // save different bytes).
  const SmartVector3fDataContainer* StoredNormals() const {
    return HasElements(m_groups.Get()) ? nullptr : m_normals.Get();
  }

  int32_t m_primitiveType = TRIANGLES;
  int32_t m_triangleQuantity = 0;
  SmartPointer<SmartIntDataContainer> m_indices;
  SmartPointer<SmartIntDataContainer> m_groups;
  // One entry per triangle; an empty entry stands for none.
  std::vector<std::vector<int32_t>> m_smoothing;
  bool m_drawable = true;
};
