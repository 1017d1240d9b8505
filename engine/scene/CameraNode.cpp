#include "engine/scene/CameraNode.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(CameraNode, Node)
ENGINE_IMPLEMENT_CLASS(CameraTargetNode, Node)

// ---- the shared part ----

CameraHoldingNode::CameraHoldingNode(Camera* camera, int quantity, int growBy)
    : Node(quantity, growBy), m_camera(camera) {}

CameraHoldingNode::~CameraHoldingNode() = default;

void CameraHoldingNode::Load(Stream& stream, LinkRecord& record) {
  Node::Load(stream, record);
  stream.ReadLinkId(record);
}

void CameraHoldingNode::Link(Stream& stream, LinkRecord& record) {
  Node::Link(stream, record);
  Camera* camera = stream.ResolveLink<Camera>(record);
  m_camera = camera && !Reaches(camera, this) ? camera : nullptr;
}

bool CameraHoldingNode::Register(Stream& stream) {
  if (!Node::Register(stream)) return false;
  if (m_camera) m_camera->Register(stream);
  return true;
}

void CameraHoldingNode::Save(Stream& stream) const {
  Node::Save(stream);
  stream.Write(stream.GetLinkId(m_camera));
}

int CameraHoldingNode::GetDiskUsed() const { return Node::GetDiskUsed() + 4; }

Object* CameraHoldingNode::GetObjectByName(const char* name) {
  if (Object* found = Node::GetObjectByName(name)) return found;
  return m_camera ? m_camera->GetObjectByName(name) : nullptr;
}

void CameraHoldingNode::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Node::GetAllObjectsByName(name, objects);
  if (m_camera) m_camera->GetAllObjectsByName(name, objects);
}

void CameraHoldingNode::GetCountedLinks(std::vector<Object*>& links) const {
  Node::GetCountedLinks(links);
  if (m_camera) links.push_back(m_camera);
}

std::unique_ptr<StringTree> CameraHoldingNode::GetHolderTree(const TypeRecord& type) const {
  auto tree = std::make_unique<StringTree>(1, 0, 1, 1);
  tree->SetString(0, StringTree::FormatTitle(type, GetName()));
  tree->SetChild(0, Spatial::GetStringTree(false));
  if (m_camera) tree->SetChild(1, m_camera->GetStringTree(false));
  return tree;
}

// ---- CameraNode ----

CameraNode::CameraNode(Camera* camera, int quantity, int growBy) : CameraHoldingNode(camera, quantity, growBy) {}
CameraNode::~CameraNode() = default;

void CameraNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  // The offset world matrix is the world matrix times the offset product.
  if (m_camera) m_camera->SetFrameFromMatrix(offsetWorldMatrix);
}

int CameraNode::GetMemoryUsed() const {
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(CameraNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> CameraNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const CameraNode&>(o).CameraNode::GetStringTree(true); },
        CameraNode::TYPE);
  return GetHolderTree(CameraNode::TYPE);
}

// ---- CameraTargetNode ----

CameraTargetNode::CameraTargetNode(Camera* camera, int quantity, int growBy)
    : CameraHoldingNode(camera, quantity, growBy) {}
CameraTargetNode::~CameraTargetNode() = default;

void CameraTargetNode::ComputeWorldTransform(float time) {
  Node::ComputeWorldTransform(time);
  if (m_camera) m_camera->SetTargetFromMatrix(worldMatrix);
}

int CameraTargetNode::GetMemoryUsed() const {
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(CameraTargetNode)) +
         GetSlotMemory();
}

std::unique_ptr<StringTree> CameraTargetNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const CameraTargetNode&>(o).CameraTargetNode::GetStringTree(true); },
        CameraTargetNode::TYPE);
  return GetHolderTree(CameraTargetNode::TYPE);
}
