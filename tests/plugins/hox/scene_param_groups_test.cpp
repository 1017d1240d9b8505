#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/scene_param_groups.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "tests/support/stand_in_image.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes saved(EditObjectC& object, int32_t expected_status = CHUNK_OK) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  writer.begin_chunk(0x4000, 1);
  EXPECT_EQ(object.save(&writer), expected_status);
  writer.end_chunk();
  return writer.get_data();
}

// Loads `bytes` (one enclosing chunk) into `object`; the reader's patches are handed to
// `patch` before the reader goes.
template <class Patch>
int32_t loaded(EditObjectC& object, const Bytes& bytes, Patch&& patch) {
  MemChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0), CHUNK_OK);
  EXPECT_EQ(reader.open_chunk(), CHUNK_OK);
  const int32_t status = object.load(&reader);
  patch(reader);
  return status;
}
int32_t loaded(EditObjectC& object, const Bytes& bytes) {
  return loaded(object, bytes, [](ChunkReaderC&) {});
}

void put_u16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put_i32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void put_chunk(Bytes& out, uint32_t id, const Bytes& payload) {
  put_i32(out, int32_t(id));
  put_i32(out, 1);
  put_i32(out, int32_t(payload.size() + 12));
  out.insert(out.end(), payload.begin(), payload.end());
}
Bytes wrapped(const Bytes& payload) {
  Bytes out;
  put_chunk(out, 0x4000, payload);
  return out;
}

TEST(SceneParamGroupList, GroupIdsOrderPublishingAndHiddenFlags) {
  SceneParamGroupListC list;
  // Named groups count from 1000; the same name again is the same group.
  EXPECT_EQ(list.find_or_add_named_group("Wall"), 1000);
  EXPECT_EQ(list.find_or_add_named_group("Floor"), 1001);
  EXPECT_EQ(list.find_or_add_named_group("Wall"), 1000);
  EXPECT_EQ(list.find_or_add_named_group("wall"), 1002);  // names are case-sensitive
  EXPECT_EQ(list.get_group_count(), 3);
  // A group of a given id sorts before the named ones at once.
  EXPECT_EQ(list.find_or_add_group(5, "Fixed"), 5);
  EXPECT_EQ(list.find_or_add_group(5, "Other"), 5);
  ASSERT_NE(list.get_group(0), nullptr);
  EXPECT_STREQ(list.get_group(0)->get_name(), "Fixed");
  EXPECT_STREQ(list.get_group(1)->get_name(), "Wall");
  EXPECT_EQ(list.get_group(4), nullptr);
  EXPECT_EQ(list.get_group(-1), nullptr);
  // New groups carry the group count of their making and no parent.
  EXPECT_EQ(list.find_group(1001)->get_user_data(), 1);
  EXPECT_EQ(list.find_group(5)->get_parent(), nullptr);

  auto* first = FloatParameterC::create(nullptr, "Speed", 1, 77, 0, true, 0, 0, 0.1f);
  auto* second = IntParameterC::create(nullptr, "Count", 2, 77, 0, true, 0, 0, 1);
  EXPECT_EQ(list.publish(7, 1, 1000, first, false), 0);
  EXPECT_EQ(list.publish(7, 2, 1000, second, false), 1);
  EXPECT_EQ(second->get_id(), 1);
  EXPECT_EQ(second->get_parent(), list.find_group(1000));
  EXPECT_EQ(list.find_published(7, 2), second);
  EXPECT_EQ(list.find_published(7, 3), nullptr);
  // Into a missing group nothing goes; the parameter stays the caller's.
  auto* stray = IntParameterC::create(nullptr, "Stray", 0, 0, 0, true, 0, 0, 1);
  EXPECT_EQ(list.publish(8, 1, 4242, stray, true), -1);
  DataObjectC::release(stray);
  // A key published again keeps its first entry.
  auto* again = IntParameterC::create(nullptr, "Again", 0, 0, 0, true, 0, 0, 1);
  EXPECT_EQ(list.publish(7, 1, 1001, again, true), 0);
  EXPECT_EQ(list.find_published(7, 1), first);

  // Hidden both ways: all hidden flags the group; one visible clears it; empty counts hidden.
  list.update_hidden_flags();
  EXPECT_NE(list.find_group(1000)->get_flags() & SCENE_PARAM_HIDDEN, 0u);
  EXPECT_EQ(list.find_group(1001)->get_flags() & SCENE_PARAM_HIDDEN, 0u);
  EXPECT_NE(list.find_group(5)->get_flags() & SCENE_PARAM_HIDDEN, 0u);
  list.publish(9, 1, 1000, FloatParameterC::create(nullptr, "Seen", 0, 0, 0, true, 0, 0, 1), true);
  list.update_hidden_flags();
  EXPECT_EQ(list.find_group(1000)->get_flags() & SCENE_PARAM_HIDDEN, 0u);

  list.clear();
  EXPECT_EQ(list.get_group_count(), 0);
  EXPECT_EQ(list.find_published(7, 2), nullptr);
  EXPECT_EQ(list.find_or_add_named_group("Again"), 1000);
}

