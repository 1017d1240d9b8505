/*
 * Skins a geometry in place: Update overwrites the target's vertex array with world-space
 * positions computed from the bones' world matrices. Because the array is overwritten, Initialise
 * first copies it to m_rest and marks in m_mask the vertices that influences name; SetBones and
 * Load clear m_initialised so that the next Update does this again. The bone list, the counts and
 * the influence lists run in parallel, one entry per bone. A load fills the bones in Link and
 * drops the ones nothing keeps alive in CheckBackPointers.
 */
#include "engine/extras/SkinController.hpp"

#include <cstdio>
#include <string>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/StreamHeld.hpp"
#include "engine/scene/Geometry.hpp"

ENGINE_IMPLEMENT_CLASS(SkinController, Controller)

namespace {

// M (p, 1) divided by its w; zero when w is exactly 0.
Vector3 CarryPoint(const Matrix4& m, const Vector3& p) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  m.Transform(in, out);
  // Only an exact zero is caught here, to avoid the division; a tiny w still scales the point up.
  if (out[3] == 0.0f) return Vector3();
  const float inverse = 1.0f / out[3];
  return {out[0] * inverse, out[1] * inverse, out[2] * inverse};
}

}  // namespace

SkinController::SkinController() { m_mode = CM_POSTPROCESS; }
SkinController::~SkinController() = default;

void SkinController::SetBones(std::vector<Spatial*> bones, std::vector<std::vector<Influence>> influences) {
  m_bones = std::move(bones);
  m_influences = std::move(influences);
  // Surplus lists are dropped and missing ones become empty, so 3 bones given with 2 lists leave
  // the third bone with count 0.
  m_influences.resize(m_bones.size());
  m_counts.resize(m_bones.size());
  for (size_t b = 0; b < m_bones.size(); ++b) m_counts[b] = static_cast<int32_t>(m_influences[b].size());
  m_initialised = false;
}

void SkinController::Initialise(int n, const Vector3* positions) {
  m_rest.assign(positions, positions + n);
  m_mask.assign(static_cast<size_t>(n), 0);
  // A vertex is marked as soon as an influence names it, even with weight 0, and then no longer
  // follows its rest position.
  for (const auto& list : m_influences)
    for (const Influence& influence : list)
      if (influence.vertex >= 0 && influence.vertex < n) m_mask[influence.vertex] = 1;
  m_initialised = true;
}

bool SkinController::Update(float) {
  auto* geometry = m_target ? static_cast<Geometry*>(m_target->CastTo(Geometry::TYPE)) : nullptr;
  if (!geometry) return true;
  // Set before the active test, so the target of an inactive controller is flagged as well.
  geometry->verticesInWorld = true;
  if (!m_active) return true;
  SmartVector3fDataContainer* container = geometry->GetVertices();
  const int n = geometry->GetStoredVertexCount();
  if (n <= 0 || !HasElements(container)) return true;
  Vector3* vertices = container->GetArray();
  // Has to come before the zeroing below, because the rest positions are copied from the same
  // array.
  if (!m_initialised || static_cast<int>(m_rest.size()) != n) Initialise(n, vertices);

  for (int i = 0; i < n; ++i) vertices[i] = Vector3();
  for (size_t b = 0; b < m_bones.size(); ++b) {
    const Spatial* bone = m_bones[b];
    // A null bone adds nothing, but its vertices stay marked; one influenced by null bones alone
    // remains at zero.
    if (!bone) continue;
    for (const Influence& influence : m_influences[b]) {
      if (influence.vertex < 0 || influence.vertex >= n) continue;
      // Influences add up across bones: weights 0.25 and 0.75 on carried x values 4 and 8 give 1 +
      // 6 = 7.
      vertices[influence.vertex] += influence.weight * CarryPoint(bone->worldMatrix, influence.offset);
    }
  }
  for (int i = 0; i < n; ++i)
    if (!m_mask[i]) vertices[i] = CarryPoint(geometry->offsetWorldMatrix, m_rest[i]);
  // Normals and bound are derived from the positions, so both wait until every vertex is written.
  geometry->ComputeNormals();
  geometry->ComputeModelBound();
  return true;
}

// ---- stream ----

