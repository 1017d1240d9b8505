#pragma once
// The grouping object of a scene: child slots (a slot may be empty), every pass handed
// down to the children, and a bound that merges theirs. A child is in at most one node and
// names it as its parent; a node never holds itself or one of its ancestors.

#include <vector>

#include "engine/scene/Spatial.hpp"

class Node : public Spatial {
  ENGINE_DECLARE_CLASS

 public:
  explicit Node(int quantity = 1, int growBy = 1);
  ~Node() override;

  // The slot index; -1 (nothing stored) for a child that has a parent already or that is
  // this node or one of its ancestors. A null child takes the first empty slot uncounted.
  int AddChild(Spatial* child);
  int RemoveChild(Spatial* child);
  // The previous occupant. A refused child (as for AddChild) stores nothing and returns
  // null; an index at or beyond the quantity grows the slots to index + grow by.
  SmartPointer<Spatial> PutChildAt(int index, Spatial* child);
  SmartPointer<Spatial> TakeChildAt(int index);
  SmartPointer<Spatial> GetChildAt(int index) const;
  // Whether the child may be stored here: not null, no parent, not this node or an
  // ancestor of it.
  bool CanAdopt(const Spatial* child) const;

  int GetQuantity() const { return static_cast<int>(m_children.size()); }
  int GetUsed() const { return m_used; }
  int GetGrowBy() const { return m_growBy; }

  void RunPreprocessControllers(float time) override;
  void RunPostprocessControllers(float time) override;
  void CollectRayHits(const Vector3& origin, const Vector3& direction, std::vector<RayHit*>& hits) override;
  void Draw(Renderer& renderer) override;
  void ComputeWorldTransform(float time) override;
  void ComputeWorldBound() override;
  void ResolveRenderStates(RenderStateStack& stack) override;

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

 protected:
  // The transform and bound of every child, in slot order.
  void UpdateChildren(float time);
  void DrawChildren(Renderer& renderer);
  std::unique_ptr<StringTree> GetNodeTree() const;
  int GetSlotMemory() const { return GetQuantity() * static_cast<int>(sizeof(void*)); }

  std::vector<SmartPointer<Spatial>> m_children;

 private:
  void GrowTo(size_t quantity);

  int m_growBy;
  int m_used = 0;
};
