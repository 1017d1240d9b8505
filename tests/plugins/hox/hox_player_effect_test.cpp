/*
 * Exercises the HOX player effect without a graphics device: its descriptor and parameters, the
 * change of scenes, saving and loading, copies, the time base and the early ends of a frame. A
 * scene enters through a file handle wrapped around an importer, and the effect answers with
 * camera labels and with parameter groups that follow its two fixed ones. The sample scenes note
 * their calls in seen(), a list shared by the tests, so a test clears it just before the step it
 * watches. saved() and loaded() carry an object through memory, which lets a round trip be
 * compared byte by byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_player_effect.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "plugins/hox/hox_shared.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tests/plugins/hox/hox_samples.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using T = HoxTransformGroupC;
using A = HoxAttributesGroupC;
using hox_test::seen;

// Writes without a document signature, which is why loaded() opens its reader without one too. A
// failed save is reported but does not stop the caller, which then gets whatever was written.
Bytes saved(EditObjectC& object) {
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  EXPECT_EQ(object.save(&writer), CHUNK_OK);
  return writer.get_data();
}

// Loads `bytes` into `object` and patches every file reference with `file`, as the document
// does once it has been read.
int32_t loaded(EditObjectC& object, const Bytes& bytes, FileHandleC* file = nullptr) {
  MemChunkReaderC reader(nullptr);
  EXPECT_EQ(reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0), CHUNK_OK);
  const int32_t status = object.load(&reader);
  // Each slot gets the same handle, so this suits documents whose references all mean one file.
  // With the default of null the references stay empty.
  for (uint32_t i = 0; i < reader.get_patch_count(); ++i) *reader.get_patch_slot(i) = file;
  return status;
}

// A scene importer in a file handle, as the document's import list holds it.
struct SceneFileC {
  explicit SceneFileC(SmartPointer<Node> root, int32_t tag = 0) {
    importer.set_scene_root(root);
    handle.set_importable(&importer);
    handle.set_tag(tag);
  }
  // The handle is given this member's address, so it is declared after the importer and destroyed
  // before it.
  HoxSceneImportC importer;
  FileHandleC handle;
};

// The cast is unchecked; it relies on the Camera parameter being a PARAM_INT, which the table in
// the next test verifies.
IntParameterC* camera_of(const HoxPlayerEffectC& effect) {
  return static_cast<IntParameterC*>(effect.get_attributes_group()->get_param(A::CAMERA));
}

TEST(HoxPlayerEffect, DescriptorGroupsAndParameters) {
  PluginClass::ClassDescC* desc = get_hox_player_desc();
  EXPECT_EQ(desc->get_class_type(), CLASS_TYPE_EFFECT);
  EXPECT_EQ(desc->get_class_uid(), ClassUidC(0x6660000a, 0x10));
  EXPECT_EQ(desc->get_class_kind(), CLASS_KIND_EFFECT);
  EXPECT_STREQ(desc->get_name(), "KVR HOX Player");
  EXPECT_STREQ(desc->get_description(), "KVR HOX Player Effect");
  EXPECT_EQ(desc->get_extension_count(), 0);
  EXPECT_EQ(desc->get_required_device(0), CLASS_UID_OPENGL_DEVICE);

  HoxPlayerEffectC effect;
  EXPECT_EQ(effect.get_group_count(), 2);
  // Scene groups start at index 2, after the two fixed ones. Without a scene there are none, and
  // asking for the first gives null.
  EXPECT_EQ(effect.get_group(2), nullptr);
  EXPECT_STREQ(effect.get_group(0)->get_name(), "Transform");
  EXPECT_STREQ(effect.get_group(1)->get_name(), "Attributes");
  EXPECT_NE(effect.get_renderer(), nullptr);
  const struct {
    int32_t group, index;
    const char* name;
    int32_t type, style;
    bool animatable;
  } rows[] = {
      {0, 0, "Position", PARAM_VEC2, 0x81, true},  {0, 1, "Scale", PARAM_VEC2, 0x21, true},
      {0, 2, "Time Shift", PARAM_FLOAT, 1, true},  {0, 3, "Time Scale", PARAM_FLOAT, 1, true},
      {1, 0, "Size", PARAM_VEC2, 1, true},         {1, 1, "Camera", PARAM_INT, 2, true},
      {1, 2, "Scene", PARAM_FILE, 8, false},       {1, 3, "Override State", PARAM_INT, 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ParameterC* p = effect.get_group(row.group)->get_param(row.index);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->get_name(), row.name);
    EXPECT_EQ(p->get_type(), row.type);
    // Ids equal indexes within a group, and that is what lets the tests pass A::CAMERA or T::SCALE
    // straight to get_param.
    EXPECT_EQ(p->get_id(), row.index);
    EXPECT_EQ(p->get_style(), row.style);
    EXPECT_EQ((p->get_flags() & PARAM_ANIMATABLE) != 0, row.animatable);
  }
  EXPECT_EQ(effect.get_group(0)->get_param(4), nullptr);
  Vec2C size;
  static_cast<Vec2ParameterC*>(effect.get_group(1)->get_param(A::SIZE))->get_value(0, &size);
  EXPECT_EQ(size, Vec2C(320, 200));
  float scale = 0;
  static_cast<FloatParameterC*>(effect.get_group(0)->get_param(T::TIME_SCALE))->get_value(0, &scale);
  EXPECT_FLOAT_EQ(scale, 1.0f);
  // This is the limit without a scene. Taking a scene replaces it with the number of cameras, as
  // the next test shows.
  EXPECT_EQ(camera_of(effect)->get_max(), 65536);
  auto* override_state = static_cast<IntParameterC*>(effect.get_group(1)->get_param(A::OVERRIDE_STATE));
  EXPECT_STREQ(override_state->get_label_text(1), "Yes");
  auto* scene = static_cast<FileParameterC*>(effect.get_group(1)->get_param(A::SCENE));
  EXPECT_EQ(scene->get_filter_kind(), CLASS_KIND_IMPORTABLE);
  EXPECT_EQ(scene->get_filter_uid(), CLASS_UID_HOX_SCENE);

  // Default parameters by role.
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_POSITION), effect.get_group(0)->get_param(T::POSITION));
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_SCALE), effect.get_group(0)->get_param(T::SCALE));
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_ROTATION), nullptr);
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_PIVOT), nullptr);
}

TEST(HoxPlayerEffect, ANewSceneGetsItsCamerasAndPublishes) {
  SceneFileC file(hox_test::MakeTexturedScene());
  HoxPlayerEffectC effect;
  // Cleared before the scene is assigned, so that the publish entries checked below can only come
  // from this assignment.
  seen().clear();
  effect.set_default_file(0, &file.handle);
  EXPECT_EQ(effect.get_current_scene(), &file.importer);
  IntParameterC* camera = camera_of(effect);
  ASSERT_EQ(camera->get_label_count(), 2);
  EXPECT_STREQ(camera->get_label_text(0), "front");
  EXPECT_STREQ(camera->get_label_text(1), "side");
  EXPECT_EQ(camera->get_label_value(1), 1);
  EXPECT_EQ(camera->get_min(), 0);
  EXPECT_EQ(camera->get_max(), 2);  // the count, one past the last camera

  // The texture published its image's file parameter into a group named after it.
  ASSERT_EQ(effect.get_group_count(), 3);
  ParamGroupC* wall = effect.get_group(2);
  ASSERT_NE(wall, nullptr);
  EXPECT_STREQ(wall->get_name(), "wall");
  EXPECT_EQ(wall->get_parent(), &effect);
  ASSERT_EQ(wall->get_param_count(), 1);
  EXPECT_STREQ(wall->get_param(0)->get_name(), "Image");
  EXPECT_EQ(wall->get_param(0)->get_type(), PARAM_FILE);

  // The publishing pass ran under a record of kind 1 with the plug-in's time base and the
  // effect's list.
  bool published = false;
  for (const auto& s : seen()) {
    if (s.when != "publish") continue;
    published = true;
    EXPECT_EQ(s.kind, PlayerContext::Publish);
    EXPECT_EQ(s.timeBase, &hox_time_base());
    EXPECT_EQ(s.sceneParams, effect.get_scene_params());
    EXPECT_EQ(s.fileList, nullptr);
    EXPECT_EQ(s.deviceSet, nullptr);
  }
  // Without this flag the loop above would also pass if no publish entry had been noted at all.
  EXPECT_TRUE(published);
  EXPECT_EQ(PlayerContext::Depth(), 0u);

  // Asking again publishes nothing anew.
  seen().clear();
  EXPECT_EQ(effect.get_group_count(), 3);
  // An empty list means that the nodes were not even visited: an unchanged scene is not walked a
  // second time.
  EXPECT_TRUE(seen().empty());

  // No scene, no scene parameters.
  effect.set_default_file(0, nullptr);
  EXPECT_EQ(effect.get_group_count(), 2);
  EXPECT_EQ(effect.get_scene_params()->get_group_count(), 0);
}

TEST(HoxPlayerEffect, ADocumentsListStaysUntilTheSceneChanges) {
  SceneFileC file(hox_test::MakeCameraScene());
  HoxPlayerEffectC written;
  // The scene goes in before the list is filled by hand, because a change of scene replaces the
  // list's groups.
  written.set_default_file(0, &file.handle);
  // Three groups, as a scene with animated objects publishes them.
  SceneParamGroupListC* list = written.get_scene_params();
  for (const char* name : {"a", "b", "c"}) {
    const int32_t id = list->find_or_add_named_group(name);
    list->publish(7, id, id, FloatParameterC::create(nullptr, name, 1, 0, 0, true, 0, 0, 1), true);
  }
  // The two fixed groups and the three added ones. The count also shows that asking for it did not
  // publish the scene again over them.
  ASSERT_EQ(written.get_group_count(), 5);
  const Bytes bytes = saved(written);
  hox_test::WriteSeed("hox_effect", "three_groups", bytes);

  HoxPlayerEffectC effect;
  ASSERT_EQ(loaded(effect, bytes, &file.handle), CHUNK_OK);
  // Patching the file reference does not notify the effect, so the list still counts as the
  // document's.
  EXPECT_TRUE(effect.has_document_params());
  std::vector<ParamGroupC*> before;
  // Taken from the list itself and not through the effect's get_group_count, since that call is
  // the one that takes up the scene and clears the flag.
  for (int32_t i = 0; i < 3; ++i) before.push_back(effect.get_scene_params()->get_group(i));
  // The first notification takes the scene and its cameras, and leaves the list alone.
  EXPECT_EQ(effect.get_group_count(), 5);
  EXPECT_FALSE(effect.has_document_params());
  EXPECT_EQ(effect.get_current_scene(), &file.importer);
  EXPECT_EQ(camera_of(effect)->get_label_count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // Comparing pointers tells a kept group from one that was published anew under the same name.
    EXPECT_EQ(effect.get_group(2 + i), before[size_t(i)]);
    EXPECT_EQ(effect.get_group(2 + i)->get_param_count(), 1);
  }
  EXPECT_EQ(saved(effect), bytes);

  // Another scene publishes its own parameters in place of the document's.
  SceneFileC other(hox_test::MakeTexturedScene());
  effect.set_default_file(0, &other.handle);
  // Two fixed groups and "wall": the document's three groups are gone, not merely added to.
  ASSERT_EQ(effect.get_group_count(), 3);
  EXPECT_STREQ(effect.get_group(2)->get_name(), "wall");
}

TEST(HoxPlayerEffect, CopiesAndLinkedCopies) {
  SceneFileC file(hox_test::MakeTexturedScene());
  HoxPlayerEffectC effect;
  effect.set_name("hox");
  effect.set_default_file(0, &file.handle);
  const Vec2C where(3, 4);
  static_cast<Vec2ParameterC*>(effect.get_group(0)->get_param(T::POSITION))->set_value(0, &where);
  ASSERT_EQ(effect.get_group_count(), 3);
  hox_test::WriteSeed("hox_effect", "textured", saved(effect));

  // The clone is given back with release() and not delete. Holding it this way releases it even if
  // an ASSERT leaves the test early.
  std::unique_ptr<EditObjectC, void (*)(EditObjectC*)> copy(effect.clone(),
                                                            [](EditObjectC* o) { o->release(); });
  auto* twin = static_cast<HoxPlayerEffectC*>(copy.get());
  // A clone owns its groups, list and renderer, so a change to one effect must not show in the
  // other. The parent check below makes sure that the copied groups point to the twin and not back
  // to the original.
  EXPECT_NE(twin->get_transform_group(), effect.get_transform_group());
  EXPECT_NE(twin->get_scene_params(), effect.get_scene_params());
  EXPECT_NE(twin->get_renderer(), effect.get_renderer());
  EXPECT_EQ(twin->get_scene_params()->get_group_count(), 1);
  Vec2C position;
  static_cast<Vec2ParameterC*>(twin->get_group(0)->get_param(T::POSITION))->get_value(0, &position);
  EXPECT_EQ(position, where);
  EXPECT_EQ(twin->get_group(0)->get_parent(), twin);

  // A linked copy shares the groups and the list and frees none of them: releasing it
  // leaves the original whole (the sanitizer build sees any double release).
  EditObjectC* linked = effect.snapshot();
  auto* shared = static_cast<HoxPlayerEffectC*>(linked);
  EXPECT_EQ(shared->get_transform_group(), effect.get_transform_group());
  EXPECT_EQ(shared->get_scene_params(), effect.get_scene_params());
  // The renderer is the one thing not shared: a linked copy has none.
  EXPECT_EQ(shared->get_renderer(), nullptr);
  linked->release();
  EXPECT_EQ(effect.get_group_count(), 3);
  EXPECT_STREQ(effect.get_name(), "hox");
}

TEST(HoxPlayerEffect, AListThatCannotBeSavedFailsTheSave) {
  HoxPlayerEffectC effect;
  // Ids 0 to 65535 make 65536 groups, one more than the largest number 16 bits can hold.
  for (int32_t id = 0; id <= 65535; ++id) effect.get_scene_params()->find_or_add_group(id, "g");
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  // The effect has to pass the list's failure on, so that a document with part of its parameters
  // missing is not reported as saved.
  EXPECT_EQ(effect.save(&writer), CHUNK_IO_ERROR);
}

TEST(HoxPlayerEffect, InitialiseTakesTheDocumentsTimeBase) {
  HoxPlayerEffectC effect;
  TimeBaseC faster(240, 4, 2);
  effect.initialize(1, nullptr, &faster);
  // Doubling the first value from 120 to 240 doubles the ticks in a second, from 2048 to 4096.
  EXPECT_DOUBLE_EQ(hox_time_base().to_ticks(1.0, 1.0), 4096.0);
  TimeBaseC standard(120, 4, 2);
  // The time base belongs to the plug-in and not to one effect, so this second call also decides
  // what later users of hox_time_base() find.
  effect.initialize(1, nullptr, &standard);
  EXPECT_DOUBLE_EQ(hox_time_base().to_ticks(1.0, 1.0), 2048.0);
  EXPECT_EQ(hox_time_base().get_value_b(), 4);
}

TEST(HoxPlayerEffect, RenderWithoutSceneOrDeviceEndsBeforeItDraws) {
  HoxPlayerEffectC effect;
  effect.render(100, nullptr, nullptr);
  EXPECT_EQ(effect.get_current_scene(), nullptr);
  EXPECT_EQ(effect.get_last_time(), 0);

  SceneFileC file(hox_test::MakeCameraScene());
  effect.set_default_file(0, &file.handle);
  DeviceSetC devices;  // no OpenGL device in it
  effect.render(100, &devices, nullptr);
  EXPECT_EQ(effect.get_current_scene(), &file.importer);
  // The scene was taken up, but the time 100 was not noted, because the frame ended on finding no
  // OpenGL device.
  EXPECT_EQ(effect.get_last_time(), 0);
  EXPECT_EQ(PlayerContext::Depth(), 0u);
}

}  // namespace
