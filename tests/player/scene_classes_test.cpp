/*
 * Checks the scene importable, the scene effect and the scene-to-image importable against fakes
 * that record calls as lines of text, so drawing is compared as a log and not as pixels. A base
 * fixture registers the class descriptors, gives the registry to a chunk reader and keeps the file
 * handles that saved file indices refer to. Two derived fixtures add a fake device, one to test
 * how a nested scene is placed in its host, the other to test how images share buffers. The logs,
 * counters and buffer table are static, so they outlive a test unless they are cleared or their
 * importables are destroyed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "player/class_registry.hpp"
#include "player/scene_classes.hpp"
#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tests/player/sample_scenes.hpp"
#include "tests/player/scene_support.hpp"

namespace {

using namespace scene_support;
using Log = std::vector<std::string>;

// Lets unique_ptr give objects back through DataObjectC::release instead of delete. unique_ptr
// does not call its deleter for a null pointer, so a failed create needs no special case.
struct Released {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Released>;

// Each test gets a new instance, so file indices and the reader's patch and error counts start
// from zero every time.
class SceneClassesTest : public testing::Test {
 protected:
  SceneClassesTest() {
    // The sample scenes are made of recording effects, and the reader needs this descriptor to
    // create them again on load.
    registry_.add_class(recording::recording_effect_desc());
    registry_.add_class(get_scene_importable_desc());
    registry_.add_class(get_scene_image_desc());
    registry_.add_class(get_scene_effect_desc());
    // Both records are static and would otherwise still hold the calls of the test before.
    recording::calls().clear();
    fake::log().clear();
  }

  // Saves `original`, loads the bytes into `fresh`, and expects `fresh` to save the same.
  void expect_round_trip(EditObjectC* original, EditObjectC* fresh) {
    // Comparing saved bytes also covers fields that no getter exposes. The handle list passed to
    // the load is what stored file indices are resolved against, so the files must be in files_
    // before this is called.
    const std::vector<uint8_t> bytes = bytes_of(original);
    EXPECT_EQ(load_from(bytes, fresh, &reader_, files_.handles), CHUNK_OK);
    EXPECT_EQ(bytes_of(fresh), bytes);
    EXPECT_EQ(reader_.get_error_count(), 0u);
  }

  // Declared before reader_, which is built with its address: members are constructed in this
  // order and destroyed in reverse, so the registry outlives the reader.
  ClassRegistryC registry_;
  MemChunkReaderC reader_{&registry_};
  FilesC files_;
  TimeBaseC time_base_{120, 4, 4};
};

TEST_F(SceneClassesTest, DescriptorsDescribeTheirClassesAndTheObjectsAgree) {
  // The numbers and identifiers are written out and not taken from the named constants, so a
  // changed constant fails here. Saved documents identify classes by these identifiers.
  const struct {
    PluginClass::ClassDescC* desc;
    int32_t type;
    ClassUidC uid;
    ClassKindC kind;
    const char* name;
    const char* help;
  } cases[] = {
      {get_scene_importable_desc(), 5, ClassUidC(0, 11), ClassKindC(0x2000000), "Scene",
       "int://SceneImport.html"},
      {get_scene_image_desc(), 4, ClassUidC(0, 12), ClassKindC(0x2000001), "Scene to Image",
       "int://SceneToImageImport.html"},
      {get_scene_effect_desc(), 1, ClassUidC(0, 10), ClassKindC(0x1000000), "Scene Effect",
       "int://SceneEffect.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.desc->get_class_type(), c.type);
    EXPECT_EQ(c.desc->get_class_uid(), c.uid);
    EXPECT_EQ(c.desc->get_class_kind(), c.kind);
    EXPECT_STREQ(c.desc->get_name(), c.name);
    EXPECT_STREQ(c.desc->get_description(), c.name);
    EXPECT_STREQ(c.desc->get_help_path(), c.help);
    // Compared with another descriptor's author, so the three must agree without the test fixing
    // the text.
    EXPECT_STREQ(c.desc->get_author(), get_scene_effect_desc()->get_author());
    EXPECT_EQ(c.desc->get_extension_count(), 0);
    EXPECT_EQ(c.desc->get_extension(0), nullptr);
    EXPECT_EQ(c.desc->get_required_device_count(), 0);
    EXPECT_EQ(c.desc->get_required_device(0), CLASS_UID_NULL);

    Owned<DataObjectC> object(registry_.create(c.uid));
    ASSERT_NE(object, nullptr);
    // The registry returns a plain DataObjectC, and static_cast checks nothing at run time, so the
    // descriptor's type has to choose the right branch.
    if (c.type == CLASS_TYPE_EFFECT) {
      auto* effect = static_cast<LayerEffectC*>(object.get());
      EXPECT_EQ(effect->get_class_uid(), c.uid);
      EXPECT_EQ(effect->get_class_kind(), c.kind);
      EXPECT_STREQ(effect->get_class_name(), c.name);
    } else {
      auto* importable = static_cast<ImportableC*>(object.get());
      EXPECT_EQ(importable->get_class_uid(), c.uid);
      EXPECT_EQ(importable->get_class_kind(), c.kind);
      EXPECT_STREQ(importable->get_class_name(), c.name);
      EXPECT_FALSE(importable->equals(importable)) << "equals nothing, itself included";
    }
  }
}

// ---- Saved forms ----------------------------------------------------------------------

TEST_F(SceneClassesTest, SceneImportableKeepsItsNestedSceneThroughSaveAndLoad) {
  SceneImportC original;
  sample_scenes::fill_composition(original.get_scene());
  SceneImportC loaded;
  expect_round_trip(&original, &loaded);

  // The values come from fill_composition: size 800 x 600, tempo 140, texts numbered 2 and 5, and
  // three layers. Text 5 is the second entry, so it sits at position 1, and layer 1 is "Pictures"
  // with its three effects.
  const DemoSceneC* scene = loaded.get_scene();
  EXPECT_STREQ(loaded.get_file_name(), "Main Scene");
  EXPECT_EQ(scene->get_width(), 800);
  EXPECT_EQ(scene->get_tempo(), 140) << "main values are loaded";
  ASSERT_EQ(scene->get_named_texts().size(), 2u);
  EXPECT_EQ(scene->get_named_texts()[1].text, "five");
  ASSERT_EQ(scene->get_layer_count(), 3u);
  EXPECT_EQ(scene->get_layer(1)->get_effect_count(), 3u);
  EXPECT_STREQ(loaded.get_info(), "800 x 600, 3 layers");

  // The nested effects are initialised with the host's devices and time base.
  FakeDevicesC devices;
  loaded.initialize(INIT_REASON_PLAY, &devices.set, &time_base_);
  // Two effects in "Titles", three in "Pictures" and one in "Background" make six calls. The
  // recorder puts the initialisation reason in its time field, which is why time is compared with
  // INIT_REASON_PLAY.
  ASSERT_EQ(recording::calls().size(), 6u);
  for (const recording::CallC& call : recording::calls()) {
    EXPECT_EQ(call.kind, recording::CallC::INITIALIZE);
    EXPECT_EQ(call.time, INIT_REASON_PLAY);
    EXPECT_EQ(call.devices, &devices.set);
  }
  // The first effect of the first layer comes first, so the order survived the round trip as well.
  EXPECT_EQ(recording::calls()[0].effect, "Title");
}

TEST_F(SceneClassesTest, SceneEffectKeepsItsParametersAndItsSceneFile) {
  // A file added first pushes the scene file to index 1. If the index were lost and read as 0, the
  // loaded effect would show the wrong file and the test would notice.
  files_.add(scene_import(10, 10));
  FileHandleC* scene_file = files_.add(scene_import(640, 480));
  SceneEffectC original;
  scene_seeds::fill_scene_effect(&original, scene_file);
  // set_default_file can leave the parameter empty when it does not accept a file, and two empty
  // effects would pass the round trip without testing anything.
  ASSERT_EQ(original.scene_file()->get_file(0), scene_file);

  SceneEffectC loaded;
  expect_round_trip(&original, &loaded);
  EXPECT_STREQ(loaded.get_name(), "Picture in picture");
  EXPECT_EQ(loaded.scene_file()->get_file(0), scene_file) << "the stored index is patched";
  Vec2C v;
  loaded.scale()->get_value(0, &v);
  EXPECT_EQ(v, Vec2C(0.3125f, 0.5f));
  // Starts at -1 so that a get_value that writes nothing cannot pass for the expected 0.
  int32_t clear = -1;
  loaded.clear_layout()->get_value(0, &clear);
  EXPECT_EQ(clear, 0);
}

TEST_F(SceneClassesTest, SceneToImageKeepsItsNameAndItsFileIndex) {
  // Two files ahead of the scene file give it index 2, the value the reader must report for its
  // first patch.
  files_.add(scene_import(10, 10));
  files_.add(scene_import(20, 20));
  FileHandleC* scene_file = files_.add(scene_import(640, 480));
  SceneToImageImportC original;
  ASSERT_TRUE(original.create_empty(nullptr));
  original.set_file(scene_file);
  SceneToImageImportC loaded;
  expect_round_trip(&original, &loaded);
  EXPECT_STREQ(loaded.get_file_name(), "Scene to Image");
  EXPECT_EQ(reader_.get_patch_index(0), 2);
  EXPECT_EQ(loaded.get_file(), scene_file);
  // The width is that of the scene behind the file, so 640 shows that the patched handle leads to
  // the third file and not to the 10 or 20 wide ones.
  EXPECT_EQ(loaded.get_width(), 640.0f);

  // Without a file the index is -1, which registers no patch and leaves the file alone.
  SceneToImageImportC empty;
  // A new reader is needed because reader_ still holds the patch registered by the round trip, and
  // its count could not be zero.
  MemChunkReaderC reader(&registry_);
  EXPECT_EQ(load_from(bytes_of(&empty), &loaded, &reader, files_.handles), CHUNK_OK);
  EXPECT_EQ(reader.get_patch_count(), 0u);
  EXPECT_EQ(loaded.get_file(), scene_file);
}

// ---- Scene importable -------------------------------------------------------------------

TEST_F(SceneClassesTest, FileReferencesWalkEveryFileParameterOfTheNestedScene) {
  // Layers are walked in order, then effects by index, then keys: "Keyed" gives a and b, "Fixed"
  // gives c, "Keyless" nothing and "Again" a once more. That is 2 + 1 + 0 + 1 = 4 references, and
  // a repeated file is counted each time.
  FileHandleC* a = files_.add(scene_import(1, 1));
  FileHandleC* b = files_.add(scene_import(2, 2));
  FileHandleC* c = files_.add(scene_import(3, 3));
  SceneImportC import;
  auto* keyed = probe("Keyed");
  keyed->source()->set_value(0, a);
  keyed->source()->set_value(100, b);
  auto* fixed = probe("Fixed");
  // Without the animated flag the parameter has a single value and no keys, which the walk must
  // count as one reference.
  fixed->source()->clear_flags(PARAM_ANIMATED);
  fixed->source()->set_value(0, c);
  auto* keyless = probe("Keyless");  // animated without keys: nothing
  auto* again = probe("Again");
  again->source()->clear_flags(PARAM_ANIMATED);
  again->source()->set_value(0, a);
  add_layer(import.get_scene(), fixed);
  import.get_scene()->get_layer(0)->add_effect(keyed);  // index 0, before "Fixed"
  add_layer(import.get_scene(), keyless);
  add_layer(import.get_scene(), again);

  ASSERT_EQ(import.get_file_ref_count(), 4);
  const std::vector<FileHandleC*> expected = {a, b, c, a};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(import.get_file_ref(i), expected[size_t(i)]) << i;
  // An index equal to the count and a negative one both give null, so a caller may probe past
  // either end.
  EXPECT_EQ(import.get_file_ref(4), nullptr);
  EXPECT_EQ(import.get_file_ref(-1), nullptr);
}

TEST_F(SceneClassesTest, SceneImportableReportsItsScenesTimesAndDefaults) {
  SceneImportC import;
  import.get_scene()->set_end_time(104448);
  EXPECT_EQ(import.get_duration(&time_base_), 104448);
  EXPECT_EQ(import.get_start_frame(&time_base_), 0.0f);
  // 104448 ticks times 4, the last argument of time_base_, is 417792, and divided by 256 that is
  // 1632 frames.
  EXPECT_EQ(import.get_end_frame(&time_base_), 1632.0f);
  // 0x10001 * 0x10000 needs 33 bits; the low 32 leave 65536, and 65536 / 256 is the 256 expected
  // below. Computed in a wider type the result would be 16777472, so widening the arithmetic
  // changes this answer.
  TimeBaseC wrapping(120, 4, 0x10000);
  import.get_scene()->set_end_time(0x10000 + 1);  // the product wraps to 0x10000
  EXPECT_EQ(import.get_end_frame(&wrapping), 256.0f);
  EXPECT_EQ(import.get_default_effect_uid(), CLASS_UID_SCENE_EFFECT);
  EXPECT_TRUE(import.create_empty(nullptr));
  EXPECT_STREQ(import.get_file_name(), "Scene");
  // The scene has no layers here, so the answer does not depend on a reference being found.
  EXPECT_TRUE(import.has_file_refs());
}

TEST_F(SceneClassesTest, LinkedCopySharesTheNestedLayersAndFreesNoneOfThem) {
  SceneImportC import;
  add_layer(import.get_scene(), probe("Shared"));
  // A snapshot holds the same layer pointers as its source. It is kept as a raw pointer because it
  // has to be released in the middle of the test, while the source is still in use.
  auto* copy = static_cast<SceneImportC*>(import.snapshot());
  ASSERT_EQ(copy->get_scene()->get_layer_count(), 1u);
  EXPECT_EQ(copy->get_scene()->get_layer(0), import.get_scene()->get_layer(0));
  copy->release();
  // Reads through the shared layer after the copy is gone; had the copy freed its layers, this
  // would touch freed memory.
  EXPECT_STREQ(import.get_scene()->get_layer(0)->get_effect(0)->get_name(), "Shared");

  // A deep copy owns layers of its own.
  Owned<SceneImportC> clone(static_cast<SceneImportC*>(import.clone()));
  EXPECT_NE(clone->get_scene()->get_layer(0), import.get_scene()->get_layer(0));
}

// ---- Scene effect -----------------------------------------------------------------------

class SceneEffectTest : public SceneClassesTest {
 protected:
  // With viewport and layout both 640 x 480, one host unit is one pixel, and the expected
  // rectangles can be worked out from position and scale alone.
  SceneEffectTest() {
    const Box2C host(Vec2C(0, 0), Vec2C(640, 480));
    devices_.device->viewport.viewport = host;
    devices_.device->viewport.layout = host;
  }

  // An effect at (200, 175) scaled by 0.3125 showing `file`.
  SceneEffectC* effect_showing(FileHandleC* file, float scale = 0.3125f) {
    // The position is the centre of the quad. A 640 x 480 scene at 0.3125 is 200 x 150, so it
    // covers (100, 100)-(300, 250). The caller takes over the returned object, either in an Owned
    // or by adding it to a layer.
    auto* effect = new SceneEffectC;
    const Vec2C p(200, 175), s(scale, scale);
    effect->position()->set_value(0, &p);
    effect->scale()->set_value(0, &s);
    effect->set_default_file(0, file);
    return effect;
  }

  FakeDevicesC devices_;
};

TEST_F(SceneEffectTest, NestedSceneIsMappedOntoTheQuadAndDrawnAtTheFileTime) {
  SceneImportC* import = scene_import(640, 480, RgbaC(1, 0.5f, 0, 1));
  // At the host's time of 500 the layer would be hidden, so the nested render line can appear only
  // if the file's time offset is applied.
  add_layer(import->get_scene(), probe("Nested"), 100);  // visible in [0, 100) only
  Owned<SceneEffectC> effect(effect_showing(files_.add(import)));
  effect->scene_file()->set_time_offset(0, -450);  // host time 500 is file time 50

  effect->render(500, &devices_.set, &time_base_);
  // The layout is the whole host in nested coordinates: x 0 becomes (0 - 200) / 0.3125 + 320 =
  // -320 and x 640 becomes 1728; y 0 becomes (0 - 175) / 0.3125 + 240 = -320 and y 480 becomes
  // 1216. The viewport is that range cut to the scene's 640 x 480. The last two lines put the
  // host's rectangles back, without which later host effects would draw in nested coordinates.
  const Log expected = {
      "window viewport (0, 0)-(640, 480)",
      "window layout (-320, -320)-(1728, 1216)",
      "guidi begin_draw",
      "draw_layout 1 0.5 0",
      "guidi end_draw",
      "render Nested 50 (-320, -320)-(1728, 1216)",
      "window viewport (0, 0)-(640, 480)",
      "window layout (0, 0)-(640, 480)",
  };
  EXPECT_EQ(fake::log(), expected);
  ASSERT_EQ(recording::calls().size(), 1u);
  EXPECT_EQ(recording::calls()[0].devices, &devices_.set);

  const Vec2C corners[4] = {{100, 100}, {300, 100}, {300, 250}, {100, 250}};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(effect->get_corner(i), corners[i]) << i;
  EXPECT_EQ(effect->get_bbox().corner[0], Vec2C(100, 100));
  EXPECT_EQ(effect->get_bbox().corner[1], Vec2C(300, 250));
  // The transform works on coordinates measured from the scene's centre: 1 * 0.3125 + 200 =
  // 200.3125, and likewise 175.3125.
  EXPECT_EQ(Vec2C(1, 1) * effect->get_transform(), Vec2C(200.3125f, 175.3125f));
  EXPECT_TRUE(effect->hit_test(Vec2C(200, 175)));
  // Both misses lie 0.1 outside an edge, at x 100 and y 250, so a test against a rounded or
  // enlarged box would fail.
  EXPECT_FALSE(effect->hit_test(Vec2C(99.9f, 175)));
  EXPECT_FALSE(effect->hit_test(Vec2C(200, 250.1f)));
}

TEST_F(SceneEffectTest, ViewportRectangleIsTrimmedToTheHostsVisibleArea) {
  // The host shows only its right half: in nested coordinates the viewport ends at 640 but
  // starts inside the nested scene.
  devices_.device->viewport.viewport = Box2C(Vec2C(200, 0), Vec2C(640, 480));
  Owned<SceneEffectC> effect(effect_showing(files_.add(scene_import(640, 480))));
  effect->render(0, &devices_.set, &time_base_);
  ASSERT_GE(fake::log().size(), 1u);
  // Host x 200 becomes (200 - 200) / 0.3125 + 320 = 320, while x 640 becomes 1728 and is cut to
  // the scene's width of 640.
  EXPECT_EQ(fake::log()[0], "window viewport (320, 0)-(640, 480)");
}

TEST_F(SceneEffectTest, ClearLayoutFillsOnlyWhenOnAndADrawingInterfaceAnswers) {
  const struct {
    int32_t clear;
    bool with_guidi;
    bool filled;
  } cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
  // No colour is given, and the fill is expected in red, the "1 0 0" counted below.
  SceneImportC* import = scene_import(640, 480);
  add_layer(import->get_scene(), probe("Nested"));
  FileHandleC* file = files_.add(import);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clear " << c.clear << ", guidi " << c.with_guidi);
    fake::log().clear();
    devices_.device->with_guidi = c.with_guidi;
    Owned<SceneEffectC> effect(effect_showing(file));
    effect->clear_layout()->set_value(0, &c.clear);
    effect->render(0, &devices_.set, &time_base_);
    const Log& log = fake::log();
    // The fill depends on both conditions, but the nested effect is drawn once in all three cases:
    // a missing drawing interface costs the background and not the scene.
    EXPECT_EQ(std::count(log.begin(), log.end(), "draw_layout 1 0 0"), c.filled ? 1 : 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "render Nested 0 (-320, -320)-(1728, 1216)"),
              1);
  }
}

TEST_F(SceneEffectTest, WithoutASceneOrADegenerateBoxNothingIsDrawn) {
  FileHandleC* sized = files_.add(scene_import(640, 480));
  FileHandleC* empty = files_.add(scene_import(0, 0));
  // Without a file the quad falls back to 50 x 50 units: at scale 2 that is 100 x 100 around (200,
  // 175), hence (150, 125)-(250, 225). A zero scale or an empty scene shrinks the box to its
  // centre, and the mapping into nested coordinates would divide by zero, so rendering has to stop
  // after the box is set.
  const struct {
    const char* what;
    FileHandleC* file;
    float scale;
    Box2C bbox;
  } cases[] = {
      {"no file", nullptr, 2.0f, Box2C(Vec2C(150, 125), Vec2C(250, 225))},
      {"scale 0", sized, 0.0f, Box2C(Vec2C(200, 175), Vec2C(200, 175))},
      {"scene 0 x 0", empty, 1.0f, Box2C(Vec2C(200, 175), Vec2C(200, 175))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::log().clear();
    Owned<SceneEffectC> effect(effect_showing(c.file, c.scale));
    effect->render(0, &devices_.set, &time_base_);
    // The message is evaluated only when the check fails, and then the log has an entry to index.
    EXPECT_TRUE(fake::log().empty()) << fake::log()[0];
    EXPECT_EQ(effect->get_bbox().corner[0], c.bbox.corner[0]);
    EXPECT_EQ(effect->get_bbox().corner[1], c.bbox.corner[1]);
  }
  // Without a graphics device the quad is still placed.
  DeviceSetC no_device;
  Owned<SceneEffectC> effect(effect_showing(sized));
  effect->render(0, &no_device, &time_base_);
  EXPECT_TRUE(fake::log().empty());
  EXPECT_EQ(effect->get_bbox().corner[1], Vec2C(300, 250));
}

TEST_F(SceneEffectTest, DefaultParametersAndGroups) {
  SceneEffectC effect;
  ASSERT_EQ(effect.get_group_count(), 2);
  EXPECT_STREQ(effect.get_group(0)->get_name(), "Transform");
  EXPECT_STREQ(effect.get_group(1)->get_name(), "Attributes");
  EXPECT_EQ(effect.get_group(1)->get_user_data(), 1);
  EXPECT_EQ(effect.get_group(2), nullptr);
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_POSITION), effect.position());
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_SCALE), effect.scale());
  // The effect has no rotation parameter and answers null, so callers must test the result.
  EXPECT_EQ(effect.get_default_param(DEFAULT_PARAM_ROTATION), nullptr);
  EXPECT_STREQ(effect.clear_layout()->get_label_text(1), "On");
  // Only scene importables are accepted as the scene.
  FileHandleC* image = files_.add(new SceneToImageImportC);
  effect.set_default_file(0, image);
  EXPECT_EQ(effect.scene_file()->get_file(0), nullptr);
}

// A scene that shows itself is drawn once; the nested repeat draws nothing and the frame
// completes.
TEST_F(SceneEffectTest, SceneShowingItselfIsDrawnOnce) {
  SceneImportC* import = scene_import(640, 480);
  FileHandleC* file = files_.add(import);
  // The scene now contains an effect that shows the same file. The outer effect marks the scene as
  // being drawn, and this inner one has to find the mark and return, or the recursion would not
  // end.
  add_layer(import->get_scene(), effect_showing(file));
  add_layer(import->get_scene(), probe("Inside"));
  Owned<SceneEffectC> effect(effect_showing(file));
  effect->render(0, &devices_.set, &time_base_);
  // A reference to the static log, so after the clear below it shows the second frame without
  // being fetched again.
  const Log& log = fake::log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "render Inside 0 (-320, -320)-(1728, 1216)"), 1);
  EXPECT_EQ(log.back(), "window layout (0, 0)-(640, 480)");

  // The flag is down again: the next frame draws the same.
  fake::log().clear();
  effect->render(0, &devices_.set, &time_base_);
  EXPECT_EQ(std::count(log.begin(), log.end(), "render Inside 0 (-320, -320)-(1728, 1216)"), 1);
}

// ---- Scene-to-image importable ----------------------------------------------------------

class SceneToImageTest : public SceneClassesTest {
 protected:
  SceneToImageTest() { fake::buffer_counts() = {}; }
  // The failure switch is static. Resetting it here also covers a test that leaves early through a
  // failed ASSERT.
  ~SceneToImageTest() override { fake::BufferC::fail_init = false; }

  // A registered importable showing a new scene of that size.
  Owned<SceneToImageImportC> image_of(int32_t width, int32_t height) {
    // Constructing the importable registers it for the buffer table. Its scene goes to files_, a
    // member of the fixture, which outlives the importables local to a test body.
    Owned<SceneToImageImportC> image(new SceneToImageImportC);
    image->set_file(files_.add(scene_import(width, height)));
    return image;
  }

  static std::vector<std::pair<int32_t, int32_t>> table_sizes() {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const auto& entry : SceneToImageImportC::get_buffer_table()) {
      EXPECT_NE(entry.buffer, nullptr);
      sizes.emplace_back(entry.width, entry.height);
    }
    return sizes;
  }

  FakeDevicesC devices_;
};

TEST_F(SceneToImageTest, NearestPowerOfTwo) {
  // A value midway between two powers goes up: 768 gives 1024 and 3 gives 4. Zero and negative
  // input give 0, and INT_MAX gives 1 << 30, the largest power an int32_t can hold.
  const std::pair<int32_t, int32_t> cases[] = {
      {640, 512}, {600, 512}, {480, 512}, {768, 1024}, {5, 8}, {0, 0}, {1, 1}, {3, 4},
      {-3, 0},    {INT_MAX, 1 << 30}};
  for (const auto& [n, expected] : cases) EXPECT_EQ(nearest_power_of_two(n), expected) << n;
}

TEST_F(SceneToImageTest, ImportablesShareOneBufferPerPowerOfTwoSize) {
  // Sizes are rounded per side, so 640 x 480 and 600 x 500 both need 512 x 512, and 800 x 600
  // needs 1024 x 512. Table entries stand in the order the importables first asked for them, not
  // sorted by size.
  const struct {
    std::vector<std::pair<int32_t, int32_t>> scenes;
    std::vector<std::pair<int32_t, int32_t>> table;
    std::vector<int32_t> indices;
  } cases[] = {
      {{{640, 480}, {600, 500}}, {{512, 512}}, {0, 0}},
      {{{640, 480}, {800, 600}}, {{512, 512}, {1024, 512}}, {0, 1}},
      {{{800, 600}, {32, 32}, {640, 480}}, {{1024, 512}, {32, 32}, {512, 512}}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scenes.size() << " importables");
    std::vector<Owned<SceneToImageImportC>> images;
    for (const auto& [w, h] : c.scenes) images.push_back(image_of(w, h));
    // Initialising one importable builds the table for all registered ones and gives each its
    // index.
    images[0]->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
    EXPECT_EQ(table_sizes(), c.table);
    for (size_t i = 0; i < images.size(); ++i)
      EXPECT_EQ(images[i]->get_buffer_index(), c.indices[i]) << i;
    for (const auto& entry : SceneToImageImportC::get_buffer_table())
      EXPECT_EQ(static_cast<fake::BufferC*>(entry.buffer)->flags, BUFFER_TEXTURE);
  }
  // The vector dies at the end of each pass, so the next case starts with no importables and no
  // buffers.
  EXPECT_EQ(fake::buffer_counts().alive, 0) << "the last importable releases every buffer";
}

TEST_F(SceneToImageTest, TableIsRebuiltOnlyAfterTheInstancesChanged) {
  auto first = image_of(640, 480);
  auto second = image_of(600, 500);
  first->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  GfxBufferC* shared = SceneToImageImportC::get_buffer_table()[0].buffer;
  second->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  first->initialize(2, &devices_.set, &time_base_);
  // Three initialisations, one buffer: the table is rebuilt only when the set of importables has
  // changed since the last build.
  EXPECT_EQ(fake::buffer_counts().made, 1) << "nothing changed: the table stays";

  // Destroying one of two importables of a size keeps the buffer for the other.
  first.reset();
  second->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  ASSERT_EQ(SceneToImageImportC::get_buffer_table().size(), 1u);
  EXPECT_EQ(SceneToImageImportC::get_buffer_table()[0].buffer, shared);
  // The pointer check alone could pass if a new buffer landed at the old address; the count shows
  // that none was made.
  EXPECT_EQ(fake::buffer_counts().made, 1);

  // A linked copy is not registered: making and destroying it changes nothing.
  second->snapshot()->release();
  EXPECT_EQ(SceneToImageImportC::get_buffer_table()[0].buffer, shared);

  second.reset();
  EXPECT_EQ(fake::buffer_counts().alive, 0);
  EXPECT_TRUE(SceneToImageImportC::get_buffer_table().empty());
}

TEST_F(SceneToImageTest, ImportableThatIsNotAliveLosesItsBuffer) {
  auto large = image_of(800, 600);
  auto small = image_of(640, 480);
  large->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  // The table is 1024 x 512 at index 0 for the large one and 512 x 512 at index 1 for the small
  // one.
  ASSERT_EQ(small->get_buffer_index(), 1);
  small->set_alive(false);
  // Off and on again leaves the large importable alive, so it keeps its place in the rebuild while
  // the small one drops out.
  large->set_alive(false);
  large->set_alive(true);
  large->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  EXPECT_EQ(table_sizes(), (std::vector<std::pair<int32_t, int32_t>>{{1024, 512}}));
  EXPECT_EQ(small->get_buffer_index(), -1) << "its old index names another size's buffer";
  fake::log().clear();
  // With index -1 both calls must return before touching the device; even a switch of render
  // target would show in the log.
  small->eval(0, &devices_.set, &time_base_);
  small->bind_texture(devices_.device, 0);
  EXPECT_TRUE(fake::log().empty());
}

TEST_F(SceneToImageTest, WithoutAFileASceneOrADeviceNothingIsDrawn) {
  SceneToImageImportC no_file;
  no_file.initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  EXPECT_EQ(no_file.get_buffer_index(), -1);
  EXPECT_EQ(no_file.get_width(), 0.0f);
  EXPECT_EQ(no_file.get_height(), 0.0f);
  EXPECT_EQ(no_file.get_duration(&time_base_), 0);
  EXPECT_EQ(no_file.get_end_frame(&time_base_), 0.0f);
  EXPECT_EQ(no_file.get_file_ref_count(), 0);
  EXPECT_EQ(no_file.get_file_ref(0), nullptr);
  EXPECT_TRUE(SceneToImageImportC::get_buffer_table().empty());

  // A file holding an importable of another class has no scene either.
  SceneToImageImportC other;
  other.set_file(files_.add(new SceneToImageImportC));
  // The file still counts as a reference although it has no scene to give a width.
  EXPECT_EQ(other.get_file_ref_count(), 1);
  EXPECT_EQ(other.get_width(), 0.0f);

  // A device set without a graphics device leaves the table empty.
  auto image = image_of(640, 480);
  DeviceSetC no_device;
  image->initialize(INIT_REASON_PLAY, &no_device, &time_base_);
  EXPECT_TRUE(SceneToImageImportC::get_buffer_table().empty());
  fake::log().clear();
  for (SceneToImageImportC* i : {&no_file, &other, image.get()}) {
    i->eval(0, &devices_.set, &time_base_);
    i->bind_texture(devices_.device, 0);
  }
  EXPECT_TRUE(fake::log().empty()) << fake::log()[0];
  EXPECT_EQ(image->get_width(), 640.0f) << "the scene's width, not the buffer's";
  EXPECT_STREQ(image->get_info(), "640 x 480");
  // get_info writes into one static buffer and, without a scene, leaves it alone, so this shows
  // the text of the call just above. The order of these two lines matters, and a caller must copy
  // the text before asking another importable.
  EXPECT_STREQ(no_file.get_info(), "640 x 480") << "the shared buffer as it stands";
}

TEST_F(SceneToImageTest, BufferThatCannotBeInitialisedDrawsAndBindsNothing) {
  fake::BufferC::fail_init = true;
  auto image = image_of(640, 480);
  image->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  // The entry stays in the table with a null buffer, so a valid index does not promise a buffer:
  // eval and bind_texture have to check the pointer too.
  ASSERT_EQ(SceneToImageImportC::get_buffer_table().size(), 1u);
  EXPECT_EQ(SceneToImageImportC::get_buffer_table()[0].buffer, nullptr);
  EXPECT_EQ(fake::buffer_counts().alive, 0);
  fake::log().clear();
  image->eval(0, &devices_.set, &time_base_);
  image->bind_texture(devices_.device, 0);
  EXPECT_TRUE(fake::log().empty());
}

TEST_F(SceneToImageTest, EvalDrawsTheSceneIntoItsBufferAndFlushesIt) {
  auto image = image_of(640, 480);
  DemoSceneC* scene = scene_import_of(image->get_file())->get_scene();
  scene->set_layout_color(RgbaC(0, 1, 0.25f, 1));
  add_layer(scene, probe("Nested"));
  image->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);
  auto* buffer = static_cast<fake::BufferC*>(SceneToImageImportC::get_buffer_table()[0].buffer);
  // Given a size unlike the scene's, so that the log tells the scene's rectangles from the
  // restored ones. It can be set only after initialize, which creates the buffer.
  buffer->viewport.viewport = buffer->viewport.layout = Box2C(Vec2C(0, 0), Vec2C(512, 512));

  fake::log().clear();
  image->eval(70, &devices_.set, &time_base_);
  // The scene is laid out at its own 640 x 480 although the buffer is 512 x 512. Its background
  // comes from the clear, not from draw_layout as in the scene effect. The device is flushed
  // before the window becomes the target again.
  const Log expected = {
      "target buffer 512x512",
      "begin_frame",
      "buffer viewport (0, 0)-(640, 480)",
      "buffer layout (0, 0)-(640, 480)",
      "clear 15 0 1 0.25 1 0",
      "begin_draw",
      "render Nested 70 (0, 0)-(640, 480)",
      "buffer viewport (0, 0)-(512, 512)",
      "buffer layout (0, 0)-(512, 512)",
      "end_draw",
      "end_frame",
      "device flush",
      "target window",
  };
  EXPECT_EQ(fake::log(), expected);

  fake::log().clear();
  image->bind_texture(devices_.device, BIND_TEXTURE_LINEAR);
  EXPECT_EQ(fake::log(), Log{"buffer 512x512 bind"});

  // A buffer that is not usable: the target is set back and nothing is drawn.
  buffer->set_state(1);
  fake::log().clear();
  image->eval(70, &devices_.set, &time_base_);
  // The buffer's state is looked at after the target has been switched, so this early exit must
  // switch it back too.
  EXPECT_EQ(fake::log(), (Log{"target buffer 512x512", "target window"}));
}

// An effect of the scene that evaluates the importable showing that scene: the nested eval
// draws nothing, and the frame completes. The same through a scene effect.
TEST_F(SceneToImageTest, SceneShowingItselfThroughItsImageIsDrawnOnce) {
  auto image = image_of(640, 480);
  FileHandleC* file = image->get_file();
  DemoSceneC* scene = scene_import_of(file)->get_scene();
  ProbeEffectC* inside = probe("Inside");
  // When "Inside" is rendered it evaluates the image that is drawing it, which closes the loop.
  inside->evaluates = image.get();
  add_layer(scene, inside);
  image->initialize(INIT_REASON_PLAY, &devices_.set, &time_base_);

  image->eval(0, &devices_.set, &time_base_);
  const Log& log = fake::log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "target buffer 512x512"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "render Inside 0 (0, 0)-(640, 480)"), 1);
  EXPECT_EQ(log.back(), "target window");

  fake::log().clear();
  // This fixture does not set the host's rectangles as SceneEffectTest does, so they are set here.
  devices_.device->viewport.viewport = devices_.device->viewport.layout =
      Box2C(Vec2C(0, 0), Vec2C(640, 480));
  SceneEffectC effect;
  effect.set_default_file(0, file);
  effect.render(0, &devices_.set, &time_base_);
  // The mark for a scene being drawn is shared by the two classes, so a loop through an effect and
  // an image is stopped as well.
  EXPECT_EQ(std::count(log.begin(), log.end(), "target buffer 512x512"), 0)
      << "the scene is being drawn by the effect already";
  // At the default position (0, 0) and scale 1, host x 0 becomes nested 320 and x 640 becomes 960;
  // y runs from 240 to 720.
  EXPECT_EQ(std::count(log.begin(), log.end(), "render Inside 0 (320, 240)-(960, 720)"), 1);
}

// The fuzz target's seeds are what the writer makes of the sample objects.
TEST(SceneClassSeeds, AreWhatTheWriterProduces) {
  // A change to what these classes save makes this fail until the stored seed files are written
  // again. An unreadable file ends the whole test, since ASSERT_TRUE returns from it.
  for (const scene_seeds::SeedC& seed : scene_seeds::seeds()) {
    SCOPED_TRACE(seed.name);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(plat::read_whole_file(std::string(SCENE_CLASS_SEED_DIR) + "/" + seed.name, stored));
    EXPECT_EQ(stored, seed.bytes);
  }
}

}  // namespace
