/*
 * Stores key times relative to one offset, so changing the offset shifts the whole on/off pattern
 * without touching a key. Visibility pairs neighbours in the list, so adding a key, loading and
 * changing a key's time all sort it again. An original timeline releases its keys, while a linked
 * copy only lets go of the pointers.
 */
#include "sdk/timeline.hpp"

#include <algorithm>

#include "sdk/anim_key.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"

namespace {

constexpr uint32_t CHUNK_OFFSET = 0x1000;
constexpr uint32_t CHUNK_KEY = 0x2000;
constexpr uint32_t TIMELINE_VERSION = 2;

// Offsets and key times come from documents: sums and differences of them wrap around as
// two's complement instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Undoes wrap_add even across a wrap: time -2147483648 with offset 1 is stored as 2147483647, and
// adding the offset gives the same time back.
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

TimelineC::~TimelineC() {
  if (!get_original()) release_keys();
}

DataObjectC* TimelineC::create() const { return new TimelineC; }

EditObjectC* TimelineC::create_linked(EditObjectC* original) const {
  return new TimelineC(original);
}

void TimelineC::release_keys() {
  for (AnimKeyC* key : keys_) DataObjectC::release(key);
  keys_.clear();
}

void TimelineC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const TimelineC*>(source);
  offset_ = other->offset_;
  // A linked copy's keys are the original's.
  if (get_original())
    keys_.clear();
  else
    release_keys();
  for (const AnimKeyC* key : other->keys_) keys_.push_back(static_cast<AnimKeyC*>(key->clone()));
}

void TimelineC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const TimelineC*>(source);
  offset_ = other->offset_;
  // Only the pointers are taken over: both timelines then hold the same keys, and those held
  // before are not released here.
  keys_ = other->keys_;
}

int32_t TimelineC::save(ChunkWriterC* writer) {
  writer->begin_chunk(CHUNK_OFFSET, TIMELINE_VERSION);
  int32_t status = write_fields(writer, offset_);
  writer->end_chunk();
  for (AnimKeyC* key : keys_) {
    writer->begin_chunk(CHUNK_KEY, TIMELINE_VERSION);
    status = key->save(writer);
    writer->end_chunk();
  }
  return status;
}

int32_t TimelineC::load(ChunkReaderC* reader) {
  const int32_t status = read_chunks(reader, [&] {
    const uint32_t version = reader->get_chunk_version();
    switch (reader->get_chunk_id()) {
      case CHUNK_OFFSET:
        if (version == 1) {
          int32_t dropped;
          return read_fields(reader, &offset_, &dropped);
        }
        return version == 2 ? read_fields(reader, &offset_) : CHUNK_OK;
      case CHUNK_KEY: {
        if (version != 1 && version != 2) return CHUNK_OK;
        auto* key = new AnimKeyC;
        // The list takes the key before it loads, so a failed load does not lose the pointer.
        keys_.push_back(key);
        return key->load(reader);
      }
      default:
        return CHUNK_OK;
    }
  });
  sort_keys();
  return status;
}

int32_t TimelineC::get_offset() const { return offset_; }

void TimelineC::set_offset(int32_t offset) { offset_ = offset; }

uint32_t TimelineC::get_key_count() const { return uint32_t(keys_.size()); }

AnimKeyC* TimelineC::get_key(uint32_t index) const { return keys_[index]; }

void TimelineC::remove_key(uint32_t index) {
  AnimKeyC* key = keys_[index];
  // Later keys move down by one and pair up anew: taking key 1 from 0, 10, 20, 30 leaves the
  // segment [0, 20) and a lone 30.
  keys_.erase(keys_.begin() + index);
  if (UndoC* recorder = get_undo()) recorder->add_key_change(key, UndoC::REMOVED);
}

int32_t TimelineC::get_key_time(uint32_t index) const { return wrap_add(keys_[index]->get_time(), offset_); }

void TimelineC::set_key_time(uint32_t index, int32_t time) {
  AnimKeyC* key = keys_[index];
  UndoC* previous = key->begin_undo(get_undo());
  key->set_time(wrap_sub(time, offset_));
  key->set_undo(previous);
  // The index may name another key from here on: with offset 0, moving key 0 of 10, 20, 30 to 25
  // puts 20 first.
  sort_keys();
}

AnimKeyC* TimelineC::find_key(int32_t time) const {
  const int32_t t = wrap_sub(time, offset_);
  for (AnimKeyC* key : keys_)
    if (key->get_time() == t) return key;
  return nullptr;
}

AnimKeyC* TimelineC::add_key(int32_t time) {
  auto* key = new AnimKeyC;
  key->set_time(wrap_sub(time, offset_));
  keys_.push_back(key);
  sort_keys();
  if (UndoC* recorder = get_undo()) recorder->add_key_change(key, UndoC::ADDED);
  return key;
}

void TimelineC::sort_keys() {
  // Stable, so keys at equal times keep their order and a newly added key lands behind those
  // already at its time.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const AnimKeyC* a, const AnimKeyC* b) { return a->get_time() < b->get_time(); });
}

bool TimelineC::is_visible(int32_t time) const {
  // In 64 bits, so that a time near the ends of the i32 range and any offset compare as
  // they are instead of wrapping.
  const int64_t t = int64_t(time) - offset_;
  // With offset 5 and keys stored at 0, 10 and 20, times 5 to 14 are on, 15 is off and the key at
  // 20 has no partner.
  for (size_t i = 0; i + 1 < keys_.size(); i += 2)
    if (keys_[i]->get_time() <= t && t < keys_[i + 1]->get_time()) return true;
  return false;
}
