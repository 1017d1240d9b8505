#pragma once
// One joint of an inverse-kinematics chain: the node that may move, and per axis (x, y, z
// of the parent's world frame) whether it may shift and turn, within which limits and with
// which damping. The node is a plain pointer, neither counted nor released: it usually
// holds the controller that holds this joint, and a counted link back would keep both
// alive. Limits with min > max are taken as given.

#include "engine/core/Object.hpp"
#include "engine/core/Vector3.hpp"

class Spatial;

class IKJoint : public Object {
  ENGINE_DECLARE_CLASS

 public:
  explicit IKJoint(Spatial* object = nullptr);
  ~IKJoint() override;

  void SetTranslationRange(int axis, float min, float max);
  void SetRotationRange(int axis, float min, float max);

  Spatial* GetObject() const { return m_object; }
  void SetObject(Spatial* object) { m_object = object; }

  // Axis i of the joint: column i of the parent's world rotate, the unit axis without one.
  Vector3 GetAxis(int i) const;
  // The node's world rotate and translate from its local transform and its parent's world
  // fields; the full form also refreshes the world scale.
  void UpdateWorldRotateAndTranslate();
  void UpdateWorldScale();

  bool allowTranslation[3] = {false, false, false};
  float minTranslation[3];
  float maxTranslation[3];
  float dampTranslation[3] = {1.0f, 1.0f, 1.0f};
  bool allowRotation[3] = {false, false, false};
  float minRotation[3];
  float maxRotation[3];
  float dampRotation[3] = {1.0f, 1.0f, 1.0f};

  // Record after the Object part (82 bytes): allow trn (3 bytes), min, max and damp trn
  // (3 floats each), allow rot (3 bytes), min, max and damp rot, the node's link id.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void CheckBackPointers() override;

 private:
  Spatial* m_object;
  const Stream* m_linking = nullptr;  // between Link and CheckBackPointers of a load
};
