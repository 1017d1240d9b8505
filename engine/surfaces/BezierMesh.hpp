#pragma once
// A surface of Bezier patches. The mesh's own Geometry arrays hold the control data that
// its patches share (positions, and optionally colours and unit-0 texture coordinates;
// the normal array is empty); one inner triangle mesh holds every patch's tessellation at
// the mesh's level, the patches' blocks one after another in patch order. Drawing,
// render-state resolution and picking go through the inner mesh, which is not itself in
// the scene graph: each transform update hands it this mesh's world transform, matrices
// and update time, and each bound update this mesh's world bound, so that it is drawn and
// picked where this mesh is.
//
// Only an effect on the inner mesh draws its triangles; effects on the Bezier mesh itself
// are updated with it but never drawn, as on any node that is no triangle mesh. The model
// bound is fitted to the control points, which enclose the surface.
//
// A loaded mesh draws the inner mesh stored with it; only SetTessellationLevel tessellates
// again. Every re-tessellation writes the channels this mesh produces: normals when it was
// built with them (a loaded one: when its stored inner mesh has normals), colours with
// control colours, unit-0 texture coordinates with control texture coordinates; the other
// texture units stay empty.

#include <vector>

#include "engine/scene/RayHit.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/surfaces/BezierPatch.hpp"

class BezierMesh;

// A pick of a Bezier surface: the patch's position in the mesh's patch array, the
// triangle's number among that patch's triangles, and the hit point's barycentric weights
// in the order of the triangle mesh's pick.
class BezierMeshRayHit : public RayHit {
 public:
  BezierMeshRayHit(BezierMesh* mesh, float t, int patch, int triangle, float b0, float b1, float b2);
  int patch;
  int triangle;
  float b0, b1, b2;
};

class BezierMesh : public Geometry {
  ENGINE_DECLARE_CLASS

 public:
  BezierMesh();
  // Control data and patches; the mesh is tessellated at level 0 at once. Null colours or
  // texture coordinates mean none. The inner mesh gets one model effect, which draws it.
  BezierMesh(int vertexQuantity, SmartVector3fDataContainer* controlVertices, bool withNormals,
             SmartColorRGBDataContainer* controlColors, SmartVector2fDataContainer* controlTexcoords,
             std::vector<SmartPointer<BezierPatch>> patches);
  ~BezierMesh() override;

  // Tessellates every patch at `level` into the inner mesh. False, with the level and the
  // inner mesh as they were, when the level lies outside 0 to BezierPatch::MAX_LEVEL, a
  // patch is null or has another index count than its class needs (or a cylinder level out
  // of range), an index lies outside a control array the tessellation reads, the totals
  // do not fit in int32, or there is no inner mesh.
  bool SetTessellationLevel(int level);
  int GetTessellationLevel() const { return m_level; }
  int GetPatchQuantity() const { return static_cast<int>(m_patches.size()); }
  BezierPatch* GetPatch(int i) const;
  TriMesh* GetMesh() const { return m_mesh; }

  void Draw(Renderer& renderer) override;
  void ComputeWorldTransform(float time) override;
  void ComputeWorldBound() override;
  void ResolveRenderStates(RenderStateStack& stack) override;
  // One BezierMeshRayHit per triangle of the inner mesh met, when the ray meets the world
  // bound. Triangles are counted per patch at the mesh's level; a null patch counts for
  // none, and no triangle past those the inner mesh holds is read.
  void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) override;

  // Record after the Geometry part: int32 patch quantity, three legacy int32 in images of
  // version 1.01 and older (skipped, never written), int32 level, the patches' link ids,
  // the inner mesh's link id.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;
  // This mesh first, then the patches in order, then the inner mesh.
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;

 private:
  // Whether SetTessellationLevel may run at `level`; the totals when it may.
  bool CheckTessellation(int level, int& vertices, int& triangles) const;
  std::unique_ptr<StringTree> BuildMeshTree() const;

  std::vector<SmartPointer<BezierPatch>> m_patches;
  SmartPointer<TriMesh> m_mesh;
  int32_t m_level = 0;
  bool m_withNormals = false;
  // Loaded: whether normals are produced follows the stored inner mesh.
  bool m_normalsFromMesh = false;
};
