#pragma once
// Deforms a geometry by weighted bones: every update rebuilds the target's vertex positions
// in world space. A vertex that influences name is the weighted sum of its offsets carried
// by the bones' world matrices (weights are used as stored, not normalised); every other
// vertex is its rest position carried by the target's world matrix with offset. The target
// is flagged as holding world-space vertices, then rebuilds its normals (meshes with
// triangle groups) and its model bound.
//
// Runs in mode POSTPROCESS, when the bones' world matrices are current. Bones are plain
// pointers, neither counted nor released. An influence whose vertex index is outside the
// target's vertex array is skipped; the rest positions and the mask are taken again when
// the target's vertex quantity changes.

#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/core/Vector3.hpp"

class Spatial;

class SkinController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  struct Influence {
    int32_t vertex = 0;
    float weight = 0.0f;
    Vector3 offset;  // in the bone's own space
  };

  SkinController();
  ~SkinController() override;

  // Replaces the bones and their influences (one list per bone).
  void SetBones(std::vector<Spatial*> bones, std::vector<std::vector<Influence>> influences);
  int GetBoneQuantity() const { return static_cast<int>(m_bones.size()); }
  Spatial* GetBone(int i) const { return i >= 0 && i < GetBoneQuantity() ? m_bones[i] : nullptr; }
  const std::vector<Influence>& GetInfluences(int i) const { return m_influences[i]; }
  bool IsInitialised() const { return m_initialised; }

  // Always true; the time is not used.
  bool Update(float time) override;

  // Record after the Controller part: bone quantity B, B bone link ids, B influence
  // counts, then each bone's influences (vertex index, weight, offset: 20 bytes). A count
  // of 0 or less reads no records and is saved back as read.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void CheckBackPointers() override;

 private:
  void Initialise(int vertexQuantity, const Vector3* positions);
  int InfluenceRecords() const;

  std::vector<Spatial*> m_bones;
  std::vector<int32_t> m_counts;  // as read; the influence lists hold max(count, 0)
  std::vector<std::vector<Influence>> m_influences;
  bool m_initialised = false;
  std::vector<uint8_t> m_mask;
  std::vector<Vector3> m_rest;
  const Stream* m_linking = nullptr;  // between Link and CheckBackPointers of a load
};
