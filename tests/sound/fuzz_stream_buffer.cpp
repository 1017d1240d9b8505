// Decodes a memory block as it plays, with a short ring, and reads it where seeks must leave
// what was decoded: on, far ahead, back to the start and into the middle.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/decoder.hpp"
#include "sound/fsound.hpp"
#include "sound/stream_buffer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fsound::Mp3DecoderC decoder;
  if (decoder.open_memory(data, size, 44100) != FSOUND_ERROR_NONE) return 0;
  fsound::StreamBufferC buffer;
  if (buffer.start(&decoder, 4096) != FSOUND_ERROR_NONE) return 0;
  std::vector<int16_t> out(2 * 5000);
  for (int64_t at : {int64_t{0}, int64_t{1024}, int64_t{200000}, int64_t{0}, int64_t{30000}})
    buffer.read(at, out.data(), 5000);
  buffer.move_to(100);
  buffer.read(100, out.data(), 1000);
  return 0;
}
