/*
 * Extends a node with one light that follows it. A transform update runs the node's own work first
 * and then passes the fresh world matrix to the light. The light also takes part in name searches,
 * registration, the record and the string tree, in each case after the node's part, and can be
 * absent throughout.
 */
#include "engine/extras/LightTargetNode.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(LightTargetNode, Node)

LightTargetNode::LightTargetNode(int quantity, int growBy, Light* light) : Node(quantity, growBy), m_light(light) {}
LightTargetNode::~LightTargetNode() = default;

void LightTargetNode::ComputeWorldTransform(float time) {
  // Must come first: it brings worldMatrix up to date, and the light would otherwise be aimed with
  // the matrix of the previous update.
  Node::ComputeWorldTransform(time);
  if (m_light) m_light->SetTargetFromMatrix(worldMatrix);
}

Object* LightTargetNode::GetObjectByName(const char* name) {
  // The light is searched only if the node finds nothing, so on equal names the node's match wins.
  if (Object* found = Node::GetObjectByName(name)) return found;
  return m_light ? m_light->GetObjectByName(name) : nullptr;
}

void LightTargetNode::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  if (m_light) m_light->GetAllObjectsByName(name, objects);
}

void LightTargetNode::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  stream.ReadLinkId(record);
}

void LightTargetNode::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  Light* light = stream.ResolveLink<Light>(record);
  // The node counts the light, so a light that leads back to this node would form a ring that is
  // never released; it is dropped instead.
  m_light = light && !Reaches(light, this) ? light : nullptr;
}

bool LightTargetNode::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_light) m_light->Register(stream);
  return true;
}

void LightTargetNode::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(stream.GetLinkId(m_light));
}

int LightTargetNode::GetDiskUsed() const { return Node::GetDiskUsed() + 4; }

int LightTargetNode::GetMemoryUsed() const {
  // Starts from Spatial and swaps in this class's size, which already includes the Node members;
  // the slot memory is added separately.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(LightTargetNode)) +
         GetSlotMemory();
}

void LightTargetNode::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_light) links.push_back(m_light);
}

std::unique_ptr<StringTree> LightTargetNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const LightTargetNode&>(o).LightTargetNode::GetStringTree(true); },
        LightTargetNode::TYPE);
  // The second child slot exists only when there is a light to fill it.
  auto tree = std::make_unique<StringTree>(1, 0, m_light ? 2 : 1, 0);
  tree->SetString(0, StringTree::FormatTitle(LightTargetNode::TYPE, GetName()));
  tree->SetChild(0, Spatial::GetStringTree(false));
  if (m_light) tree->SetChild(1, m_light->GetStringTree(false));
  return tree;
}
