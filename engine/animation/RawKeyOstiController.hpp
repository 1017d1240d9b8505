#pragma once
// The controllers that animate one field of their target through a framework parameter:
// float, integer, colour, 3-vector and 2-vector. In the publishing pass each turns its
// exported key records into a framework animation controller inside a new parameter and
// publishes that in a group named after the animated object; every frame it reads the
// published parameter back at the frame's tick (or, for Bezier keys, evaluates its records
// itself) and writes the value into the target's field. Fields are found by parameter ID
// with the type of the value, so a field of another type is never written.

#include <map>
#include <memory>
#include <string>

#include "engine/animation/RawKeyList.hpp"
#include "engine/core/OstiController.hpp"

class ParameterC;

class RawKeyOstiController : public OstiController {
 public:
  ~RawKeyOstiController() override;

  // The records, or null.
  const RawKeyList* GetKeys() const { return m_keys.get(); }
  RawKeyList* GetKeys() { return m_keys.get(); }
  // A new empty record list in this class's layout for the current key type, replacing any
  // records; null (and the records kept) for a key type outside 0..3.
  RawKeyList* CreateKeys();
  // Takes `keys` in place of the records; false (and `keys` refused) when their layout is
  // not this class's for the current key type, which a later save and load would misread.
  bool SetKeys(std::unique_ptr<RawKeyList> keys);
  void RemoveKeys() { m_keys.reset(); }

  // A new framework parameter holding the keys: unanimated when the key timing check fails.
  // Null without records or without a current player-context record.
  ParameterC* BuildParam();
  int PublishParams(PlayerContext* context) override;
  bool Update(float seconds) override;
  void UpdateTimeRange() override;

  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;

 protected:
  enum class Value { Float, Int, Color, Vector3, Vector2 };
  explicit RawKeyOstiController(Value value);

  // The raw-keys-present byte, then the count and the records.
  void LoadKeys(Stream& stream);
  void SaveKeys(Stream& stream) const;
  int KeysDiskSize() const;
  // The record layout of this class for `keyType`.
  bool LayoutFor(int32_t keyType, RawKeyLayout& layout) const;
  // The target's field for this value, or null.
  void* GetField() const;
  // The Bezier curves of the records at `ticks` into `out` (the animated channels), paired
  // with the keys of the published parameter's controller; false when they do not pair up.
  bool EvaluateBezier(const ParameterC& param, int32_t ticks, float* out) const;
  // Labels and value kind of the integer parameter, and the like for the other classes.
  virtual void FinishParam(ParameterC& param) const;

  Value m_value;
  // Float: 0 plain, 1 angle (radians in the field, degrees in the keys), 2 plain shown as an
  // angle. Integer: 0 plain, 1 labelled, 2 one-byte boolean.
  int32_t m_valueKind = 0;
  std::unique_ptr<RawKeyList> m_keys;
};

class FloatOstiController : public RawKeyOstiController {
  ENGINE_DECLARE_CLASS

 public:
  FloatOstiController();
  void SetValueKind(int32_t kind) { m_valueKind = kind; }
  int32_t GetValueKind() const { return m_valueKind; }
  // For value kind 1, turns every record's value (and Bezier tangent y) from radians into
  // degrees. Always true.
  bool ConvertAngleKeys();

  // After the OstiController part: int32 value kind, then the records.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
};

class IntOstiController : public RawKeyOstiController {
  ENGINE_DECLARE_CLASS

 public:
  IntOstiController();
  void SetValueKind(int32_t kind) { m_valueKind = kind; }
  int32_t GetValueKind() const { return m_valueKind; }
  // One text per value: false, and nothing changed, when the value has one.
  bool AddLabel(int32_t value, const std::string& text);
  bool AddLabel(int32_t value, const char* text);
  int32_t GetLabelCount() const { return static_cast<int32_t>(m_labels.size()); }
  // By position in ascending value order; empty text and 0 past the end.
  std::string GetLabelText(int32_t index) const;
  int32_t GetLabelValue(int32_t index) const;
  bool RemoveLabel(int32_t index);

  // After the OstiController part: the records, int32 value kind, int32 label count, and
  // per label int32 value, int32 text length and the text.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;

 protected:
  void FinishParam(ParameterC& param) const override;

 private:
  std::map<int32_t, std::string> m_labels;
};

// The colour records carry red, green, blue and alpha; red, green and blue are animated.
class ColorRGBOstiController : public RawKeyOstiController {
  ENGINE_DECLARE_CLASS

 public:
  ColorRGBOstiController();
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
};

class Vector3OstiController : public RawKeyOstiController {
  ENGINE_DECLARE_CLASS

 public:
  Vector3OstiController();
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
};

class Vector2OstiController : public RawKeyOstiController {
  ENGINE_DECLARE_CLASS

 public:
  Vector2OstiController();
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
};
