/*
 * Exercises a timeline whose sorted keys pair up into visible segments, through lookup, editing,
 * undo recording, saving, loading and copying. Tests build one with timeline_with and compare it
 * through key_times, both of which speak in outside times, while the keys themselves hold times
 * relative to the offset. Chunk tests write bytes with chunk_io and load them into a fresh
 * timeline. Ownership matters throughout: timelines and snapshots are given up through
 * DataObjectC::release, and a removed key passes to the undo recorder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sdk/anim_key.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/timeline.hpp"
#include "tests/sdk/chunk_io.hpp"

namespace {

// Lets unique_ptr give the object up through DataObjectC::release instead of its default delete.
struct Released {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
using TimelinePtr = std::unique_ptr<TimelineC, Released>;

TimelinePtr timeline_with(int32_t offset, const std::vector<int32_t>& outside_times) {
  TimelinePtr timeline(new TimelineC);
  // The offset goes in before the keys because add_key takes outside times and stores them
  // relative to it: 1500 under offset 1000 is kept as 500.
  timeline->set_offset(offset);
  for (int32_t t : outside_times) timeline->add_key(t);
  return timeline;
}

std::vector<int32_t> key_times(const TimelineC& timeline) {
  std::vector<int32_t> times;
  for (uint32_t i = 0; i < timeline.get_key_count(); ++i) times.push_back(timeline.get_key_time(i));
  return times;
}

struct VisibilityCase {
  const char* what;
  int32_t offset;
  std::vector<int32_t> keys;  // outside times
  std::vector<int32_t> visible, hidden;
};

// Sorted keys are taken in pairs, each showing from its first time up to but not including its
// second. Keys 0, 100, 200, 300 show 0..99 and 200..299, and a last key without a partner shows
// nothing. Two keys at 50 are both kept and form a segment of no length. In the i32 case,
// INT32_MAX minus the offset does not fit in 32 bits, yet that time must still come out hidden.
TEST(Timeline, VisibilityOverHalfOpenSegments) {
  const std::vector<VisibilityCase> cases = {
      {"offset", 1000, {1000, 1500}, {1000, 1499}, {999, 1500}},
      {"odd key opens nothing", 0, {0, 100, 200}, {0, 99}, {-1, 100, 200, 250, 100000}},
      {"two segments", 0, {0, 100, 200, 300}, {0, 99, 200, 299}, {100, 199, 300}},
      {"unsorted additions", 0, {300, 0, 200, 100}, {0, 99, 200, 299}, {100, 199, 300}},
      {"negative offset", -500, {-500, 0}, {-500, -1}, {-501, 0}},
      {"empty", 0, {}, {}, {0, -1, 1000}},
      {"one key", 0, {0}, {}, {0, 1}},
      {"empty segment", 0, {50, 50}, {}, {49, 50, 51}},
      {"ends of the i32 range", INT32_MIN + 10, {INT32_MIN + 10, INT32_MIN + 20},
       {INT32_MIN + 10}, {INT32_MAX, INT32_MIN}},
  };
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TimelinePtr timeline = timeline_with(c.offset, c.keys);
    for (int32_t t : c.visible) EXPECT_TRUE(timeline->is_visible(t)) << t;
    for (int32_t t : c.hidden) EXPECT_FALSE(timeline->is_visible(t)) << t;
  }
}

TEST(Timeline, KeysStoreTimesRelativeToTheOffset) {
  const TimelinePtr timeline = timeline_with(1000, {1500});
  EXPECT_EQ(timeline->get_key(0)->get_time(), 500);
  EXPECT_EQ(timeline->get_key_time(0), 1500);
  EXPECT_EQ(timeline->find_key(1500), timeline->get_key(0));
  // Lookup takes outside times, so the stored value 500 finds nothing.
  EXPECT_EQ(timeline->find_key(500), nullptr);
  // Moving a key keeps the list sorted.
  timeline->add_key(1200);
  timeline->add_key(1800);
  // The keys are 1200, 1500, 1800 here; index 0 is the 1200 key, which moves to the end, so
  // indices taken before the call no longer hold.
  timeline->set_key_time(0, 2000);
  EXPECT_EQ(key_times(*timeline), (std::vector<int32_t>{1500, 1800, 2000}));
}

// Counts snapshots and logs key changes, and releases on destruction what it was given to own.
class RecorderC : public UndoC {
 public:
  ~RecorderC() override {
    for (EditObjectC* object : owned) DataObjectC::release(object);
  }
  void add_snapshot(EditObjectC* snapshot) override {
    ++snapshots;
    owned.push_back(snapshot);
  }
  void add_key_change(EditObjectC* object, int32_t operation) override {
    changes.push_back({object, operation});
    // An added key still belongs to the timeline, so only a removed one is kept for release;
    // owning both would release the added key twice.
    if (operation == UndoC::REMOVED) owned.push_back(object);
  }
  struct Change {
    EditObjectC* object;
    int32_t operation;
  };
  int snapshots = 0;
  std::vector<Change> changes;
  std::vector<EditObjectC*> owned;
};

TEST(Timeline, EditsAreToldToTheUndoRecorder) {
  // Declared before the timeline so that it is destroyed after it.
  RecorderC recorder;
  const TimelinePtr timeline = timeline_with(0, {0, 100});
  // Attached only after the keys at 0 and 100 exist, so their creation is not among the recorded
  // changes.
  timeline->set_undo(&recorder);
  AnimKeyC* added = timeline->add_key(50);
  AnimKeyC* moved = timeline->get_key(0);
  timeline->set_key_time(0, 10);
  EXPECT_EQ(recorder.snapshots, 1);  // the moved key, before the change
  // The recorder is not left attached to the key once the move is done.
  EXPECT_EQ(moved->get_undo(), nullptr);
  timeline->remove_key(2);  // the key at 100, which the recorder now owns
  // Adding and removing are reported as key changes; the move gave only a snapshot.
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].object, added);
  EXPECT_EQ(recorder.changes[0].operation, UndoC::ADDED);
  EXPECT_EQ(recorder.changes[1].operation, UndoC::REMOVED);
  EXPECT_EQ(key_times(*timeline), (std::vector<int32_t>{10, 50}));
  timeline->set_undo(nullptr);
}

TEST(Timeline, SavesAndLoadsOffsetAndKeys) {
  const TimelinePtr timeline = timeline_with(95552, {95552, 104960, 110000});
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { timeline->save(w); });
  TimelinePtr loaded(new TimelineC);
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }), CHUNK_OK);
  EXPECT_EQ(loaded->get_offset(), 95552);
  // key_times adds the offset back in, so this match needs both the offset and the relative times
  // to have survived.
  EXPECT_EQ(key_times(*loaded), key_times(*timeline));
  EXPECT_EQ(chunk_io::saved([&](ChunkWriterC* w) { loaded->save(w); }), bytes);
}

// Hand-made chunks: version 1 of both chunks, versions and ids that are skipped, and keys out
// of order, which loading sorts.
TEST(Timeline, LoadsVersionOneAndSkipsWhatItDoesNotKnow) {
  // Writes the same fields whatever the version, so only the version number decides whether a key
  // is loaded.
  const auto key = [](ChunkWriterC* w, uint32_t version, int32_t time) {
    w->begin_chunk(0x2000, version);
    write_fields(w, uint8_t(2), time, uint8_t(0));
    w->end_chunk();
  };
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) {
    w->begin_chunk(0x1000, 1);
    // Version 1 carries a second value after the offset, which must not disturb the chunks that
    // follow.
    write_fields(w, int32_t(1000), uint32_t(0xdeadbeef));
    w->end_chunk();
    w->begin_chunk(0x1000, 3);  // an unknown version: skipped
    write_fields(w, int32_t(-7));
    w->end_chunk();
    key(w, 2, 300);
    key(w, 1, 100);
    key(w, 5, 200);  // skipped
    // An id the timeline does not know, with no payload.
    w->begin_chunk(0x3000, 2);
    w->end_chunk();
  });
  TimelinePtr loaded(new TimelineC);
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }), CHUNK_OK);
  EXPECT_EQ(loaded->get_offset(), 1000);
  // Stored times 300 and 100 come back sorted with offset 1000 added; the version 5 key would have
  // shown up as 1200.
  EXPECT_EQ(key_times(*loaded), (std::vector<int32_t>{1100, 1300}));
}

TEST(Timeline, CutKeyPassesTheReadErrorUp) {
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) {
    w->begin_chunk(0x2000, 2);
    // Three payload bytes in all: after the first, two remain where the time needs four.
    write_fields(w, uint8_t(2), uint16_t(1));  // the time is cut short
    w->end_chunk();
  });
  TimelinePtr loaded(new TimelineC);
  EXPECT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }),
            CHUNK_IO_ERROR);
}

TEST(Timeline, CloneOwnsItsKeysAndSnapshotSharesThem) {
  const TimelinePtr timeline = timeline_with(10, {10, 20});
  TimelinePtr clone(static_cast<TimelineC*>(timeline->clone()));
  EXPECT_EQ(clone->get_offset(), 10);
  EXPECT_EQ(key_times(*clone), key_times(*timeline));
  EXPECT_NE(clone->get_key(0), timeline->get_key(0));
  EditObjectC* snapshot = timeline->snapshot();
  // The same key pointer, unlike the clone above, whose keys are separate objects.
  EXPECT_EQ(static_cast<TimelineC*>(snapshot)->get_key(0), timeline->get_key(0));
  DataObjectC::release(snapshot);
  // Copying onto a timeline with keys replaces them.
  clone->copy(timeline_with(0, {5}).get());
  // The source was a temporary that is already released here, so the copied key must not depend on
  // it.
  EXPECT_EQ(key_times(*clone), (std::vector<int32_t>{5}));
  // Still intact after the snapshot was released and the clone overwritten.
  EXPECT_EQ(key_times(*timeline), (std::vector<int32_t>{10, 20}));
}

}  // namespace
