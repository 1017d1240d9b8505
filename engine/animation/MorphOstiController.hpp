#pragma once
// Meshes that blend between morph targets (containers of one position per vertex) along a
// key track. With target keys every key names one target and the shape runs along a
// Hermite curve through the keys; with weight keys every key carries one weight per target
// and the weights are interpolated. The track is built from the exported records when the
// scene file is bound; every frame the blended positions are written into the geometry and
// its normals are rebuilt.

#include <memory>
#include <vector>

#include "engine/core/OstiController.hpp"
#include "engine/scene/SmartDataContainer.hpp"

class Geometry;

class MorphKey {
 public:
  // Size of the stored form of the base part: time and the seven values.
  static constexpr int BASE_SIZE = 32;

  virtual ~MorphKey();

  int32_t time = 0;  // ticks
  float tension = 0.0f;
  float aux1 = 0.0f, aux2 = 0.0f;  // carried and saved, not evaluated
  // Tangents as coefficients of (this - previous) and (next - this).
  float inPrevious = 0.0f, inNext = 0.0f, outPrevious = 0.0f, outNext = 0.0f;

  // The stored form for a controller of `targetCount` targets; false when the stream does
  // not hold it.
  virtual bool ReadStream(Stream& stream, int targetCount);
  virtual void WriteStream(Stream& stream, int targetCount) const;
  virtual int GetDiskSize(int targetCount) const;
};

class MorphTargetKey : public MorphKey {
 public:
  int32_t targetIndex = 0;

  bool ReadStream(Stream& stream, int targetCount) override;
  void WriteStream(Stream& stream, int targetCount) const override;
  int GetDiskSize(int targetCount) const override;
};

// Stored with exactly one weight per target of its controller.
class MorphWeightKey : public MorphKey {
 public:
  std::vector<float> weights;

  bool ReadStream(Stream& stream, int targetCount) override;
  void WriteStream(Stream& stream, int targetCount) const override;
  int GetDiskSize(int targetCount) const override;
};

class MorphKeyTrack {
 public:
  // Framework key flags as kind: 2 makes target keys, 4 weight keys; any other kind makes
  // plain keys and evaluates to nothing.
  enum : int32_t { KIND_TARGETS = 2, KIND_WEIGHTS = 4 };
  explicit MorphKeyTrack(int32_t kind) : m_kind(kind) {}

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
  MorphKey* GetKey(int32_t index) const;
  std::unique_ptr<MorphKey> RemoveKey(int32_t index);
  // Appends a key of the kind's class with every value zero.
  MorphKey* NewKey();
  void SetORTBefore(int32_t ort) { m_ortBefore = ort; }
  void SetORTAfter(int32_t ort) { m_ortAfter = ort; }
  int32_t GetORTBefore() const { return m_ortBefore; }
  int32_t GetORTAfter() const { return m_ortAfter; }
  int32_t GetStartTime() const { return m_keys.empty() ? 0 : m_keys.front()->time; }
  int32_t GetEndTime() const { return m_keys.empty() ? 0 : m_keys.back()->time; }
  void SortKeys();
  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t GetKind() const { return m_kind; }

  // The keys contributing at `ticks` and their coefficients (at most four).
  struct Contribution {
    int key;
    float coefficient;
  };
  std::vector<Contribution> GetContributions(int32_t ticks) const;
  // Writes the blend at `ticks` into the geometry's positions. Targets that are missing or
  // named by no valid index are skipped; only vertices that the geometry and every
  // contributing target hold are written.
  void Evaluate(const std::vector<SmartPointer<SmartVector3fDataContainer>>& targets, Geometry* geometry,
                int32_t ticks) const;

  // Stream form: kind, ORT before, ORT after (one byte each), int32 key count, the keys.
  bool Read(Stream& stream, int targetCount);
  void Write(Stream& stream, int targetCount) const;
  int GetDiskSize(int targetCount) const;
  // Document form: chunk 0x1000 (the three bytes) and chunk 0x2000 (count and keys, in
  // their stream form).
  int32_t SaveChunks(ChunkWriterC* writer, int targetCount) const;
  int32_t LoadChunks(ChunkReaderC* reader, int targetCount);

 private:
  std::vector<std::unique_ptr<MorphKey>> m_keys;
  int32_t m_ortBefore = 1;
  int32_t m_ortAfter = 1;
  int32_t m_kind;
};

class MorphOstiController : public OstiController {
  ENGINE_DECLARE_CLASS

 public:
  // One exported key: the seven MorphKey values, the time in seconds, and the target index
  // (first element) or the weights.
  struct RawKey {
    float values[7] = {};
    float seconds = 0.0f;
    std::vector<float> list;
  };

  MorphOstiController();
  ~MorphOstiController() override;

  const std::vector<RawKey>* GetKeys() const { return m_hasRawKeys ? &m_rawKeys : nullptr; }
  void SetKeys(std::vector<RawKey> keys);
  void RemoveKeys();
  MorphKeyTrack* GetKeyTrack() const { return m_track.get(); }
  void SetKeyTrack(std::unique_ptr<MorphKeyTrack> track) { m_track = std::move(track); }
  std::vector<SmartPointer<SmartVector3fDataContainer>>& GetTargets() { return m_targets; }

  // Builds the track from the records (which stay): 1 when built (an empty list gives no
  // track), 0 without records or without a current player-context record.
  int32_t BuildParam();
  int BindFileHandles(PlayerContext* context) override;
  bool Update(float seconds) override;
  void UpdateTimeRange() override;

  // After the OstiController part: records-present byte, [int32 count, records], int32
  // target count and the targets' link ids, track-present byte, [the track].
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

 private:
  int TargetCount() const { return static_cast<int>(m_targets.size()); }

  bool m_hasRawKeys = false;
  std::vector<RawKey> m_rawKeys;
  std::unique_ptr<MorphKeyTrack> m_track;
  std::vector<SmartPointer<SmartVector3fDataContainer>> m_targets;
};
