/*
 * Checks parameter groups: saving and loading, notification of the owning effect, index and id
 * lookup, and ownership under clone, snapshot and copy. Loading fills parameters the group already
 * has and creates none, so the tests build a group of the expected shape first and then load bytes
 * into it. Chunks are matched by parameter id and type, and what does not match is passed over,
 * while a failed read ends the load. Most tests start from one sample group of three parameters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/chunk_fields.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "tests/sdk/chunk_io.hpp"
#include "tests/support/recording_effect.hpp"

namespace {

using recording::RecordingEffectC;

// Frees through DataObjectC::release, so an Owned pointer ends an object the same way the library
// code under test does.
struct Released {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Released>;

// A group of an int (id 1), a float (id 2) and a text (id 3).
Owned<BasicParamGroupC> sample_group(LayerEffectC* parent, int32_t i, float f, const char* text) {
  // The parameters get the group as their parent, which is the route their change notifications
  // take.
  Owned<BasicParamGroupC> group(BasicParamGroupC::create(parent, "Attributes", 7));
  group->add_param(IntParameterC::create(group.get(), "Count", i, 1, 0, false, -100, 100, 1));
  group->add_param(FloatParameterC::create(group.get(), "Size", f, 2, 0, true, 0.0f, 50.0f, 0.1f));
  group->add_param(TextParameterC::create(group.get(), "Title", text, 3, 0));
  return group;
}

// The cast is unchecked, so the index must be that of an int parameter. The same holds for the
// float and text helpers below with their own types.
int32_t int_value(const ParamGroupC& group, int32_t index) {
  int32_t value = 0;
  static_cast<IntParameterC*>(group.get_param(index))->get_value(0, &value);
  return value;
}

float float_value(const ParamGroupC& group, int32_t index) {
  float value = 0;
  static_cast<FloatParameterC*>(group.get_param(index))->get_value(0, &value);
  return value;
}

std::string text_value(const ParamGroupC& group, int32_t index) {
  // With no buffer to fill, the returned pointer alone supplies the text.
  return static_cast<TextParameterC*>(group.get_param(index))->get_value(0, nullptr, 0);
}

TEST(ParamGroup, SavesAndFillsExistingParameters) {
  Owned<BasicParamGroupC> stored = sample_group(nullptr, 42, 12.5f, "hello");
  // A new group has flags 0x40, so the added low bit shows that the flags come from the stored
  // bytes.
  stored->set_flags(0x41);
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { stored->save(w); });

  Owned<BasicParamGroupC> loaded = sample_group(nullptr, 0, 0.0f, "");
  // The sample group is created with the same name as the stored one. Emptying it first makes the
  // name check below depend on the load.
  loaded->set_name("");
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }), CHUNK_OK);
  EXPECT_STREQ(loaded->get_name(), "Attributes");
  EXPECT_EQ(loaded->get_flags(), 0x41u);
  EXPECT_EQ(int_value(*loaded, 0), 42);
  EXPECT_EQ(float_value(*loaded, 1), 12.5f);
  EXPECT_EQ(text_value(*loaded, 2), "hello");
  // Saving the loaded group again must reproduce the bytes, which also covers fields that have no
  // check of their own above.
  EXPECT_EQ(chunk_io::saved([&](ChunkWriterC* w) { loaded->save(w); }), bytes);
}

// Each parameter chunk is 0x2000 + id, version 1, starting with the parameter's type.
TEST(ParamGroup, ParameterChunksAreKeyedByIdAndTyped) {
  Owned<BasicParamGroupC> stored = sample_group(nullptr, 1, 1.0f, "x");
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { stored->save(w); });
  chunk_io::InputC input(bytes);
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // id, type word
  read_chunks(input.get(), [&] {
    uint32_t type = 0;
    // Only the type word is read from a parameter chunk, and the walk still arrives at the next
    // chunk. The group's own chunk, 0x1000, is not read and so is listed with type 0.
    if (input->get_chunk_id() >= 0x2000) read_fields(input.get(), &type);
    EXPECT_EQ(input->get_chunk_version(), 1u);
    seen.push_back({input->get_chunk_id(), type});
    return CHUNK_OK;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{
                      {0x1000, 0}, {0x2001, PARAM_INT}, {0x2002, PARAM_FLOAT}, {0x2003, PARAM_TEXT}}));
}

// What a stored group holds that the effect's group does not match is passed over: a type
// that differs, an id the group lacks, an unknown version of the name chunk, an id below the
// parameter range. Two chunks of the same id both fill the first parameter of that id.
TEST(ParamGroup, LoadSkipsMismatchesAndFillsTheFirstOfDuplicateIds) {
  Owned<BasicParamGroupC> stored(BasicParamGroupC::create(nullptr, "Stored", 0));
  // Has id 1 like the int parameter "Kept" in the receiving group but a different type, so that
  // one must keep its value of 1.
  stored->add_param(FloatParameterC::create(stored.get(), "Not an int", 9.0f, 1, 0, false, 0, 0, 1));
  stored->add_param(IntParameterC::create(stored.get(), "Gone", 5, 9, 0, false, 0, 0, 1));
  stored->add_param(IntParameterC::create(stored.get(), "Twice a", 11, 4, 0, false, 0, 0, 1));
  stored->add_param(IntParameterC::create(stored.get(), "Twice b", 22, 4, 0, false, 0, 0, 1));
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) {
    stored->save(w);
    // Written after the valid name chunk, so a loader that ignored the version would replace the
    // name "Stored" with this one.
    w->begin_chunk(0x1000, 2);
    w->write_string("wrong version");
    write_fields(w, uint32_t(0));
    w->end_chunk();
    w->begin_chunk(0x1fff, 1);
    w->end_chunk();
  });

  Owned<BasicParamGroupC> group(BasicParamGroupC::create(nullptr, "", 0));
  group->add_param(IntParameterC::create(group.get(), "Kept", 1, 1, 0, false, 0, 0, 1));
  group->add_param(IntParameterC::create(group.get(), "First", 0, 4, 0, false, 0, 0, 1));
  // Stays at 0: the values 11 and 22 both go to "First", which ends up with the later one, 22.
  group->add_param(IntParameterC::create(group.get(), "Second", 0, 4, 0, false, 0, 0, 1));
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return group->load(r); }), CHUNK_OK);
  EXPECT_STREQ(group->get_name(), "Stored");
  EXPECT_EQ(int_value(*group, 0), 1);
  EXPECT_EQ(int_value(*group, 1), 22);
  EXPECT_EQ(int_value(*group, 2), 0);
}

TEST(ParamGroup, ParameterReadErrorEndsTheLoad) {
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) {
    w->begin_chunk(0x2001, 1);
    // Two bytes stand where the loader reads a four-byte type. This is a read error and not a
    // mismatch to skip, so load() returns it and the parameter keeps its 3.
    write_fields(w, uint16_t(PARAM_INT));  // the type word cut short
    w->end_chunk();
  });
  Owned<BasicParamGroupC> group = sample_group(nullptr, 3, 0.0f, "");
  EXPECT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return group->load(r); }),
            CHUNK_IO_ERROR);
  EXPECT_EQ(int_value(*group, 0), 3);
}

TEST(ParamGroup, LongNamesAreCutTo255Characters) {
  Owned<BasicParamGroupC> stored(BasicParamGroupC::create(nullptr, std::string(300, 'n').c_str(), 0));
  const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { stored->save(w); });
  Owned<BasicParamGroupC> loaded(BasicParamGroupC::create(nullptr, "", 0));
  ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded->load(r); }), CHUNK_OK);
  EXPECT_EQ(std::string(loaded->get_name()), std::string(255, 'n'));
}

TEST(ParamGroup, ChangesReachTheEffectWithTheGroupsUserData) {
  Owned<RecordingEffectC> effect(new RecordingEffectC);
  Owned<BasicParamGroupC> group = sample_group(effect.get(), 0, 0.0f, "");
  const int32_t value = 8;
  // The parameter tells its group, and the group passes the change on together with the user data
  // 7 given by sample_group.
  EXPECT_EQ(static_cast<IntParameterC*>(group->get_param(0))->set_value(250, &value), 7);
  ASSERT_EQ(effect->notifications.size(), 1u);
  EXPECT_EQ(effect->notifications[0].user_data, 7);
  EXPECT_EQ(effect->notifications[0].a, 1);    // the parameter's id
  EXPECT_EQ(effect->notifications[0].b, 250);  // the time
  EXPECT_EQ(group->get_parent(), effect.get());

  Owned<BasicParamGroupC> orphan = sample_group(nullptr, 0, 0.0f, "");
  // Without a parent there is nobody to tell, and the answer is 0.
  EXPECT_EQ(orphan->notify_parent(1, 0), 0);
  EXPECT_EQ(orphan->get_flags(), 0x40u);
}

TEST(ParamGroup, IndexesOutsideTheListGiveNullOrDoNothing) {
  Owned<BasicParamGroupC> group = sample_group(nullptr, 0, 0.0f, "");
  EXPECT_EQ(group->get_param(-1), nullptr);
  EXPECT_EQ(group->get_param(3), nullptr);
  group->remove_param(3);
  group->remove_param(-1);
  group->add_param(nullptr);
  EXPECT_EQ(group->get_param_count(), 3);
  // find_param takes an id and get_param an index: id 3 is the third parameter, at index 2.
  EXPECT_EQ(group->find_param(3), group->get_param(2));
  EXPECT_EQ(group->find_param(99), nullptr);
  // remove_param takes the parameter off the list without releasing it, so the test takes
  // ownership before the group lets go of it.
  Owned<ParameterC> taken(group->get_param(0));
  group->remove_param(0);
  EXPECT_EQ(group->get_param_count(), 2);
  EXPECT_EQ(group->find_param(1), nullptr);
}

// A clone owns copies of the parameters, which report to the clone; the source can go first.
// Copying onto a group releases what it held (the leak checker of the sanitizer build sees
// it otherwise). A snapshot shares the parameters and frees none of them.
TEST(ParamGroup, ClonesOwnTheirParametersAndSnapshotsShareThem) {
  Owned<RecordingEffectC> effect(new RecordingEffectC);
  Owned<BasicParamGroupC> source = sample_group(effect.get(), 5, 2.0f, "t");
  Owned<BasicParamGroupC> clone(static_cast<BasicParamGroupC*>(source->clone()));
  EXPECT_EQ(clone->get_parent(), nullptr);  // copies keep their own parent
  EXPECT_EQ(clone->get_user_data(), 7);
  EXPECT_NE(clone->get_param(0), source->get_param(0));
  // The copied parameters point at the clone and not at the source. Otherwise the set_value call
  // made after the source is gone would notify a freed group.
  EXPECT_EQ(clone->get_param(0)->get_parent(), clone.get());

  EditObjectC* snapshot = source->snapshot();
  EXPECT_EQ(static_cast<BasicParamGroupC*>(snapshot)->get_param(0), source->get_param(0));
  EXPECT_EQ(static_cast<BasicParamGroupC*>(snapshot)->get_parent(), effect.get());
  DataObjectC::release(snapshot);
  EXPECT_EQ(int_value(*source, 0), 5);

  source.reset();
  const int32_t value = 6;
  static_cast<IntParameterC*>(clone->get_param(0))->set_value(0, &value);
  EXPECT_EQ(int_value(*clone, 0), 6);

  Owned<BasicParamGroupC> target = sample_group(nullptr, 0, 0.0f, "");
  // The target already holds three parameters. The count of 3 afterwards shows that they are
  // replaced and not added to.
  target->copy(clone.get());
  EXPECT_EQ(target->get_param_count(), 3);
  EXPECT_EQ(int_value(*target, 0), 6);
}

}  // namespace