void SkinController::Load(Stream& stream, LinkRecord& record) {
  Controller::Load(stream, record);
  int32_t quantity = 0;
  stream.Read(quantity);
  if (quantity < 0) {
    stream.Fail();
    return;
  }
  // 8 bytes per bone are its link id and its influence count, checked before anything is sized by
  // the quantity.
  if (!stream.CanRead(quantity, 8)) return;
  for (int b = 0; b < quantity; ++b) stream.ReadLinkId(record);
  // The bones stay null until Link; the ids read above wait in the link record in bone order.
  m_bones.assign(static_cast<size_t>(quantity), nullptr);
  m_counts.assign(static_cast<size_t>(quantity), 0);
  if (quantity > 0) stream.ReadArray(m_counts.data(), quantity);
  m_influences.assign(static_cast<size_t>(quantity), {});
  for (int b = 0; b < quantity && !stream.HasFailed(); ++b) {
    const int32_t count = m_counts[b];
    // The count itself stays in m_counts, so a negative one is written back unchanged while its
    // list is empty.
    if (count <= 0) continue;
    if (!stream.CanRead(count, 20)) return;
    auto& list = m_influences[b];
    list.resize(static_cast<size_t>(count));
    for (Influence& influence : list) {
      stream.Read(influence.vertex);
      stream.Read(influence.weight);
      stream.ReadArray(&influence.offset.x, 3);
    }
  }
  m_initialised = false;
}

void SkinController::Link(Stream& stream, LinkRecord& record) {
  Controller::Link(stream, record);
  // Resolves in the order in which Load read the ids, after the base has taken its own links.
  for (Spatial*& bone : m_bones) bone = stream.ResolveLink<Spatial>(record);
  m_linking = &stream;
}

void SkinController::CheckBackPointers() {
  Controller::CheckBackPointers();
  if (!m_linking) return;
  // One check serves all bones, so the walk over reachable objects happens at most once per load.
  extras::HeldCheck held(*m_linking);
  for (Spatial*& bone : m_bones) held.Keep(bone);
  // Forgets the stream, which makes a later call skip the bones.
  m_linking = nullptr;
}

bool SkinController::Register(Stream& stream) {
  if (!Controller::Register(stream)) return false;
  for (Spatial* bone : m_bones)
    if (bone) bone->Register(stream);
  return true;
}

void SkinController::Save(Stream& stream) const {
  Controller::Save(stream);
  stream.Write(static_cast<int32_t>(m_bones.size()));
  for (const Spatial* bone : m_bones) stream.Write(stream.GetLinkId(bone));
  stream.WriteArray(m_counts.data(), static_cast<int>(m_counts.size()));
  for (const auto& list : m_influences)
    for (const Influence& influence : list) {
      stream.Write(influence.vertex);
      stream.Write(influence.weight);
      stream.WriteArray(&influence.offset.x, 3);
    }
}

int SkinController::InfluenceRecords() const {
  int records = 0;
  // Sums the lists rather than m_counts, whose entries may be negative after a load.
  for (const auto& list : m_influences) records += static_cast<int>(list.size());
  return records;
}

int SkinController::GetDiskUsed() const {
  // 2 bones with 3 influences between them add 4 + 16 + 60 = 80 bytes.
  return Controller::GetDiskUsed() + 4 + 8 * GetBoneQuantity() + 20 * InfluenceRecords();
}

int SkinController::GetMemoryUsed() const {
  return Controller::GetMemoryUsed() - static_cast<int>(sizeof(Controller)) +
         static_cast<int>(sizeof(SkinController)) + 8 * GetBoneQuantity() + 20 * InfluenceRecords();
}

std::unique_ptr<StringTree> SkinController::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const SkinController&>(o).SkinController::GetStringTree(true); },
        SkinController::TYPE);
  auto tree = std::make_unique<StringTree>(2, 0, 2, 0);
  tree->SetString(0, StringTree::FormatTitle(SkinController::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(GetBoneQuantity(), "bone quantity = "));
  tree->SetChild(0, Controller::GetStringTree(false));
  auto bones = std::make_unique<StringTree>(1 + GetBoneQuantity(), 0, 0, 0);
  bones->SetString(0, StringTree::FormatText("bones"));
  for (int b = 0; b < GetBoneQuantity(); ++b) {
    std::string line;
    const Spatial* bone = m_bones[b];
    // A bone without a name, or a null one, is listed by its address instead.
    if (bone && bone->GetName()) {
      line = std::string("<") + bone->GetName() + ">";
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", static_cast<const void*>(bone));
      line = address;
    }
    char count[48];
    std::snprintf(count, sizeof count, " (vertices influenced = %d)", m_counts[b]);
    line += count;
    bones->SetString(1 + b, StringTree::FormatText(line.c_str()));
  }
  tree->SetChild(1, std::move(bones));
  return tree;
}
