#pragma once
// A flat polygonal opening of a convex region, in the region's model space, and the region
// it looks into (not counted: two regions see each other through their portals). Drawing
// an open portal narrows the camera to the wedge between the eye and the portal's edges
// while the adjacent region draws. The planes face into the wedge when the vertices run
// counter-clockwise as seen from the region that looks through the portal.

#include <vector>

#include "engine/core/Matrix3.hpp"
#include "engine/core/Object.hpp"
#include "engine/core/Vector3.hpp"

class ConvexRegion;
class Renderer;

class Portal : public Object {
  ENGINE_DECLARE_CLASS

 public:
  Portal();
  Portal(std::vector<Vector3> modelVertices, ConvexRegion* adjacent, bool open);
  ~Portal() override;

  int GetVertexQuantity() const { return static_cast<int>(m_model.size()); }
  const std::vector<Vector3>& GetModelVertices() const { return m_model; }
  const std::vector<Vector3>& GetWorldVertices() const { return m_world; }
  ConvexRegion* GetAdjacentRegion() const { return m_checked ? m_adjacent : nullptr; }
  void SetAdjacentRegion(ConvexRegion* region) {
    m_adjacent = region;
    m_checked = true;
  }
  // For the regions that hold this portal, after a load: the adjacent region an image
  // named stays only when each holder finds it in its own scene (where it lives as long as
  // the holder does); until one has, the portal looks into nothing.
  void CheckAdjacentRegion(const Object* holderRoot);

  // World vertex i = s (R model vertex i) + T.
  void UpdateWorldVertices(const Matrix3& rotate, const Vector3& translate, float scale);
  void Draw(Renderer& renderer);

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  bool open = false;

 private:
  std::vector<Vector3> m_model;
  std::vector<Vector3> m_world;
  ConvexRegion* m_adjacent = nullptr;
  bool m_checked = true;
};
