#pragma once
// A particle set: the geometry's vertices are the particles' centres, each particle has a
// half-size, and a quad mesh of four corners and two triangles per particle is placed,
// before every draw, facing the current camera. The mesh is built from the particles
// (normals and colours copied to the four corners, fixed texture coordinates for the sets
// asked for) and never saved. The renderer draws it in the particles' place; the mesh
// needs an effect state to draw its triangles, as every mesh does.
//
// The active particles are 0 .. n - 1 with n = min(active quantity, vertex quantity,
// positions held, sizes held).

#include <vector>

#include "engine/scene/Geometry.hpp"
#include "engine/scene/TriMesh.hpp"

class Camera;

class Particles : public Geometry {
  ENGINE_DECLARE_CLASS

 public:
  Particles();
  // Takes over the containers and the sizes (one per particle); all particles active,
  // size adjust 1.
  Particles(int quantity, SmartVector3fDataContainer* positions, SmartVector3fDataContainer* normals,
            SmartColorRGBDataContainer* colors, std::vector<float> sizes, bool useTexture0, bool useTexture1,
            bool useTexture2, bool useTexture3, bool useTextureB);
  ~Particles() override;

  // Builds a fresh quad mesh in place of the previous one.
  void BuildMesh();
  // Places the active particles' quads facing the camera, in the particles' model space.
  void PlaceQuads(const Camera& camera);
  void RefreshMeshNormals();
  void RefreshMeshColours();
  int GetPlacedQuantity() const;

  TriMesh* GetMesh() const { return m_mesh; }
  std::vector<float>& GetSizes() { return m_sizes; }
  const std::vector<float>& GetSizes() const { return m_sizes; }

  int32_t activeQuantity = 0;
  float sizeAdjust = 0.0f;
  bool useTexture[TEXCOORD_SETS] = {false, false, false, false};
  bool useTextureB = false;

  void Draw(Renderer& renderer) override;

  // Record after the Geometry part: active quantity, size adjust, use texture0 (1 byte),
  // the vertex quantity's sizes, use texture1, 2, 3 and B (1 byte each).
  void Load(Stream& stream, LinkRecord& record) override;
  // The Geometry's links, then a fresh mesh from the linked containers.
  void Link(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 private:
  std::vector<float> m_sizes;
  SmartPointer<TriMesh> m_mesh;
};
