// The particle effect's chunks come from documents: any bytes must load into the effect
// without reading outside the block, and the loaded effect must render (feeding its pool with
// whatever values it now holds) and save again.
#include <cstdint>
#include <vector>

#include "ParticleSystem/particle_system_effect.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "sdk/time_base.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(bytes.data(), uint32_t(bytes.size()), nullptr, 0) != CHUNK_OK) return 0;
  ParticleSystemEffectC effect;
  effect.load(&reader);
  TimeBaseC time_base(120, 4, 2);
  for (int32_t tick : {0, 1000, 5000, 200, INT32_MAX, INT32_MIN})
    effect.render(tick, nullptr, &time_base);
  effect.hit_test({0, 0});
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  effect.save(&writer);
  return 0;
}
