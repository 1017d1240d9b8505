// JPEG, JPEG-2000 and JP2 bytes come from documents: decoding any of them fails cleanly or
// yields 1, 3 or 4 bytes per pixel within the limits, which then scales.
#include <cstdint>
#include <cstdlib>

#include "platform/debug.hpp"
#include "plugins/image/jpg_decode.hpp"
#include "plugins/image/resample.hpp"

// Keeps each run short; the limits themselves are the decoder's.
constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::set_debug_sink([](const char*, void*) {}, nullptr);
  ImageBufferC image;
  if (decode_jpg_file(data, size, &image, kMaxPixels)) {
    const int32_t bpp = image.bytes_per_pixel;
    if (!image.pixels || (bpp != 1 && bpp != 3 && bpp != 4) ||
        uint64_t(image.width) * uint64_t(image.height) > kMaxPixels) {
      std::abort();
    }
    scale_to_pow2(&image);
  } else if (image.pixels) {
    std::abort();
  }
  free_image_buffer(&image);
  return 0;
}
