#pragma once
// Values animated through three one-channel tracks, one per axis: three child controllers
// (X, Y, Z; float controllers whose target is the composite) write the composite's own
// fields 992, 993 and 994, then the composite writes the combined value into its target's
// field: a rotation quaternion from three Euler angles and an axis ordering, or a 3-vector.

#include "engine/animation/RawKeyOstiController.hpp"

class PerAxisOstiController : public OstiController {
 public:
  // Parameter IDs of the composite's own fields.
  enum : int32_t { PARAM_FIRST = 992, PARAM_SECOND = 993, PARAM_THIRD = 994 };

  // The child of an axis (0 X, 1 Y, 2 Z) when it is a raw-key controller; null otherwise.
  RawKeyOstiController* GetAxisController(int axis) const;
  // The child's records; null (and a setter doing nothing) without the child.
  RawKeyList* GetAxisKeys(int axis) const;
  bool SetAxisKeys(int axis, std::unique_ptr<RawKeyList> keys);
  int32_t GetAxisType(int axis) const;
  void SetAxisType(int axis, int32_t type);
  float GetAxisValue(int axis) const { return axis >= 0 && axis < 3 ? m_values[axis] : 0.0f; }
  void SetAxisValue(int axis, float value) {
    if (axis >= 0 && axis < 3) m_values[axis] = value;
  }
  // The controller's name followed by " X", " Y" or " Z" in one shared buffer that the next
  // call overwrites (an unnamed controller gives just the suffix; another axis gives "").
  const char* GetAxisTrackName(int axis) const;

  int PublishParams(PlayerContext* context) override;
  // Answers 1 and builds nothing: the children build their own parameters.
  int32_t BuildParam() { return 1; }
  bool Update(float seconds) override;
  // The range over the children's ranges.
  void UpdateTimeRange() override;
  int GetMemoryUsed() const override;

 protected:
  PerAxisOstiController();
  // Runs the children in X, Y, Z order; the target's field of `type`, or null.
  void* UpdateChildren(float seconds, ParamType type);
  // The title, "ordering =" when `ordering` is not negative, the OstiController part.
  std::unique_ptr<StringTree> BuildTree(const TypeRecord& type, int ordering) const;

  float m_values[3] = {0.0f, 0.0f, 0.0f};
};

class EulerOstiController : public PerAxisOstiController {
  ENGINE_DECLARE_CLASS

 public:
  EulerOstiController();
  // The axes rotated about first, second and third (0 X, 1 Y, 2 Z) for each ordering; an
  // ordering outside 0..5 is evaluated as 0 and kept as stored.
  static const int ORDERINGS[6][3];

  uint8_t* GetOrdering() { return &m_ordering; }
  bool Update(float seconds) override;
  // The rotation R(third) R(second) R(first) of the three angles.
  Quaternion ComputeRotation() const;

  // After the OstiController part: ordering (1 byte) and the three angles.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  uint8_t m_ordering = 0;
};

class IVector3OstiController : public PerAxisOstiController {
  ENGINE_DECLARE_CLASS

 public:
  IVector3OstiController();
  bool Update(float seconds) override;

  // After the OstiController part: x, y, z.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
