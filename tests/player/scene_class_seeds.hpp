#pragma once
// Saved forms of the scene classes: each object's chunks inside one chunk of a document. They
// are the round-trip fixtures of the scene classes' tests and the seeds of their fuzz target.
#include <cstdint>
#include <string>
#include <vector>

#include "player/chunk_writer.hpp"
#include "player/demo_scene.hpp"
#include "player/effect_layer.hpp"
#include "player/scene_effect.hpp"
#include "player/scene_import.hpp"
#include "player/scene_to_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"
#include "sdk/timeline.hpp"
#include "tests/player/sample_scenes.hpp"

namespace scene_seeds {

inline constexpr uint32_t OBJECT_CHUNK = 0x5000;

inline std::vector<uint8_t> bytes_of(EditObjectC* object) {
  MemChunkWriterC writer;
  writer.open_memory(DOCUMENT_SIGNATURE, DOCUMENT_SIGNATURE_LENGTH);
  writer.begin_chunk(OBJECT_CHUNK, 1);
  object->save(&writer);
  writer.end_chunk();
  return writer.get_data();
}

// A scene effect at (200, 175), scaled, with the layout not cleared, showing `file`.
inline void fill_scene_effect(SceneEffectC* effect, FileHandleC* file) {
  effect->set_name("Picture in picture");
  effect->get_timeline()->add_key(0);
  effect->get_timeline()->add_key(700);
  const Vec2C position(200, 175), scale(0.3125f, 0.5f);
  const int32_t off = 0;
  effect->position()->set_value(0, &position);
  effect->scale()->set_value(0, &scale);
  effect->clear_layout()->set_value(0, &off);
  effect->set_default_file(0, file);
}

struct SeedC {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The file index the seeds refer to is 0: the fuzz target patches it with the scene
// importable it loaded, so that the nested scene shows itself.
inline std::vector<SeedC> seeds() {
  auto* import = new SceneImportC;
  sample_scenes::fill_composition(import->get_scene());
  FileHandleC file;
  file.set_importable(import);
  file.set_tag(0);

  auto* inner = new SceneEffectC;
  fill_scene_effect(inner, &file);
  auto* layer = new EffectLayerC;
  layer->get_timeline()->add_key(0);
  layer->get_timeline()->add_key(30000);
  layer->add_effect(inner);
  import->get_scene()->add_layer(layer);

  SceneEffectC effect;
  fill_scene_effect(&effect, &file);
  SceneToImageImportC image;
  image.create_empty(nullptr);
  image.set_file(&file);

  std::vector<SeedC> out = {{"scene_import.dmo", bytes_of(import)},
                            {"scene_effect.dmo", bytes_of(&effect)},
                            {"scene_to_image.dmo", bytes_of(&image)}};
  import->release();
  return out;
}

}  // namespace scene_seeds
