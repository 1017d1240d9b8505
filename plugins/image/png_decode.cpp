/*
 * Decodes PNG data through libpng, which pulls its input from a cursor over the caller's memory.
 * The header is read first, then the transformations are set, and only after that is the size of
 * the output rows known, checked and allocated. Once setjmp is armed, libpng's errors and the
 * function's own failures share one exit that frees everything.
 */
#include "plugins/image/png_decode.hpp"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "platform/debug.hpp"

namespace {

struct ReadCursorC {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void read_bytes(png_structp png, png_bytep destination, png_size_t count) {
  auto* cursor = static_cast<ReadCursorC*>(png_get_io_ptr(png));
  // position never passes size, so the subtraction cannot wrap, whereas position + count could.
  if (count > cursor->size - cursor->position) png_error(png, "read past end of data");
  std::memcpy(destination, cursor->data + cursor->position, count);
  cursor->position += count;
}

void on_error(png_structp png, png_const_charp message) {
  plat::debug_printf("libpng error: %s\n", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp message) {
  plat::debug_printf("libpng warning: %s\n", message);
}

}  // namespace

// libpng returns from its errors by longjmp to the setjmp below, so nothing in this function
// has a destructor, and what is allocated after the setjmp is reached through volatile
// pointers and freed on the error branch.
bool decode_png(const uint8_t* data, size_t size, ImageBufferC* out, int32_t* colour_type,
                uint64_t max_pixels) {
  *out = ImageBufferC{};
  if (!data || size == 0) return false;
  ReadCursorC cursor{data, size, 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end_info = png_create_info_struct(png);
  if (!info || !end_info) {
    png_destroy_read_struct(&png, info ? &info : nullptr, end_info ? &end_info : nullptr);
    return false;
  }
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, &end_info);
    return false;
  }
  png_set_read_fn(png, &cursor, read_bytes);
  png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
  // Tells libpng that the 8 signature bytes are already consumed; otherwise it would look for them
  // in the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &type, nullptr, nullptr, nullptr);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  // Applies the transformations requested above to info, so the row size read next is that of the
  // output, not of the file.
  png_read_update_info(png, info);

  const size_t row_bytes = png_get_rowbytes(png, info);
  // A 640-pixel RGB row has 1920 bytes, giving 3; the check below refuses rows that do not divide
  // evenly.
  const size_t bytes_per_pixel = width ? row_bytes / width : 0;
  size_t total = 0;
  if (!image_size_ok(width, height, bytes_per_pixel, max_pixels, &total) ||
      row_bytes != bytes_per_pixel * width) {
    png_error(png, "image too large");
  }
  pixels = static_cast<uint8_t*>(std::malloc(total));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  // One of the two may have been allocated; the jump to the error branch frees both, and free
  // accepts null.
  if (!pixels || !rows) png_error(png, "out of memory");
  // libpng delivers the top row first, so rows[0] points at the last row of the buffer.
  for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + size_t(height - 1 - i) * row_bytes;
  png_read_image(png, rows);
  png_read_end(png, end_info);
  std::free(rows);
  png_destroy_read_struct(&png, &info, &end_info);

  out->pixels = pixels;
  out->width = int32_t(width);
  out->height = int32_t(height);
  out->bytes_per_pixel = int32_t(bytes_per_pixel);
  // This is the type stored in the file: a palette image reports 3 even though its pixels are now
  // RGB or RGBA.
  if (colour_type) *colour_type = type;
  return true;
}
