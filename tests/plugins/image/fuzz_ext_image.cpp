// An extended image effect comes from documents: any bytes must load into it without
// reading outside the block, and the loaded effect must build its copies (whatever the
// stored counts, steps and ranges) and save again.
#include <cstdint>
#include <cstdlib>

#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/image/ext_image_blur_group.hpp"
#include "plugins/image/ext_image_effect.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  MemChunkReaderC reader(nullptr);
  if (reader.open_memory(data, uint32_t(size), nullptr, 0) != CHUNK_OK) return 0;
  ExtendedImageEffectC effect;
  effect.load(&reader);
  for (int32_t time : {0, 160, -5000}) {
    effect.render(time, nullptr, nullptr);
    if (effect.get_quads().size() > size_t(ExtendedImageBlurGroupC::MAX_COPIES)) std::abort();
    effect.hit_test(Vec2C(0, 0));
  }
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  effect.save(&writer);
  return 0;
}
