#pragma once
// A convex room of an indoor scene: a BSP leaf whose slot 1 holds the room's geometry and
// which owns the portals it is seen out of. Drawing it draws, through each open portal,
// the region behind it first, then its own children; a region already being drawn is not
// entered again, so rings of regions end.

#include <vector>

#include "engine/extras/BspNode.hpp"
#include "engine/extras/Portal.hpp"

class ConvexRegion : public BspNode {
  ENGINE_DECLARE_CLASS

 public:
  ConvexRegion();
  ConvexRegion(std::vector<SmartPointer<Portal>> portals, Spatial* representation);
  ~ConvexRegion() override;

  int GetPortalQuantity() const { return static_cast<int>(m_portals.size()); }
  Portal* GetPortal(int index) const {
    return index >= 0 && index < GetPortalQuantity() ? m_portals[static_cast<size_t>(index)].Get() : nullptr;
  }
  SmartPointer<Spatial> GetRepresentation() const { return GetChildAt(1); }
  SmartPointer<Spatial> SetRepresentation(Spatial* representation) { return PutChildAt(1, representation); }
  SmartPointer<Spatial> TakeRepresentation() { return TakeChildAt(1); }

  void Draw(Renderer& renderer) override;
  // Node's update (the plane stays as it is), then the portals' world vertices.
  void ComputeWorldTransform(float time) override;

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
  // A portal's adjacent region from an image stays only when it is in this region's own
  // scene (reached from its root), so that it cannot be freed while the portal lives on.
  void CheckBackPointers() override;

 private:
  std::vector<SmartPointer<Portal>> m_portals;
  bool m_visited = false;
};
