// Scene chunks come from documents: any bytes must load into a scene (layers, effects, their
// timelines and parameter groups) without reading outside the block, and the loaded scene
// must walk, initialise and save again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/class_registry.hpp"
#include "player/demo_host.hpp"
#include "player/demo_scene.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/time_base.hpp"
#include "tests/player/sample_scenes.hpp"
#include "tests/support/recording_effect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  static ClassRegistryC* registry = [] {
    auto* r = new ClassRegistryC;
    r->add_class(recording::recording_effect_desc());
    return r;
  }();
  const std::vector<uint8_t> bytes(data, data + size);
  MemChunkReaderC reader(registry);
  DemoSceneC scene;
  const int32_t status = sample_scenes::load_document(bytes, &reader, &scene);
  if (status == CHUNK_OK || status == CHUNK_END) {
    if (scene.get_tempo() <= 0 || scene.get_value_b() <= 0) std::abort();
  }
  TimeBaseC time_base(scene.get_tempo(), scene.get_value_b(), scene.get_value_c());
  init_document(&scene, nullptr, INIT_REASON_PLAY, nullptr);
  // The last tick before the end, in 64 bits: a stored end time may be INT32_MIN.
  const int32_t end = scene.get_end_time();
  const int32_t last = int32_t(std::max<int64_t>(int64_t(end) - 1, INT32_MIN));
  for (int32_t tick : {0, 1000, end / 2, last}) render_scene(&scene, tick, nullptr, &time_base);
  recording::calls().clear();
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  scene.save(&writer);
  return 0;
}
