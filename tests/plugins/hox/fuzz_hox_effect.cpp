// A HOX player effect comes from documents with its scene-parameter list: any bytes must load
// without reading outside the block, and the loaded effect must copy and save again.
#include <cstdint>
#include <cstdlib>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_player_effect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), nullptr, 0) != CHUNK_OK) return 0;
  HoxPlayerEffectC effect;
  effect.load(&reader);
  SceneParamGroupListC* list = effect.get_scene_params();
  for (int32_t i = 0; i <= list->get_group_count(); ++i) effect.get_group(2 + i);
  list->find_published(0, 0);
  list->update_hidden_flags();
  HoxPlayerEffectC copy;
  copy.copy(&effect);
  EditObjectC* linked = effect.snapshot();
  linked->release();
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  effect.save(&writer);
  copy.save(&writer);
  effect.get_group_count();
  effect.hit_test(Vec2C(0, 0));
  return 0;
}
