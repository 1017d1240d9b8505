#pragma once
// Saving an object into bytes and loading it back, as its owner does: the object's chunks
// sit inside one enclosing chunk, and `load` reads until that chunk ends.
#include <cstdint>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/data_object.hpp"
#include "sdk/importable.hpp"

namespace payload {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t ENCLOSING_ID = 0x100;

// The bytes of one enclosing chunk around what `write` writes.
template <class Write>
Bytes written(Write&& write) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  writer.begin_chunk(ENCLOSING_ID, 1);
  write(&writer);
  writer.end_chunk();
  return writer.get_data();
}

inline Bytes saved(EditObjectC& object) {
  return written([&](ChunkWriterC* w) { object.save(w); });
}

// A reader opened inside the enclosing chunk of `bytes`, which it keeps.
class PayloadReaderC {
 public:
  explicit PayloadReaderC(Bytes bytes) : bytes_(std::move(bytes)) {
    reader.open_memory(bytes_.data(), uint32_t(bytes_.size()), nullptr, 0);
    reader.open_chunk();
  }

  int32_t load(EditObjectC& object) { return object.load(&reader); }

 private:
  Bytes bytes_;

 public:
  MemChunkReaderC reader{nullptr};
};

// The bytes of a chunk header and payload, for hand-made documents.
inline void append_chunk(Bytes& out, uint32_t id, uint32_t version, const Bytes& payload) {
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(id);
  put(version);
  put(uint32_t(payload.size()) + 12);
  out.insert(out.end(), payload.begin(), payload.end());
}

template <class T>
void append_value(Bytes& out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// Records what the framework hands an undo recorder; owns the snapshots.
class RecordingUndoC : public UndoC {
 public:
  ~RecordingUndoC() override {
    for (EditObjectC* snapshot : snapshots) DataObjectC::release(snapshot);
  }
  void add_snapshot(EditObjectC* snapshot) override { snapshots.push_back(snapshot); }
  void add_key_change(EditObjectC* object, int32_t operation) override {
    changes.push_back({object, operation});
  }

  struct ChangeC {
    EditObjectC* object;
    int32_t operation;
  };
  std::vector<EditObjectC*> snapshots;
  std::vector<ChangeC> changes;
};

// An importable that plays nothing: the operations a test importable does not care about.
class StubImportableC : public ImportableC {
 public:
  void initialize(int32_t, DeviceSetC*, TimeBaseC*) override {}
  const char* get_class_name() const override { return "stub"; }
  const char* get_info() override { return get_file_name(); }
  void eval(int32_t, DeviceSetC*, TimeBaseC*) override {}
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_NULL; }
};

}  // namespace payload