// A list holding every parameter type, with a file parameter that refers to the document's
// file 3.
struct FullListC {
  FullListC() {
    image.set_tag(3);
    image.set_importable(&picture);
    const int32_t a = list.find_or_add_named_group("Box");
    const int32_t b = list.find_or_add_group(12, "Lamp");
    auto* i = IntParameterC::create(nullptr, "Level", 4, 0, 2, true, 0, 10, 1);
    i->add_label(1, "one");
    list.publish(100, 1, a, i, true);
    list.publish(100, 2, a, FloatParameterC::create(nullptr, "Gain", 0.5f, 0, 1, true, 0, 2, 0.1f), false);
    list.publish(100, 3, a, Vec2ParameterC::create(nullptr, "Offset", Vec2C(1, 2), 0, 1, true, Vec2C(), Vec2C(), 0.1f), true);
    list.publish(101, 1, b, Vec3ParameterC::create(nullptr, "Position", Vec3C(1, 2, 3), 0, 1, true, Vec3C(), Vec3C(), 0.1f), true);
    auto* c = ColorParameterC::create(nullptr, "Tint", RgbaC(0.25f, 0.5f, 0.75f, 1), 0, 16, true);
    list.publish(101, 2, b, c, true);
    list.publish(101, 3, b, TextParameterC::create(nullptr, "Label", "hello", 0, 0), true);
    auto* f = FileParameterC::create(nullptr, "Image", CLASS_KIND_IMAGE, CLASS_UID_NULL, 0, 8, true);
    f->set_value(0, &image);
    list.publish(102, 0, b, f, true);
    list.update_hidden_flags();
  }
  standin::ImageC picture{4, 4};
  FileHandleC image;
  SceneParamGroupListC list;
};

TEST(SceneParamGroupList, SavesAndLoadsByteForByteWithThePatchedFile) {
  FullListC full;
  const Bytes first = saved(full.list);

  SceneParamGroupListC loaded_list;
  FileHandleC* slot_target = &full.image;
  int patched = 0;
  ASSERT_EQ(loaded(loaded_list, first, [&](ChunkReaderC& reader) {
              // The document patches every file reference once it has been read.
              for (uint32_t i = 0; i < reader.get_patch_count(); ++i) {
                EXPECT_EQ(reader.get_patch_index(i), 3);
                *reader.get_patch_slot(i) = slot_target;
                ++patched;
              }
            }),
            CHUNK_OK);
  EXPECT_EQ(patched, 1);
  ASSERT_EQ(loaded_list.get_group_count(), 2);
  EXPECT_EQ(loaded_list.get_next_named_id(), 1);
  EXPECT_STREQ(loaded_list.get_group(0)->get_name(), "Lamp");
  EXPECT_STREQ(loaded_list.get_group(1)->get_name(), "Box");
  const char* order[] = {"Level", "Gain", "Offset"};
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_STREQ(loaded_list.find_group(1000)->get_param(i)->get_name(), order[i]);
  auto* file = static_cast<FileParameterC*>(loaded_list.find_published(102, 0));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->get_type(), PARAM_FILE);
  EXPECT_EQ(file->get_file(0), &full.image);
  float gain = 0;
  static_cast<FloatParameterC*>(loaded_list.find_published(100, 2))->get_value(0, &gain);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  EXPECT_NE(loaded_list.find_published(100, 2)->get_flags() & SCENE_PARAM_HIDDEN, 0u);
  EXPECT_EQ(loaded_list.get_published_count(), 7u);

  EXPECT_EQ(saved(loaded_list), first);

  // A copy saves the same, and owns its own groups.
  SceneParamGroupListC copied;
  copied.copy(&loaded_list);
  EXPECT_NE(copied.find_group(1000), loaded_list.find_group(1000));
  EXPECT_EQ(saved(copied), first);
}

