#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/anim_key.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/timeline.hpp"
#include "tests/sdk/chunk_io.hpp"
#include "tests/support/recording_effect.hpp"

namespace {

using recording::RecordingEffectC;

struct Released {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
using EffectPtr = std::unique_ptr<RecordingEffectC, Released>;

TEST(LayerEffect, StartsWithFlags24AndATimelineOfItsOwn) {
  EffectPtr effect(new RecordingEffectC);
  EXPECT_EQ(effect->get_flags(), 0x24u);
  EXPECT_STREQ(effect->get_name(), "");
  EXPECT_NE(effect->get_timeline(), nullptr);
  EXPECT_EQ(effect->get_class_kind(), CLASS_KIND_EFFECT);
  effect->clear_flags(0x24);
  EXPECT_EQ(effect->get_flags(), 0u);
  effect->add_flags(0x3);
  effect->toggle_flags(0x6);
  EXPECT_EQ(effect->get_flags(), 0x5u);
}

// The base data and the timeline come back; a name of 300 characters is saved and loaded as
// its first 255.
TEST(LayerEffect, SavesNameFlagsAndTimeline) {
  EffectPtr effect(new RecordingEffectC);
  effect->set_name(std::string(300, 'e').c_str());
  effect->set_flags(0x1234);
  effect->get_timeline()->set_offset(500);
  effect->get_timeline()->add_key(500);
  effect->get_timeline()->add_key(2500);
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { effect->save(w); });

  EffectPtr loaded(new RecordingEffectC);
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }), CHUNK_OK);
  EXPECT_EQ(std::string(loaded->get_name()), std::string(255, 'e'));
  EXPECT_EQ(loaded->get_flags(), 0x1234u);
  EXPECT_EQ(loaded->get_timeline()->get_offset(), 500);
  ASSERT_EQ(loaded->get_timeline()->get_key_count(), 2u);
  EXPECT_EQ(loaded->get_timeline()->get_key_time(1), 2500);
}

// The clone frees its own timeline only; the snapshot borrows the original's and frees
// nothing of it (the sanitizer build sees a double free or a use after free otherwise).
TEST(LayerEffect, ClonesOwnTheirTimelineAndSnapshotsBorrowIt) {
  EffectPtr effect(new RecordingEffectC);
  effect->set_name("Original");
  effect->get_timeline()->add_key(100);
  EffectPtr clone(static_cast<RecordingEffectC*>(effect->clone()));
  EXPECT_STREQ(clone->get_name(), "Original");
  EXPECT_NE(clone->get_timeline(), effect->get_timeline());
  EXPECT_EQ(clone->get_timeline()->get_key_time(0), 100);
  clone.reset();

  EditObjectC* snapshot = effect->snapshot();
  EXPECT_EQ(static_cast<RecordingEffectC*>(snapshot)->get_timeline(), effect->get_timeline());
  DataObjectC::release(snapshot);
  EXPECT_EQ(effect->get_timeline()->get_key_time(0), 100);
}

class RecorderC : public UndoC {
 public:
  ~RecorderC() override {
    for (EditObjectC* object : snapshots) DataObjectC::release(object);
  }
  void add_snapshot(EditObjectC* snapshot) override { snapshots.push_back(snapshot); }
  void add_key_change(EditObjectC*, int32_t) override {}
  std::vector<EditObjectC*> snapshots;
};

// The default file is set through the main file parameter, with the effect's recorder in the
// parameter for the change only.
TEST(LayerEffect, DefaultFileIsSetWithTheEffectsUndoRecorder) {
  RecorderC effect_recorder, parameter_recorder;
  FileHandleC file;
  EffectPtr effect(new RecordingEffectC);
  effect->source()->set_undo(&parameter_recorder);
  effect->set_default_file(300, &file);
  EXPECT_TRUE(effect_recorder.snapshots.empty());
  EXPECT_EQ(effect->source()->get_file(300), &file);

  effect->set_undo(&effect_recorder);
  effect->set_default_file(600, nullptr);
  // The parameter as it was before, then its key change (controller and key).
  ASSERT_EQ(effect_recorder.snapshots.size(), 3u);
  EXPECT_EQ(effect_recorder.snapshots[0]->get_original(), effect->source());
  EXPECT_EQ(effect->source()->get_undo(), &parameter_recorder);
  EXPECT_EQ(effect->source()->get_file(600), nullptr);
  EXPECT_EQ(effect->source()->get_file(300), &file);
  effect->source()->set_undo(nullptr);
  effect->set_undo(nullptr);
}

}  // namespace
