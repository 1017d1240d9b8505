#pragma once
// The on/off segments of a layer or an effect: a time offset and keys sorted by time, taken
// in pairs. Each pair [key 0, key 1), [key 2, key 3) ... is a half-open segment in which the
// layer or effect is on; a last key without a partner opens nothing.
//
// Times given to and returned by the operations are outside times; a key stores its outside
// time minus the offset.
#include <cstdint>
#include <vector>

#include "sdk/data_object.hpp"

class AnimKeyC;

class TimelineC : public EditObjectC {
 public:
  TimelineC() = default;
  explicit TimelineC(EditObjectC* original) : EditObjectC(original) {}
  // Releases the keys unless this is a linked copy.
  ~TimelineC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // The offset, and clones of the source's keys in place of this timeline's own.
  void copy(const EditObjectC* source) override;
  // The offset and the source's keys themselves.
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 version 2 (the offset), then one chunk 0x2000 version 2 per key.
  int32_t save(ChunkWriterC* writer) override;
  // Also reads version 1 of both chunks (0x1000 then holds a second word, dropped). Sorts
  // the keys at the end.
  int32_t load(ChunkReaderC* reader) override;

  virtual int32_t get_offset() const;
  virtual void set_offset(int32_t offset);
  virtual uint32_t get_key_count() const;
  // No range check: callers stay below the count.
  virtual AnimKeyC* get_key(uint32_t index) const;
  // Takes the key out of the list; the undo recorder, if any, receives it (REMOVED), else
  // the caller takes it back.
  virtual void remove_key(uint32_t index);
  virtual int32_t get_key_time(uint32_t index) const;
  // Moves the key (with the timeline's undo recorder installed in it for the change) and
  // sorts the keys again.
  virtual void set_key_time(uint32_t index, int32_t time);
  // The first key at exactly `time`, or null.
  virtual AnimKeyC* find_key(int32_t time) const;
  // A new key at `time`; the undo recorder, if any, is told of it (ADDED).
  virtual AnimKeyC* add_key(int32_t time);
  virtual void sort_keys();
  // Whether `time` lies in one of the segments.
  virtual bool is_visible(int32_t time) const;

 private:
  void release_keys();

  int32_t offset_ = 0;
  std::vector<AnimKeyC*> keys_;
};
