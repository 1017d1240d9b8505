#pragma once
// Exported key records kept as the exporter wrote them: a fixed-size record per key, its
// layout given by the value it carries and the controller's key type. Every record holds
// the key time in seconds and the channel values; TCB keys add ease in, ease out, tension,
// continuity and bias; Bezier keys add a flag word and, per channel, an in-tangent and then
// per channel an out-tangent (4 reserved bytes, x, y each). Reserved bytes are kept as read.

#include <cstdint>
#include <vector>

class Stream;

struct RawKeyLayout {
  int channels = 0;       // value channels stored in a record
  int valueOffset = 0;    // after the time and any reserved bytes
  int tcbOffset = -1;     // -1 without the TCB part
  int bezierOffset = -1;  // -1 without the Bezier part
  int size = 0;

  // The layout of a record of `channels` floats after `reserved` bytes, for key type 0..3;
  // false (and no layout) for any other type.
  static bool For(int channels, int reserved, int32_t keyType, RawKeyLayout& out);
};

class RawKeyList {
 public:
  // Bezier flags of a record.
  static constexpr uint32_t OUT_STEPPED = 4;
  static constexpr uint32_t IN_STEPPED = 2;
  // TCB parts in record order.
  enum TcbPart { EASE_IN = 0, EASE_OUT, TENSION, CONTINUITY, BIAS };

  explicit RawKeyList(const RawKeyLayout& layout) : m_layout(layout) {}

  const RawKeyLayout& GetLayout() const { return m_layout; }
  int GetCount() const { return m_layout.size > 0 ? static_cast<int>(m_bytes.size()) / m_layout.size : 0; }
  bool HasTcb() const { return m_layout.tcbOffset >= 0; }
  bool HasBezier() const { return m_layout.bezierOffset >= 0; }

  // Appends a zeroed record with the time and the channel values; its index.
  int Add(float seconds, const float* values);
  float GetTime(int key) const { return GetFloat(key, 0); }
  float GetValue(int key, int channel) const;
  void SetValue(int key, int channel, float value);
  float GetTcb(int key, TcbPart part) const;
  void SetTcb(int key, TcbPart part, float value);
  uint32_t GetBezierFlags(int key) const;
  void SetBezierFlags(int key, uint32_t flags);
  // Tangent x (fraction of the segment's duration) and y (value offset) of a channel.
  void GetInTangent(int key, int channel, float& x, float& y) const;
  void GetOutTangent(int key, int channel, float& x, float& y) const;
  void SetInTangent(int key, int channel, float x, float y);
  void SetOutTangent(int key, int channel, float x, float y);
  std::vector<float> GetTimes() const;

  // `count` records; false (the stream failed) when the stream does not hold them.
  bool Read(Stream& stream, int32_t count);
  void Write(Stream& stream) const;
  int GetByteSize() const { return static_cast<int>(m_bytes.size()); }

 private:
  // Reads and writes outside a record or the list answer 0 and change nothing.
  float GetFloat(int key, int offset) const;
  void SetFloat(int key, int offset, float value);
  int TangentOffset(int channel, bool out) const;

  RawKeyLayout m_layout;
  std::vector<uint8_t> m_bytes;
};
