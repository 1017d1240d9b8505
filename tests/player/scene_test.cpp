/*
 * Builds scenes in memory, saves them to bytes, loads those bytes through a chunk reader and
 * checks the resulting scene, its layers and its effects. Effects are recording ones: the reader
 * creates them through a class registry, and each render or initialisation they receive lands in a
 * call log shared by the whole process, which the tests read back. Some tests write scene chunks
 * by hand instead, to reach values and orders that the sample scenes do not hold. The later tests
 * cover cloning, the frame walk and initialisation, and the last one compares stored seed files
 * with what the writer gives now. Since the log is shared, it has to be cleared before a pass
 * whose calls are counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/class_registry.hpp"
#include "player/demo_host.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "platform/fs.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"
#include "sdk/timeline.hpp"
#include "tests/player/sample_scenes.hpp"
#include "tests/support/recording_effect.hpp"

namespace {

using recording::CallC;
using recording::RecordingEffectC;

// Deleter that lets a unique_ptr own a scene whose lifetime ends through DataObjectC::release
// instead of delete. unique_ptr does not call it for a null pointer.
struct Released {
  void operator()(DataObjectC* object) const { DataObjectC::release(object); }
};
using ScenePtr = std::unique_ptr<DemoSceneC, Released>;

// Gives each test its own registry, which knows the recording effect class, and its own reader,
// whose error count therefore starts afresh.
class SceneTest : public testing::Test {
 protected:
  // The call log outlives a fixture, so calls from an earlier test would otherwise be counted in
  // this one.
  SceneTest() {
    registry_.add_class(recording::recording_effect_desc());
    recording::calls().clear();
  }

  // The scene of `bytes`, loaded through the registry.
  ScenePtr load(const std::vector<uint8_t>& bytes, int32_t expected_status = CHUNK_OK) {
    // The status is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The scene is handed back even when the status differs, so callers must still check
    // counts before they index into it.
    ScenePtr scene(new DemoSceneC);
    EXPECT_EQ(sample_scenes::load_document(bytes, &reader_, scene.get()), expected_status);
    return scene;
  }

  // The cast is unchecked: the effect at that place must be a RecordingEffectC, and both indices
  // must be in range.
  RecordingEffectC* effect_at(const DemoSceneC& scene, uint32_t layer, uint32_t index) {
    return static_cast<RecordingEffectC*>(scene.get_layer(layer)->get_effect(index));
  }

  // Collects names in index order, which is the reverse of the order in which effects are saved
  // and drawn.
  std::vector<std::string> effect_names(const EffectLayerC& layer) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < layer.get_effect_count(); ++i)
      names.push_back(layer.get_effect(i)->get_name());
    return names;
  }

  // Must stay declared before reader_, which takes its address: members are built in order of
  // declaration and destroyed in reverse, so the registry outlives the reader.
  ClassRegistryC registry_;
  MemChunkReaderC reader_{&registry_};
};

TEST_F(SceneTest, SavedCompositionLoadsBackWithTheSameStructureAndBytes) {
  const std::vector<uint8_t> bytes = sample_scenes::composition();
  const ScenePtr scene = load(bytes);
  EXPECT_STREQ(scene->get_name(), "Main Scene");
  EXPECT_EQ(scene->get_width(), 800);
  EXPECT_EQ(scene->get_height(), 600);
  EXPECT_EQ(scene->get_end_time(), 30000);
  EXPECT_EQ(scene->get_tempo(), 140);
  EXPECT_EQ(scene->get_value_b(), 3);
  EXPECT_EQ(scene->get_value_c(), 8);
  EXPECT_EQ(scene->get_value_d(), 5);
  EXPECT_EQ(scene->get_option(), 7u);
  EXPECT_EQ(scene->get_layout_color()->b, 0.75f);
  // ASSERT is used for counts wherever an index follows, so a short list ends the test instead of
  // being read past its end.
  ASSERT_EQ(scene->get_named_texts().size(), 2u);
  EXPECT_EQ(scene->get_named_texts()[1].text, "five");

  ASSERT_EQ(scene->get_layer_count(), 3u);
  const EffectLayerC& titles = *scene->get_layer(0);
  EXPECT_STREQ(titles.get_name(), "Titles");
  EXPECT_EQ(titles.get_scene(), scene.get());
  EXPECT_EQ(titles.get_timeline()->get_offset(), 1000);
  EXPECT_EQ(effect_names(titles), (std::vector<std::string>{"Title", "Subtitle"}));
  EXPECT_EQ(effect_names(*scene->get_layer(1)),
            (std::vector<std::string>{"Left", "Centre", "Right"}));
  EXPECT_EQ(scene->get_layer(1)->get_flags(), 0x15u);
  EXPECT_EQ(scene->get_layer(2)->get_flags(), 0x14u);
  EXPECT_EQ(scene->get_layer(1)->get_timeline()->get_key_count(), 4u);

  RecordingEffectC* title = effect_at(*scene, 0, 0);
  EXPECT_EQ(title->get_layer(), scene->get_layer(0));
  int32_t count = 0;
  float speed = 0;
  // The values are read at fixed times, count at 0 and speed at 2000, because each is a function
  // of time and not a plain field.
  title->count()->get_value(0, &count);
  title->speed()->get_value(2000, &speed);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(speed, 8.0f);
  EXPECT_STREQ(title->caption()->get_value(0, nullptr, 0), "Hello, scene");
  EXPECT_EQ(effect_at(*scene, 0, 1)->get_timeline()->get_offset(), 500);

  // Saving the loaded scene again must give the same bytes, which also covers stored values that
  // have no check of their own above.
  EXPECT_EQ(sample_scenes::document_of(scene.get()), bytes);
  EXPECT_EQ(reader_.get_error_count(), 0u);
}

// The layer's effects after the missing one (in saving order, the ones before it in index
// order) are not read; the layers before and after load as they were.
TEST_F(SceneTest, EffectOfAMissingClassEndsOnlyItsLayer) {
  const ScenePtr scene = load(sample_scenes::with_missing_class());
  ASSERT_EQ(reader_.get_error_count(), 1u);
  // The whole message is compared, class name and both halves of the id included, so a change to
  // its wording or number format fails here.
  EXPECT_STREQ(reader_.get_error_text(0),
               "Load Layer: Effect Ghost (0x00007e57, 0x00000063)cannot be created. "
               "Propably missing DLL.");
  ASSERT_EQ(scene->get_layer_count(), 3u);
  EXPECT_EQ(effect_names(*scene->get_layer(0)), (std::vector<std::string>{"One"}));
  // Effects are stored last first, so "After" was already read when the missing class was met.
  EXPECT_EQ(effect_names(*scene->get_layer(1)), (std::vector<std::string>{"After"}));
  EXPECT_EQ(effect_names(*scene->get_layer(2)), (std::vector<std::string>{"Two"}));
}

// A class that the registry knows but that makes no effects is no effect class either.
class ImporterDescC : public recording::RecordingEffectDescC {
 public:
  // Answering to the id of the missing class makes the lookup succeed, which leaves the class kind
  // as the only ground for refusing the effect.
  ClassUidC get_class_uid() override { return sample_scenes::GHOST_UID; }
  ClassKindC get_class_kind() override { return CLASS_KIND_IMPORTABLE; }
};

TEST_F(SceneTest, ClassOfAnotherKindIsNotMadeAnEffect) {
  ImporterDescC importer;
  registry_.add_class(&importer);
  const ScenePtr scene = load(sample_scenes::with_missing_class());
  // The outcome is the same as for an unknown class: one error, and the layer keeps what was read
  // before it.
  EXPECT_EQ(reader_.get_error_count(), 1u);
  EXPECT_EQ(effect_names(*scene->get_layer(1)), (std::vector<std::string>{"After"}));
}

TEST_F(SceneTest, WithoutARegistryNoEffectIsMade) {
  MemChunkReaderC reader(nullptr);
  ScenePtr scene(new DemoSceneC);
  EXPECT_EQ(sample_scenes::load_document(sample_scenes::composition(), &reader, scene.get()),
            CHUNK_OK);
  // The composition has six effects in layers of two, three and one. Each layer stops at its first
  // effect that cannot be made, so there are three errors and not six, and the load still
  // succeeds.
  EXPECT_EQ(reader.get_error_count(), 3u);  // one per layer
  EXPECT_EQ(scene->get_layer_count(), 3u);
}

TEST_F(SceneTest, LayerSavesEffectsLastFirstAndKeepsTheirOrder) {
  DemoSceneC scene;
  EffectLayerC* layer = sample_scenes::add_layer(
      &scene, "L", 0, {0, 10},
      {sample_scenes::effect("A", 0, 1), sample_scenes::effect("B", 0, 1),
       sample_scenes::effect("C", 0, 1)});
  // The layer is written without a document signature, so the reader below is opened with none as
  // well.
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  layer->save(&writer);
  MemChunkReaderC reader(&registry_);
  ASSERT_EQ(reader.open_memory(writer.get_data().data(), uint32_t(writer.get_data().size()),
                               nullptr, 0),
            CHUNK_OK);
  std::vector<std::string> saved;
  read_chunks(&reader, [&] {
    // Only effect chunks matter here; returning CHUNK_OK for the others lets the walk go on to the
    // next chunk.
    if (reader.get_chunk_id() != 0x2000) return CHUNK_OK;
    ClassUidC uid;
    char class_name[NAME_BUFFER_SIZE];
    // The reads must follow the stored order: class id, class name, then the effect's own data.
    // Leaving one out would make the effect load start at the wrong byte.
    read_class_uid(&reader, &uid);
    reader.read_string(class_name, sizeof class_name);
    EXPECT_STREQ(class_name, recording::RECORDING_EFFECT_NAME);
    RecordingEffectC probe;
    probe.load(&reader);
    saved.push_back(probe.get_name());
    return CHUNK_OK;
  });
  EXPECT_EQ(saved, (std::vector<std::string>{"C", "B", "A"}));
  // The layer's own order is checked after saving, since the save must not turn the effects round
  // in place.
  EXPECT_EQ(effect_names(*layer), (std::vector<std::string>{"A", "B", "C"}));
}

// Raw scene chunks: duplicate keys of named texts keep the later text and end sorted;
// unknown ids and versions are skipped; a tempo or b that is not positive is replaced.
std::vector<uint8_t> scene_document(int32_t tempo, int32_t b) {
  MemChunkWriterC w;
  w.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  // The outer scene chunk; all the chunks below nest in it until the last end_chunk.
  w.begin_chunk(0x2000, 1);
  const auto text = [&](const char* t, int32_t key) {
    w.begin_chunk(0x3000, 1);
    w.write_string(t);
    write_fields(&w, key);
    w.end_chunk();
  };
  text("nine", 9);
  text("first three", 3);
  w.begin_chunk(0x1000, 1);
  w.write_string("Raw");
  write_fields(&w, int32_t(320), int32_t(200), int32_t(5000), tempo, b, int32_t(1), int32_t(0));
  w.end_chunk();
  // Stored after the main values, so the repeated key 3 arrives with another chunk in between and
  // still has to replace "first three".
  text("second three", 3);
  w.begin_chunk(0x1001, 2);  // unknown version
  write_fields(&w, uint32_t(99));
  w.end_chunk();
  w.begin_chunk(0x7777, 1);  // unknown id
  w.end_chunk();
  w.end_chunk();
  return w.get_data();
}

TEST_F(SceneTest, RawSceneChunksLoadAsTheyShould) {
  const ScenePtr scene = load(scene_document(130, 2));
  EXPECT_STREQ(scene->get_name(), "Raw");
  EXPECT_EQ(scene->get_width(), 320);
  EXPECT_EQ(scene->get_end_time(), 5000);
  EXPECT_EQ(scene->get_tempo(), 130);
  EXPECT_EQ(scene->get_value_c(), 0);
  // The 99 in the chunk of unknown version was not taken as the option.
  EXPECT_EQ(scene->get_option(), 0u);
  ASSERT_EQ(scene->get_named_texts().size(), 2u);
  EXPECT_EQ(scene->get_named_texts()[0].key, 3);
  EXPECT_EQ(scene->get_named_texts()[0].text, "second three");
  EXPECT_EQ(scene->get_named_texts()[1].key, 9);
}

TEST_F(SceneTest, NonPositiveTempoAndBLoadAsTheDefaults) {
  struct Case {
    int32_t tempo, b, expected_tempo, expected_b;
  };
  // In each case only one of the two values is not positive, which shows that they are replaced
  // independently: tempo -60 with b 2 gives 120 and 2, while tempo 100 with b -1 gives 100 and 4.
  for (const Case& c : {Case{0, 4, 120, 4}, Case{-60, 2, 120, 2}, Case{100, 0, 100, 4},
                        Case{100, -1, 100, 4}}) {
    MemChunkReaderC reader(&registry_);
    ScenePtr scene(new DemoSceneC);
    ASSERT_EQ(sample_scenes::load_document(scene_document(c.tempo, c.b), &reader, scene.get()),
              CHUNK_OK);
    EXPECT_EQ(scene->get_tempo(), c.expected_tempo) << c.tempo;
    EXPECT_EQ(scene->get_value_b(), c.expected_b) << c.b;
  }
}

// A layout size is a window size: outside 1 to 16384 on either side the load fails as a
// document of another format does. Skipping the main values skips the check with them.
TEST_F(SceneTest, LayoutSizeOutsideOneTo16384FailsTheLoad) {
  struct Case {
    int32_t width, height, status;
  };
  constexpr int32_t WRONG = CHUNK_WRONG_SIGNATURE;
  // Both limits are tested from inside and outside, and each side by itself: 16384 x 1 loads, 640
  // x 16385 does not. The large pairs guard against a check made on the product, as 65535 x 65535
  // is 4294836225 and does not fit in an int32_t.
  for (const Case& c : {Case{1, 1, CHUNK_OK}, Case{16384, 16384, CHUNK_OK},
                        Case{16384, 1, CHUNK_OK}, Case{0, 480, WRONG}, Case{640, 0, WRONG},
                        Case{-1, -1, WRONG}, Case{16385, 480, WRONG}, Case{640, 16385, WRONG},
                        Case{32767, 32767, WRONG}, Case{65535, 65535, WRONG},
                        Case{INT32_MIN, INT32_MAX, WRONG}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Setting and saving do not refuse a bad size, so the bytes really carry it and the load is
    // where it is caught.
    DemoSceneC stored;
    stored.set_size(c.width, c.height);
    const std::vector<uint8_t> bytes = sample_scenes::document_of(&stored);
    MemChunkReaderC reader(&registry_);
    ScenePtr scene(new DemoSceneC);
    EXPECT_EQ(sample_scenes::load_document(bytes, &reader, scene.get()), c.status);
    MemChunkReaderC skipping(&registry_);
    ScenePtr kept(new DemoSceneC);
    EXPECT_EQ(sample_scenes::load_document(bytes, &skipping, kept.get(), true), CHUNK_OK);
    // 640 is the width of a newly made scene, so the stored one was not taken.
    EXPECT_EQ(kept->get_width(), 640);
  }
}

TEST_F(SceneTest, SkippingMainValuesKeepsTheScenesOwn) {
  ScenePtr scene(new DemoSceneC);
  scene->set_name("Mine");
  MemChunkReaderC reader(&registry_);
  ASSERT_EQ(sample_scenes::load_document(scene_document(130, 2), &reader, scene.get(), true),
            CHUNK_OK);
  EXPECT_STREQ(scene->get_name(), "Mine");
  EXPECT_EQ(scene->get_width(), 640);
  EXPECT_EQ(scene->get_height(), 480);
  EXPECT_EQ(scene->get_end_time(), 20480);
  EXPECT_EQ(scene->get_tempo(), 120);
  // Only the main values are skipped; the named texts of the same document are still loaded.
  EXPECT_EQ(scene->get_named_texts().size(), 2u);
}

// An error met while reading nested chunks has to come out as the result of the whole load. The
// partly filled scene is still released in the normal way.
TEST_F(SceneTest, CutSceneChunkPassesTheReadErrorUp) {
  std::vector<uint8_t> bytes = sample_scenes::composition();
  // The scene chunk claims its full size, but the data ends halfway into it.
  bytes.resize(bytes.size() / 2);
  ScenePtr scene(new DemoSceneC);
  EXPECT_EQ(sample_scenes::load_document(bytes, &reader_, scene.get()), CHUNK_IO_ERROR);
}

// A clone's layers belong to the clone and outlive the source; copying takes neither the end
// time nor the layout size. A snapshot frees none of the layers it shares.
TEST_F(SceneTest, ClonesOwnTheirLayersAndSnapshotsShareThem) {
  ScenePtr source = load(sample_scenes::composition());
  ScenePtr clone(static_cast<DemoSceneC*>(source->clone()));
  EXPECT_EQ(clone->get_end_time(), 20480);
  EXPECT_EQ(clone->get_width(), 640);
  EXPECT_EQ(clone->get_tempo(), 140);
  EXPECT_STREQ(clone->get_name(), "Main Scene");
  ASSERT_EQ(clone->get_layer_count(), 3u);
  EXPECT_NE(clone->get_layer(0), source->get_layer(0));
  // The links back to the parents must lead into the clone. One left pointing at the source would
  // dangle once the source is released below.
  EXPECT_EQ(clone->get_layer(0)->get_scene(), clone.get());
  EXPECT_EQ(clone->get_layer(0)->get_effect(0)->get_layer(), clone->get_layer(0));

  EditObjectC* snapshot = source->snapshot();
  EXPECT_EQ(static_cast<DemoSceneC*>(snapshot)->get_layer(0), source->get_layer(0));
  DataObjectC::release(snapshot);
  // Saving the source after its snapshot is gone shows that its layers survived the release; the
  // bytes also serve for the comparison with the clone.
  const std::vector<uint8_t> before = sample_scenes::document_of(source.get());
  // The source goes before the clone is saved, so a layer still shared between them would be read
  // after being freed.
  source.reset();

  // Cloning leaves out the size and the end time, so they are set to the source's values before
  // the bytes can match.
  clone->set_size(800, 600);
  clone->set_end_time(30000);
  EXPECT_EQ(sample_scenes::document_of(clone.get()), before);
}

// The frame's walk over a loaded scene: layers from the last to the first, effects from the
// last to the first; visibility of an effect is tested at the layer's time.
TEST_F(SceneTest, RenderWalksLastLayerAndLastEffectFirst) {
  DemoSceneC stored;
  sample_scenes::add_layer(&stored, "Top", 0, {0, 10000},
                           {sample_scenes::effect("top 0", 0, 10000),
                            sample_scenes::effect("top 1", 0, 10000)});
  // With offset 5000 the layer's time at tick 3000 is -2000, before its first key, so its effect
  // is not drawn although its own span would allow it.
  sample_scenes::add_layer(&stored, "Hidden", 5000, {0, 100},
                           {sample_scenes::effect("never", 0, 10000)});
  sample_scenes::add_layer(&stored, "Bottom", 0, {0, 10000},
                           {sample_scenes::effect("bottom 0", 0, 10000),
                            sample_scenes::effect("late", 3500, 10000),
                            sample_scenes::effect("bottom 2", 0, 10000)});
  const ScenePtr scene = load(sample_scenes::document_of(&stored));
  DeviceSetC devices;
  TimeBaseC time_base(scene->get_tempo(), scene->get_value_b(), scene->get_value_c());
  // A value other than the 0 that a new time base starts with, so the check below can tell that
  // this very time base reached the effects.
  time_base.set_frame_word(1);
  render_scene(scene.get(), 3000, &devices, &time_base);
  EXPECT_EQ(recording::rendered_names(),
            (std::vector<std::string>{"bottom 2", "bottom 0", "top 1", "top 0"}));
  for (const CallC& call : recording::calls()) {
    // The drawn layers and effects have offset 0, so the tick arrives unchanged.
    EXPECT_EQ(call.time, 3000);
    EXPECT_EQ(call.frame_word, 1);
    EXPECT_EQ(call.devices, &devices);
  }
}

// Layer offset 1000, effect offset 500: at tick 4000 the effect is tested at 3000 and drawn
// at 2500. The effect's segment [2900, 3100) shows that visibility is tested at 3000.
TEST_F(SceneTest, RenderTimesSubtractBothOffsets) {
  DemoSceneC stored;
  auto* effect = sample_scenes::effect("shifted", 0, 1);
  // The keys count from the offset: 2400 and 2600 with offset 500 make the segment 2900 to 3100 in
  // the layer's time.
  sample_scenes::set_segments(effect->get_timeline(), 500, {2400, 2600});
  sample_scenes::add_layer(&stored, "Layer", 1000, {0, 10000}, {effect});
  const ScenePtr scene = load(sample_scenes::document_of(&stored));
  // The ticks sit on both edges of the segment. 3900 - 1000 = 2900 is its first visible time and
  // 4100 - 1000 = 3100 the first one past it. Tick 999 falls before the layer itself, at layer
  // time -1.
  const struct {
    int32_t tick;
    bool drawn;
  } cases[] = {{4000, true}, {3899, false}, {3900, true}, {4099, true}, {4100, false},
               {999, false}};
  for (const auto& c : cases) {
    recording::calls().clear();
    render_scene(scene.get(), c.tick, nullptr, nullptr);
    ASSERT_EQ(recording::calls().size(), c.drawn ? 1u : 0u) << c.tick;
    if (c.drawn) {
      // Both offsets are taken off, 1000 + 500, so tick 4000 is drawn at 2500.
      EXPECT_EQ(recording::calls()[0].time, c.tick - 1500) << c.tick;
    }
  }
}

// One pass over every effect in index order with a time base of frame word 0, and none over
// a handle without an importable.
TEST_F(SceneTest, InitialisationReachesEveryEffectInIndexOrder) {
  const ScenePtr scene = load(sample_scenes::composition());
  DeviceSetC devices;
  TimeBaseC time_base(120, 4, 4);
  // The result is 3, which matches the number of layers and not the six effects initialised.
  EXPECT_EQ(scene->init_effects(INIT_REASON_PLAY, &devices, &time_base), 3u);
  const std::vector<std::string> order = {"Title", "Subtitle", "Left", "Centre", "Right", "Sky"};
  std::vector<std::string> seen;
  for (const CallC& call : recording::calls()) {
    EXPECT_EQ(call.kind, CallC::INITIALIZE);
    // For an initialisation the log's time field carries the reason.
    EXPECT_EQ(call.time, INIT_REASON_PLAY);
    seen.push_back(call.effect);
  }
  EXPECT_EQ(seen, order);

  ImportListC imports;
  // A folder is a handle without an importable, so the host has to pass over it when it goes
  // through the list.
  imports.add_folder("Pictures", 0);
  // Declared after the scene, the devices and the import list, so it is destroyed before the
  // objects it was given.
  DemoHostC host;
  host.set_scene(scene.get());
  host.set_device_set(&devices);
  recording::calls().clear();
  host.reinit(INIT_REASON_PLAY);  // no import list yet
  EXPECT_TRUE(recording::calls().empty());
  host.set_import_list(&imports);
  host.reinit(INIT_REASON_PLAY);
  ASSERT_EQ(recording::calls().size(), order.size());
  // No time base was given to the host, so the frame word 0 comes from the one it supplies itself.
  EXPECT_EQ(recording::calls()[0].frame_word, 0);
  EXPECT_EQ(recording::calls()[0].devices, &devices);
}

// The fuzz target's seeds are what the writer makes of the sample scenes.
TEST(SceneSeeds, AreWhatTheWriterProduces) {
  // Needs neither registry nor reader, hence no fixture. A change to the saved format or to the
  // sample scenes makes the stored files differ, and they must then be written anew.
  for (const sample_scenes::SeedC& seed : sample_scenes::seeds()) {
    SCOPED_TRACE(seed.name);
    std::vector<uint8_t> stored;
    // A seed file that cannot be read ends the test at once; the trace above names it.
    ASSERT_TRUE(plat::read_whole_file(std::string(SCENE_SEED_DIR) + "/" + seed.name, stored));
    EXPECT_EQ(stored, seed.bytes);
  }
}

}  // namespace
