// PNG bytes come from documents: decoding any of them fails cleanly or yields an image within
// the limits, which then scales.
#include <cstdint>
#include <cstdlib>

#include "platform/debug.hpp"
#include "plugins/image/png_decode.hpp"
#include "plugins/image/resample.hpp"

// Keeps each run short; the limits themselves are the decoder's.
constexpr uint64_t kMaxPixels = uint64_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::set_debug_sink([](const char*, void*) {}, nullptr);
  ImageBufferC image;
  int32_t type = -1;
  if (decode_png(data, size, &image, &type, kMaxPixels)) {
    if (!image.pixels || image.width < 1 || image.height < 1 ||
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
