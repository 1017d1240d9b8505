#pragma once
// Scenes built in memory and saved by the writer into documents that hold the scene chunk
// (0x2000): the fixtures of the scene tests and the seeds of the scene fuzz target.
#include <cstdint>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/class_registry.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/anim_key.hpp"
#include "sdk/timeline.hpp"
#include "tests/support/recording_effect.hpp"

namespace sample_scenes {

inline constexpr uint32_t SCENE_CHUNK = 0x2000;

// An effect of another class that the scene tests never register.
inline const ClassUidC GHOST_UID(0x7e57, 99);
class GhostEffectC : public recording::RecordingEffectC {
 public:
  DataObjectC* create() const override { return new GhostEffectC; }
  ClassUidC get_class_uid() const override { return GHOST_UID; }
  const char* get_class_name() const override { return "Ghost"; }
};

inline void set_segments(TimelineC* timeline, int32_t offset, const std::vector<int32_t>& keys) {
  timeline->set_offset(offset);
  for (int32_t key : keys) timeline->add_key(offset + key);
}

// A recording effect named `name`, on from `start` to `end` (times relative to its layer)
// with an offset of `start`.
inline recording::RecordingEffectC* effect(const char* name, int32_t start, int32_t end,
                                           int32_t count = 3) {
  auto* e = new recording::RecordingEffectC;
  e->set_name(name);
  set_segments(e->get_timeline(), start, {0, end - start});
  e->count()->set_value(0, &count);
  return e;
}

// Appends a layer with `effects` in index order.
inline EffectLayerC* add_layer(DemoSceneC* scene, const char* name, int32_t offset,
                               const std::vector<int32_t>& keys,
                               const std::vector<LayerEffectC*>& effects) {
  auto* layer = new EffectLayerC;
  layer->set_name(name);
  set_segments(layer->get_timeline(), offset, keys);
  for (size_t i = effects.size(); i-- > 0;) layer->add_effect(effects[i]);
  scene->add_layer(layer);
  return layer;
}

// Three layers of recording effects with parameter values, animated keys and named texts.
inline void fill_composition(DemoSceneC* scene) {
  scene->set_name("Main Scene");
  scene->set_size(800, 600);
  scene->set_end_time(30000);
  scene->set_timing(140, 3, 8, 5);
  scene->set_option(7);
  scene->set_layout_color(RgbaC(0.25f, 0.5f, 0.75f, 1.0f));
  scene->set_named_text(2, "two");
  scene->set_named_text(5, "five");

  auto* title = effect("Title", 0, 4000, 9);
  const float slow = 0.5f, fast = 8.0f;
  title->speed()->set_value(0, &slow);
  title->speed()->set_value(2000, &fast);
  title->caption()->set_value(0, "Hello, scene");
  add_layer(scene, "Titles", 1000, {0, 8000}, {title, effect("Subtitle", 500, 3000)});
  EffectLayerC* middle =
      add_layer(scene, "Pictures", 0, {0, 20000, 25000, 30000},
                {effect("Left", 0, 30000), effect("Centre", 100, 900), effect("Right", 0, 30000)});
  middle->set_flags(0x15);
  add_layer(scene, "Background", 0, {0, 30000}, {effect("Sky", 0, 30000)});
}

// The document: the signature and the scene chunk.
inline std::vector<uint8_t> document_of(DemoSceneC* scene) {
  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  writer.begin_chunk(SCENE_CHUNK, 1);
  scene->save(&writer);
  writer.end_chunk();
  return writer.get_data();
}

inline std::vector<uint8_t> composition() {
  DemoSceneC scene;
  fill_composition(&scene);
  return document_of(&scene);
}

// A layer of effects [Before, Ghost, After], which saves After, Ghost, Before, between two
// layers of one effect each.
inline std::vector<uint8_t> with_missing_class() {
  DemoSceneC scene;
  add_layer(&scene, "First", 0, {0, 100}, {effect("One", 0, 100)});
  auto* ghost = new GhostEffectC;
  ghost->set_name("Phantom");
  add_layer(&scene, "Haunted", 0, {0, 100},
            {effect("Before", 0, 100), ghost, effect("After", 0, 100)});
  add_layer(&scene, "Last", 0, {0, 100}, {effect("Two", 0, 100)});
  return document_of(&scene);
}

// A scene that ends at the earliest tick there is: a tick before its end does not exist.
inline std::vector<uint8_t> ending_at_int32_min() {
  DemoSceneC scene;
  scene.set_end_time(INT32_MIN);
  add_layer(&scene, "Only", 0, {0, 100}, {effect("Early", 0, 100)});
  return document_of(&scene);
}

// Reads the scene chunks of `bytes` into `scene` with `reader`; the scene's load status, or
// the reader's when the document does not open.
inline int32_t load_document(const std::vector<uint8_t>& bytes, MemChunkReaderC* reader,
                             DemoSceneC* scene, bool skip_main_values = false) {
  int32_t status = reader->open_memory(bytes.data(), uint32_t(bytes.size()), DOCUMENT_SIGNATURE,
                                       DOCUMENT_SIGNATURE_LENGTH);
  if (status != CHUNK_OK) return status;
  int32_t scene_status = CHUNK_OK;
  status = read_chunks(reader, [&] {
    if (reader->get_chunk_id() != SCENE_CHUNK) return CHUNK_OK;
    scene_status = scene->load(reader, skip_main_values);
    return scene_status;
  });
  return scene_status != CHUNK_OK ? scene_status : status;
}

// The seeds of the scene fuzz target, by file name.
struct SeedC {
  std::string name;
  std::vector<uint8_t> bytes;
};
inline std::vector<SeedC> seeds() {
  return {{"composition.dmo", composition()},
          {"missing_class.dmo", with_missing_class()},
          {"end_time_min.dmo", ending_at_int32_min()}};
}

}  // namespace sample_scenes
