#include "platform/png.hpp"

#include <png.h>

#include <cstring>

namespace plat {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BGRA bytes are read as ARGB words");

// libpng's simplified interface reports every error through its return value (it keeps
// its longjmp inside), so no C++ frame is ever jumped over.
bool decode_png(const void* data, size_t size, Image& out) {
  out = Image{};
  if (!data || size < 8) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return false;
  if (img.width == 0 || img.height == 0 || img.width > PNG_MAX_SIDE || img.height > PNG_MAX_SIDE) {
    png_image_free(&img);
    return false;
  }
  // BGRA bytes in memory are 0xAARRGGBB words on this little-endian machine.
  img.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(img.width) * img.height);
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  out.w = static_cast<int>(img.width);
  out.h = static_cast<int>(img.height);
  out.argb = std::move(pixels);
  return true;
}

}  // namespace plat
