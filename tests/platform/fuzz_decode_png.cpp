// Dialog bitmaps are decoded from bytes: any bytes must be refused or decoded safely, and
// a decoded picture must hold exactly its pixels.
#include <cstdint>
#include <cstdlib>

#include "platform/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::Image img;
  if (plat::decode_png(data, size, img) &&
      img.argb.size() != static_cast<size_t>(img.w) * static_cast<size_t>(img.h))
    std::abort();
  return 0;
}
