#pragma once
// Rotations that follow a track of quaternion keys with tension, continuity, bias, ease and
// extra spins. When the scene file is bound, the controller turns its exported key records
// into a QuaternionKeyTrack (and drops the records); every frame it writes the track's
// rotation at the frame's tick into a quaternion field of its target. Nothing is published.

#include <memory>
#include <vector>

#include "engine/animation/RawKeyList.hpp"
#include "engine/core/OstiController.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Vector3.hpp"

class ChunkReaderC;
class ChunkWriterC;

class QuaternionKey {
 public:
  // Size of a key's stored form: value, time, ease in, ease out, T, C, B, spins.
  static constexpr int RECORD_SIZE = 44;

  Quaternion value;
  Quaternion inControl;   // inner control point where the key ends a segment
  Quaternion outControl;  // inner control point where the key starts a segment
  Vector3 axis;           // of the value, with the angle (radians)
  float angle = 0.0f;
  int32_t spins = 0;      // extra spins of the segment that ends here
  float easeIn = 0.0f, easeOut = 0.0f;
  float tension = 0.0f, continuity = 0.0f, bias = 0.0f;
  int32_t time = 0;       // ticks

  // The 44 bytes of the stored form.
  void FromBytes(const uint8_t* bytes);
  void ToBytes(uint8_t* bytes) const;
};

class QuaternionKeyTrack {
 public:
  // `kind` is the framework key flags: 2 linear (spherical interpolation), otherwise
  // spherical quadrangle interpolation through the keys' controls.
  explicit QuaternionKeyTrack(int32_t kind) : m_kind(kind) {}

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
  // Null outside 0 .. count - 1.
  QuaternionKey* GetKey(int32_t index) const;
  // Takes the key out of the list; the caller owns it.
  std::unique_ptr<QuaternionKey> RemoveKey(int32_t index);
  // Appends a key with every field zero.
  QuaternionKey* NewKey();
  void SetORTBefore(int32_t ort) { m_ortBefore = ort; }
  void SetORTAfter(int32_t ort) { m_ortAfter = ort; }
  int32_t GetORTBefore() const { return m_ortBefore; }
  int32_t GetORTAfter() const { return m_ortAfter; }
  // The first and last key's time; 0 without keys.
  int32_t GetStartTime() const;
  int32_t GetEndTime() const;
  // Ascending time; keys of equal times keep their order.
  void SortKeys();
  // Angle and axis of every key, and the controls from the neighbours and the TCB values.
  void ComputeTangents();
  // The rotation at `ticks`; the identity without keys.
  Quaternion Evaluate(int32_t ticks) const;
  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t GetKind() const { return m_kind; }

  // Stream form: kind, ORT before, ORT after (one byte each), int32 key count, the keys.
  // Reading replaces the keys, then sorts them and computes the tangents; false when the
  // stream does not hold the keys.
  bool Read(Stream& stream);
  void Write(Stream& stream) const;
  int GetDiskSize() const { return 7 + QuaternionKey::RECORD_SIZE * GetKeyCount(); }

  // Document form: chunk 0x1000 (the three bytes) and chunk 0x2000 (count and keys).
  int32_t SaveChunks(ChunkWriterC* writer) const;
  int32_t LoadChunks(ChunkReaderC* reader);

  // The easing of a segment fraction between an earlier key's ease out `a` and a later
  // key's ease in `b`.
  static float Ease(float u, float a, float b);

 private:
  void ComputeControls(QuaternionKey& key, const QuaternionKey* previous, float previousTime,
                       const QuaternionKey* next, float nextTime) const;

  std::vector<std::unique_ptr<QuaternionKey>> m_keys;
  int32_t m_ortBefore = 1;
  int32_t m_ortAfter = 1;
  int32_t m_kind;
};

class QuaternionOstiController : public OstiController {
  ENGINE_DECLARE_CLASS

 public:
  QuaternionOstiController();
  ~QuaternionOstiController() override;

  // Raw records: time (s), value w x y z, spins (int32), ease in, ease out, T, C, B.
  enum RawOffset { RAW_TIME = 0, RAW_VALUE = 4, RAW_SPINS = 20, RAW_EASE_IN = 24, RAW_EASE_OUT = 28,
                   RAW_TENSION = 32, RAW_CONTINUITY = 36, RAW_BIAS = 40, RAW_SIZE = 44 };
  struct RawKey {
    float seconds = 0.0f;
    Quaternion value;
    int32_t spins = 0;
    float easeIn = 0.0f, easeOut = 0.0f, tension = 0.0f, continuity = 0.0f, bias = 0.0f;
  };

  const std::vector<RawKey>* GetKeys() const { return m_hasRawKeys ? &m_rawKeys : nullptr; }
  // Replaces the records (an empty list stays a list).
  void SetKeys(std::vector<RawKey> keys);
  void RemoveKeys();
  QuaternionKeyTrack* GetKeyTrack() const { return m_track.get(); }
  void SetKeyTrack(std::unique_ptr<QuaternionKeyTrack> track) { m_track = std::move(track); }

  // Builds the track from the records: 1 when built (an empty list gives no track), 0
  // without records or without a current player-context record.
  int32_t BuildParam();
  // Builds the track and drops the records; 1 when it could not build.
  int BindFileHandles(PlayerContext* context) override;
  bool Update(float seconds) override;
  void UpdateTimeRange() override;

  // After the OstiController part: records-present byte, [int32 count, records],
  // track-present byte, [the track's stream form].
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  bool m_hasRawKeys = false;
  std::vector<RawKey> m_rawKeys;
  std::unique_ptr<QuaternionKeyTrack> m_track;
};