TEST(SceneParamGroupList, LyingCountsFailAndStrayEntriesAnswerNull) {
  struct Case {
    const char* what;
    uint16_t groups;
    int32_t params;
    uint16_t entries;
    int32_t status;
  };
  const Case cases[] = {
      {"honest", 1, 1, 1, CHUNK_OK},
      {"group count past the chunk", 40, 1, 1, CHUNK_IO_ERROR},
      {"parameter count past the chunk", 1, 1000, 1, CHUNK_IO_ERROR},
      {"negative parameter count", 1, -1, 1, CHUNK_IO_ERROR},
      {"entry count past the chunk", 1, 1, 9, CHUNK_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes counter, groups, entries, group, params, param, base;
    put_u16(counter, 1);
    // One group of id 1000 with one int parameter of id 0.
    put_u16(base, 0);       // name ""
    put_i32(base, 0x40);    // base flags
    put_i32(base, 0x40);    // group flags
    put_i32(param, PARAM_INT);
    put_u16(param, 1);
    param.push_back('n');
    put_i32(param, 2);
    put_i32(params, c.params);
    put_chunk(params, 0x2000, param);
    put_chunk(group, 0x1000, base);
    put_chunk(group, 0x1500, params);
    put_u16(groups, c.groups);
    put_i32(groups, 1000);
    put_chunk(groups, 0x1500, group);
    put_u16(entries, c.entries);
    // (owner 5, id 1) points at index 0; (owner 5, id 2) at index 7 of a one-parameter group.
    for (int32_t v : {5, 1, 1000, 0}) put_i32(entries, v);
    Bytes payload;
    put_chunk(payload, 0x500, counter);
    put_chunk(payload, 0x1000, groups);
    put_chunk(payload, 0x2000, entries);
    SceneParamGroupListC list;
    EXPECT_EQ(loaded(list, wrapped(payload)), c.status);
    if (c.status == CHUNK_OK) {
      EXPECT_NE(list.find_published(5, 1), nullptr);
    }
  }

  // Entries whose group or index does not exist stay, and answer null.
  SceneParamGroupListC list;
  list.find_or_add_named_group("One");
  list.publish(1, 1, 1000, IntParameterC::create(nullptr, "p", 0, 0, 0, true, 0, 0, 1), true);
  Bytes bytes = saved(list);
  // The stored index of the one entry is its last four bytes (inside the wrapping chunk).
  const int32_t bad_index = 7;
  std::memcpy(bytes.data() + bytes.size() - 4, &bad_index, 4);
  SceneParamGroupListC reloaded;
  ASSERT_EQ(loaded(reloaded, bytes), CHUNK_OK);
  EXPECT_EQ(reloaded.get_published_count(), 1u);
  EXPECT_EQ(reloaded.find_published(1, 1), nullptr);
  EXPECT_EQ(reloaded.get_param(1000, -1), nullptr);
  EXPECT_EQ(reloaded.get_param(4242, 0), nullptr);
}

TEST(SceneParamGroupList, MoreGroupsThanAStoredCountHoldsAreRefused) {
  SceneParamGroupListC list;
  for (int32_t id = 0; id <= 65535; ++id) list.find_or_add_group(id, "g");
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(list.save(&writer), CHUNK_IO_ERROR);
  EXPECT_TRUE(writer.get_data().empty());
}

TEST(SceneParamGroup, ReportsToNobodyAndLinkedCopiesOwnNothing) {
  SceneParamGroupListC list;
  list.find_or_add_named_group("G");
  list.publish(1, 1, 1000, IntParameterC::create(nullptr, "p", 0, 0, 0, true, 0, 0, 1), true);
  SceneParamGroupC* group = list.find_group(1000);
  EXPECT_EQ(group->notify_parent(0, 0), 0);
  // A linked copy shares the original's groups and frees none of them (the sanitizer build
  // sees a double release).
  auto* linked = static_cast<SceneParamGroupListC*>(list.create_linked(&list));
  linked->restore(&list);
  EXPECT_EQ(linked->find_group(1000), group);
  linked->clear();
  DataObjectC::release(linked);
  EXPECT_EQ(list.find_group(1000)->get_param_count(), 1);
}

}  // namespace
