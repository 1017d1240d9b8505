/*
 * Stores exported key records in one flat byte vector and reads or changes single floats in them.
 * RawKeyLayout::For turns the channel count, reserved bytes and key type into offsets, and the
 * accessors add such an offset to the start of a key's record. They all end in GetFloat and
 * SetFloat, which hold the bounds checks, so a bad index reads as 0 and writes nothing. Read and
 * Write move the records as one block.
 */
#include "engine/animation/RawKeyList.hpp"

#include <cstring>

#include "engine/core/Stream.hpp"

// Parts are appended in order, so each offset is the size reached so far. Three channels after 4
// reserved bytes put the values at 8 and end a plain record at 20; type 2 then has its TCB part at
// 20 and a size of 40, type 3 its Bezier part at 20 and a size of 96.
bool RawKeyLayout::For(int channels, int reserved, int32_t keyType, RawKeyLayout& out) {
  if (keyType < 0 || keyType > 3 || channels < 1 || reserved < 0) return false;
  RawKeyLayout layout;
  layout.channels = channels;
  layout.valueOffset = 4 + reserved;
  layout.size = layout.valueOffset + 4 * channels;
  if (keyType == 2) {
    layout.tcbOffset = layout.size;
    layout.size += 20;
  } else if (keyType == 3) {
    layout.bezierOffset = layout.size;
    layout.size += 4 + 2 * 12 * channels;
  }
  out = layout;
  return true;
}

float RawKeyList::GetFloat(int key, int offset) const {
  float value = 0.0f;
  if (key < 0 || key >= GetCount() || offset < 0 || offset + 4 > m_layout.size) return value;
  std::memcpy(&value, m_bytes.data() + static_cast<size_t>(key) * m_layout.size + offset, 4);
  return value;
}

void RawKeyList::SetFloat(int key, int offset, float value) {
  if (key < 0 || key >= GetCount() || offset < 0 || offset + 4 > m_layout.size) return;
  std::memcpy(m_bytes.data() + static_cast<size_t>(key) * m_layout.size + offset, &value, 4);
}

// The record is appended zero-filled first, because SetFloat ignores a key beyond the count. The
// caller's array must hold one float per channel.
int RawKeyList::Add(float seconds, const float* values) {
  const int key = GetCount();
  m_bytes.resize(m_bytes.size() + static_cast<size_t>(m_layout.size), 0);
  SetFloat(key, 0, seconds);
  for (int c = 0; c < m_layout.channels; ++c) SetFloat(key, m_layout.valueOffset + 4 * c, values[c]);
  return key;
}

float RawKeyList::GetValue(int key, int channel) const {
  if (channel < 0 || channel >= m_layout.channels) return 0.0f;
  return GetFloat(key, m_layout.valueOffset + 4 * channel);
}

void RawKeyList::SetValue(int key, int channel, float value) {
  if (channel >= 0 && channel < m_layout.channels) SetFloat(key, m_layout.valueOffset + 4 * channel, value);
}

float RawKeyList::GetTcb(int key, TcbPart part) const {
  return HasTcb() ? GetFloat(key, m_layout.tcbOffset + 4 * part) : 0.0f;
}

void RawKeyList::SetTcb(int key, TcbPart part, float value) {
  if (HasTcb()) SetFloat(key, m_layout.tcbOffset + 4 * part, value);
}

// The flag word shares the float accessors, so its bits are copied rather than converted.
uint32_t RawKeyList::GetBezierFlags(int key) const {
  if (!HasBezier()) return 0;
  const float bits = GetFloat(key, m_layout.bezierOffset);
  uint32_t flags;
  std::memcpy(&flags, &bits, 4);
  return flags;
}

void RawKeyList::SetBezierFlags(int key, uint32_t flags) {
  if (!HasBezier()) return;
  float bits;
  std::memcpy(&bits, &flags, 4);
  SetFloat(key, m_layout.bezierOffset, bits);
}

int RawKeyList::TangentOffset(int channel, bool out) const {
  if (!HasBezier() || channel < 0 || channel >= m_layout.channels) return -1;
  // Past the flags: the in-tangents of every channel, then the out-tangents; x and y follow
  // 4 reserved bytes.
  return m_layout.bezierOffset + 4 + 12 * (channel + (out ? m_layout.channels : 0)) + 4;
}

void RawKeyList::GetInTangent(int key, int channel, float& x, float& y) const {
  const int at = TangentOffset(channel, false);
  x = at < 0 ? 0.0f : GetFloat(key, at);
  y = at < 0 ? 0.0f : GetFloat(key, at + 4);
}

void RawKeyList::GetOutTangent(int key, int channel, float& x, float& y) const {
  const int at = TangentOffset(channel, true);
  x = at < 0 ? 0.0f : GetFloat(key, at);
  y = at < 0 ? 0.0f : GetFloat(key, at + 4);
}

void RawKeyList::SetInTangent(int key, int channel, float x, float y) {
  const int at = TangentOffset(channel, false);
  if (at < 0) return;
  SetFloat(key, at, x);
  SetFloat(key, at + 4, y);
}

void RawKeyList::SetOutTangent(int key, int channel, float x, float y) {
  const int at = TangentOffset(channel, true);
  if (at < 0) return;
  SetFloat(key, at, x);
  SetFloat(key, at + 4, y);
}

std::vector<float> RawKeyList::GetTimes() const {
  std::vector<float> times;
  times.reserve(static_cast<size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) times.push_back(GetTime(i));
  return times;
}

// The old records are gone even when reading fails. CanRead comes before the resize, so a count
// the stream cannot back never sets the allocation size.
bool RawKeyList::Read(Stream& stream, int32_t count) {
  m_bytes.clear();
  if (m_layout.size <= 0 || !stream.CanRead(count, m_layout.size)) return false;
  m_bytes.resize(static_cast<size_t>(count) * static_cast<size_t>(m_layout.size));
  if (m_bytes.empty()) return true;
  return stream.ReadArray(m_bytes.data(), static_cast<int>(m_bytes.size()));
}

void RawKeyList::Write(Stream& stream) const {
  stream.WriteArray(m_bytes.data(), static_cast<int>(m_bytes.size()));
}
