#pragma once
// The part that camera, camera target and light nodes share: one counted object (a camera
// or a light), stored as a link after the Node record, registered after the children and
// searched after them.

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Node.hpp"

template <class T>
class HoldingNode : public Node {
 public:
  ~HoldingNode() override = default;

  T* GetHeld() const { return m_held; }
  void SetHeld(T* held) { m_held = held; }

  void Load(Stream& stream, LinkRecord& record) override {
    Node::Load(stream, record);
    stream.ReadLinkId(record);
  }
  void Link(Stream& stream, LinkRecord& record) override {
    Node::Link(stream, record);
    T* held = stream.ResolveLink<T>(record);
    m_held = held && !Reaches(held, this) ? held : nullptr;
  }
  bool Register(Stream& stream) override {
    if (!Node::Register(stream)) return false;
    if (m_held) m_held->Register(stream);
    return true;
  }
  void Save(Stream& stream) const override {
    Node::Save(stream);
    stream.Write(stream.GetLinkId(m_held));
  }
  int GetDiskUsed() const override { return Node::GetDiskUsed() + 4; }
  Object* GetObjectByName(const char* name) override {
    if (Object* found = Node::GetObjectByName(name)) return found;
    return m_held ? m_held->GetObjectByName(name) : nullptr;
  }
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override {
    Node::GetAllObjectsByName(name, objects);
    if (m_held) m_held->GetAllObjectsByName(name, objects);
  }
  void GetCountedLinks(std::vector<Object*>& links) const override {
    Node::GetCountedLinks(links);
    if (m_held) links.push_back(m_held);
  }

 protected:
  HoldingNode(T* held, int quantity, int growBy) : Node(quantity, growBy), m_held(held) {}

  // The title, the Spatial tree (the child slots are not shown) and the held object's tree.
  std::unique_ptr<StringTree> GetHolderTree(const TypeRecord& type) const {
    auto tree = std::make_unique<StringTree>(1, 0, 1, 1);
    tree->SetString(0, StringTree::FormatTitle(type, GetName()));
    tree->SetChild(0, Spatial::GetStringTree(false));
    if (m_held) tree->SetChild(1, m_held->GetStringTree(false));
    return tree;
  }

  SmartPointer<T> m_held;
};
