/*
 * Draws a room together with what is seen through its portals, and carries the portal list through
 * updates, streaming and name searches. Loading takes two passes: Load reads the link ids and
 * sizes the list with nulls, then Link fills those entries in the same order. An entry may stay
 * null, so drawing, updating and searching test each one first, while Save still writes an id for
 * it.
 */
#include "engine/extras/ConvexRegion.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(ConvexRegion, BspNode)

ConvexRegion::ConvexRegion() = default;

ConvexRegion::ConvexRegion(std::vector<SmartPointer<Portal>> portals, Spatial* representation)
    : m_portals(std::move(portals)) {
  SetRepresentation(representation);
}

ConvexRegion::~ConvexRegion() = default;

void ConvexRegion::Draw(Renderer& renderer) {
  // The flag is set only while this region's own draw is running: if A's portal leads to B and B's
  // back to A, the second call on A returns here. Clearing it at the end lets A be drawn again
  // through another portal or in the next frame.
  if (m_visited) return;
  m_visited = true;
  for (auto& portal : m_portals)
    if (portal) portal->Draw(renderer);
  Node::Draw(renderer);
  m_visited = false;
}

void ConvexRegion::ComputeWorldTransform(float time) {
  // The portals are placed with this region's world transform, so Node has to compute that first.
  Node::ComputeWorldTransform(time);
  for (auto& portal : m_portals)
    if (portal) portal->UpdateWorldVertices(worldRotate, worldTranslate, worldScale);
}

void ConvexRegion::Load(Stream& stream, LinkRecord& record) {
  BspNode::Load(stream, record);
  int32_t count = 0;
  stream.Read(count);
  if (count < 0) {
    stream.Fail();
    return;
  }
  if (!stream.CanRead(count, 4)) return;
  for (int32_t i = 0; i < count; ++i) stream.ReadLinkId(record);
  m_portals.assign(static_cast<size_t>(count), nullptr);
}

void ConvexRegion::Link(Stream& stream, LinkRecord& record) {
  BspNode::Link(stream, record);
  for (auto& portal : m_portals) {
    Portal* linked = stream.ResolveLink<Portal>(record);
    // A portal from which this region can be reached is refused, as holding it would close a ring
    // of references; its slot stays, as null.
    portal = linked && !Reaches(linked, this) ? linked : nullptr;
  }
}

bool ConvexRegion::Register(Stream& stream) {
  if (!BspNode::Register(stream)) return false;
  for (auto& portal : m_portals)
    if (portal) portal->Register(stream);
  return true;
}

void ConvexRegion::Save(Stream& stream) const {
  BspNode::Save(stream);
  stream.Write(static_cast<int32_t>(m_portals.size()));
  for (const auto& portal : m_portals) stream.Write(stream.GetLinkId(portal));
}

// Four bytes for the count and four per link id, matching Save: 3 portals add 16.
int ConvexRegion::GetDiskUsed() const { return BspNode::GetDiskUsed() + 4 + 4 * GetPortalQuantity(); }

int ConvexRegion::GetMemoryUsed() const {
  return BspNode::GetMemoryUsed() - static_cast<int>(sizeof(BspNode)) + static_cast<int>(sizeof(ConvexRegion)) +
         4 * GetPortalQuantity();
}

std::unique_ptr<StringTree> ConvexRegion::GetStringTree(bool expand) const {
  auto build = [](const Object& o) {
    const ConvexRegion& self = static_cast<const ConvexRegion&>(o);
    auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
    tree->SetString(0, StringTree::FormatTitle(ConvexRegion::TYPE, self.GetName()));
    // The qualified call is needed: a virtual one would come back to this class instead of
    // describing the BspNode part.
    tree->SetChild(0, self.BspNode::GetStringTree(false));
    return tree;
  };
  if (!expand) return std::make_unique<StringTree>(*this, build, ConvexRegion::TYPE);
  return build(*this);
}

Object* ConvexRegion::GetObjectByName(const char* name) {
  if (Object* found = BspNode::GetObjectByName(name)) return found;
  for (auto& portal : m_portals)
    if (portal)
      if (Object* found = portal->GetObjectByName(name)) return found;
  return nullptr;
}

void ConvexRegion::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  BspNode::GetAllObjectsByName(name, objects);
  for (auto& portal : m_portals)
    if (portal) portal->GetAllObjectsByName(name, objects);
}

void ConvexRegion::GetCountedLinks(std::vector<Object*>& links) const {
  BspNode::GetCountedLinks(links);
  for (const auto& portal : m_portals)
    if (portal) links.push_back(portal.Get());
}

void ConvexRegion::CheckBackPointers() {
  BspNode::CheckBackPointers();
  const Spatial* root = this;
  while (root->GetParent()) root = root->GetParent();
  for (auto& portal : m_portals)
    if (portal) portal->CheckAdjacentRegion(root);
}
