/*
 * Selects one child by camera distance, putting off the transform work below the node until it is
 * drawn. An update only records its time and merges bounds; Draw then has SelectChild run the real
 * transform update, scale the bands and set the active child before SwitchNode draws it. Each
 * model band array has a world array of the same length holding squared distances, which is
 * derived anew at every selection and so is not streamed.
 */
#include "engine/extras/DlodNode.hpp"

#include <algorithm>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_CLASS(DlodNode, SwitchNode)

namespace {

// m floats after their count; false, with the stream failed, on a negative or oversized m.
bool ReadBands(Stream& stream, std::vector<float>& model, std::vector<float>& world) {
  // The world array is sized along with the model one because SelectChild writes it by the model
  // array's indices.
  int32_t count = 0;
  stream.Read(count);
  if (count < 0) {
    stream.Fail();
    return false;
  }
  if (!stream.CanRead(count, 4)) return false;
  model.assign(static_cast<size_t>(count), 0.0f);
  world.assign(static_cast<size_t>(count), 0.0f);
  // An empty list is a success and needs no read.
  return count == 0 || stream.ReadArray(model.data(), count);
}

}  // namespace

DlodNode::DlodNode(int quantity, int growBy)
    : SwitchNode(quantity, growBy),
      m_modelMin(static_cast<size_t>(std::max(quantity, 0)), 0.0f),
      m_modelMax(m_modelMin.size(), 0.0f),
      m_worldMinSquared(m_modelMin.size(), 0.0f),
      m_worldMaxSquared(m_modelMin.size(), 0.0f) {}

DlodNode::~DlodNode() = default;

void DlodNode::GrowBands(std::vector<float>& model, std::vector<float>& world, int index) {
  const size_t needed = static_cast<size_t>(index) + 1;
  if (model.size() >= needed) return;
  // Grows by at least the node's grow step, a negative step counting as 0: with 1 band, a step of
  // 3 and index 2, the size becomes max(3, 4) = 4. The spare bands are [0, 0), which hold no
  // distance and so are never selected.
  const size_t grown = std::max(needed, model.size() + static_cast<size_t>(std::max(GetGrowBy(), 0)));
  model.resize(grown, 0.0f);
  world.resize(grown, 0.0f);
}

void DlodNode::SetModelMinDistance(int index, float value) {
  if (index < 0) return;
  GrowBands(m_modelMin, m_worldMinSquared, index);
  m_modelMin[index] = value;
}

void DlodNode::SetModelMaxDistance(int index, float value) {
  if (index < 0) return;
  GrowBands(m_modelMax, m_worldMaxSquared, index);
  m_modelMax[index] = value;
}

void DlodNode::SetModelDistances(int index, float min, float max) {
  SetModelMinDistance(index, min);
  SetModelMaxDistance(index, max);
}

void DlodNode::ComputeWorldTransform(float time) {
  m_updateTime = time;
  // Only the bounds are merged here, from the children as they stand; their transforms stay as
  // they were until SelectChild runs.
  Node::ComputeWorldBound();
}

void DlodNode::SelectChild(const Vector3& location) {
  // This must be Node's version, as this class's override would only store the time again. It also
  // has to come first, since the centre and the bands below use the world transform it computes.
  Node::ComputeWorldTransform(m_updateTime);
  m_worldCenter = worldTranslate + worldScale * (worldRotate * m_modelCenter);
  const float s2 = worldScale * worldScale;
  // Comparing squares avoids a square root: at world scale 2 the band [5, 10) becomes [100, 400),
  // and a camera 15 units away gives 225, which is inside.
  for (size_t i = 0; i < m_modelMin.size(); ++i) m_worldMinSquared[i] = s2 * m_modelMin[i] * m_modelMin[i];
  for (size_t i = 0; i < m_modelMax.size(); ++i) m_worldMaxSquared[i] = s2 * m_modelMax[i] * m_modelMax[i];

  // Cleared first, so that a distance in a gap between bands leaves no child active.
  SetActiveChild(SN_INVALID_CHILD);
  // The min and max arrays grow separately, so only slots that have a child slot and both edges
  // can be chosen.
  const int slots = std::min({GetQuantity(), static_cast<int>(m_modelMin.size()), static_cast<int>(m_modelMax.size())});
  const float d2 = (m_worldCenter - location).SquaredLength();
  for (int i = 0; i < slots; ++i) {
    if (m_worldMinSquared[i] <= d2 && d2 < m_worldMaxSquared[i]) {
      SetActiveChild(i);
      return;
    }
  }
}

void DlodNode::Draw(Renderer& renderer) {
  SmartPointer<Camera> camera = renderer.GetCamera();
  if (!camera) return;
  SelectChild(camera->GetLocation());
  camera = nullptr;
  SwitchNode::Draw(renderer);
}

// ---- stream ----

void DlodNode::Load(Stream& stream, LinkRecord& record) {
  SwitchNode::Load(stream, record);
  stream.ReadArray(&m_modelCenter.x, 3);
  if (!ReadBands(stream, m_modelMin, m_worldMinSquared)) return;
  ReadBands(stream, m_modelMax, m_worldMaxSquared);
}

void DlodNode::Save(Stream& stream) const {
  SwitchNode::Save(stream);
  stream.WriteArray(&m_modelCenter.x, 3);
  stream.Write(static_cast<int32_t>(m_modelMin.size()));
  stream.WriteArray(m_modelMin.data(), static_cast<int>(m_modelMin.size()));
  stream.Write(static_cast<int32_t>(m_modelMax.size()));
  stream.WriteArray(m_modelMax.data(), static_cast<int>(m_modelMax.size()));
}

int DlodNode::GetDiskUsed() const {
  // The 20 bytes are the centre (12) and the two counts (4 each).
  return SwitchNode::GetDiskUsed() + 20 + 4 * static_cast<int>(m_modelMin.size() + m_modelMax.size());
}

int DlodNode::GetMemoryUsed() const {
  // Counted up from Spatial, so the child slots are added here; the 16 bytes are one float in each
  // of the four band arrays.
  return Spatial::GetMemoryUsed() - static_cast<int>(sizeof(Spatial)) + static_cast<int>(sizeof(DlodNode)) +
         GetSlotMemory() + 16 * static_cast<int>(m_modelMin.size());
}

std::unique_ptr<StringTree> DlodNode::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const DlodNode&>(o).DlodNode::GetStringTree(true); },
        DlodNode::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(DlodNode::TYPE, GetName()));
  tree->SetChild(0, SwitchNode::GetStringTree(false));
  return tree;
}
