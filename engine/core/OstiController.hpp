#pragma once
// The base of the controllers that evaluate the authoring system's keys for one numbered
// parameter of their target. Exported keys are timed in seconds; the controllers turn them
// into ticks with the time base of the current player-context record, check that they sit
// on the document's frame grid, and map times outside the keys' range by their
// out-of-range types (0 and 1 hold, 2 and 3 loop).
//
// Stream part after the Controller part: key type, ORT before, ORT after (int32 each),
// exposed (1 byte), parameter ID (int32), child count N and N child link ids. The child
// slots hold counted references (the composite controllers keep their per-axis children
// alive through them) and are reported as counted links, so a slot that would close a
// cycle stays empty.

#include <vector>

#include "engine/core/Controller.hpp"

class AnimControllerC;

class OstiController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  // Key types of the exported keys.
  enum KeyType : int32_t { KEY_STEPPED = 0, KEY_LINEAR = 1, KEY_TCB = 2, KEY_BEZIER = 3 };
  // A chain of targets that are themselves controllers is followed at most this far.
  static constexpr int MAX_TARGET_WALK = 64;

  ~OstiController() override;

  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;
  bool KeepsController(const Controller* controller) const override;

  void SetType(int32_t type) { m_type = type; }
  int32_t GetType() const { return m_type; }
  // which 0 is before the first key, 1 after the last.
  void SetORT(int16_t which, int32_t value);
  int32_t GetORT(int16_t which) const;
  void SetParamID(int32_t id) { m_paramID = id; }
  int32_t GetParamID() const { return m_paramID; }
  void SetExposed(bool exposed) { m_exposed = exposed ? 1 : 0; }
  bool GetExposed() const { return m_exposed != 0; }

  // trunc(seconds × ticks per second) of the current record's time base; 0 without a record
  // or time base.
  int32_t SecondsToTicks(float seconds) const;
  // Maps a time outside [min time, max time] (as ticks) into the range when the ORT on that
  // side is 2 or 3; with first and last tick equal, such times hold at the first tick.
  int32_t ApplyORT(int32_t ticks) const;
  // Sets the minimum and maximum time from the keys.
  virtual void UpdateTimeRange() = 0;
  // Answers false in every class of the family; nothing calls it.
  virtual bool ReservedQuery() const;
  // Whether every key time (seconds) sits on the frame grid of the current record's time
  // base, one key per frame. A failure shows one warning box per pushed record.
  bool CheckKeyTiming(const std::vector<float>& keyTimes) const;
  // Passes the ORTs that are 0..3 to the framework controller.
  void CopyORTTo(AnimControllerC* controller) const;
  // The framework key flags of the key type: 8 hold, 4 smooth, 2 linear.
  int32_t GetFrameworkKeyType() const;
  // The name of the first target up the chain of targets that is no OstiController; null
  // without one (or for a chain longer than MAX_TARGET_WALK).
  const char* GetTargetName() const;

  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  Object* GetChild(int index) const;
  void SetChild(int index, Object* child);
  void SetChildCount(int count);

  // One channel of a Bezier segment between two keys at the segment fraction u: the time
  // curve with control points 0, ox, 1 - ix, 1 is solved for its parameter by bisection,
  // then the value curve through y0, y0 + oy, y1 + iy, y1 is read there.
  static float BezierSegment(float u, float y0, float y1, float ox, float oy, float ix, float iy);
  // trunc(TimeBaseC::to_ticks(seconds × 65536, 65536)) on the current record's time base,
  // saturated to the int32 range (0 for NaN or without a record): the tick of a key.
  static int32_t KeyTicks(float seconds);

 protected:
  OstiController();
  // The string tree of the OstiController part, as child of a subclass's tree.
  std::unique_ptr<StringTree> GetBaseTree() const;
  // Own size of the object and its name.
  int MemoryOf(int objectSize) const;

  int32_t m_type = KEY_LINEAR;
  int32_t m_ortBefore = 0;
  int32_t m_ortAfter = 0;
  uint8_t m_exposed = 0;
  int32_t m_paramID = 0;
  std::vector<SmartPointer<Object>> m_children;
};
