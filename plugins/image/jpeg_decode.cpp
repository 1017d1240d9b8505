// JPEG through libjpeg, from memory, with libjpeg's own defaults (accurate integer IDCT,
// fancy upsampling). The scanlines go straight into the final pixels, rows bottom first:
// three-component files as libjpeg gives them (RGB), grey files as RGB through libjpeg's own
// grey expansion, and files of any other component count (CMYK, which stays CMYK in libjpeg)
// as their first channel repeated into R, G and B.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/debug.hpp"
#include "plugins/image/jpg_decode.hpp"

namespace {

struct ErrorManagerC {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

// libjpeg's default would end the process; this returns to the decoder's setjmp instead.
void on_error_exit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<ErrorManagerC*>(cinfo->err)->escape, 1);
}

void on_output_message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  plat::debug_printf("libjpeg: %s\n", text);
}

constexpr int OUT_BYTES_PER_PIXEL = 3;

}  // namespace

// Errors come back by longjmp, so nothing here has a destructor and the buffers are held
// through volatile pointers.
bool decode_jpeg(const uint8_t* data, size_t size, ImageBufferC* out, uint64_t max_pixels) {
  *out = ImageBufferC{};
  if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
  jpeg_decompress_struct cinfo;
  ErrorManagerC errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error_exit;
  errors.base.output_message = on_output_message;
  uint8_t* volatile pixels = nullptr;
  uint8_t* volatile scanline = nullptr;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    std::free(scanline);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The sizes are known now; nothing big has been allocated yet.
  if (!image_size_ok(cinfo.image_width, cinfo.image_height, uint64_t(cinfo.num_components),
                     max_pixels)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (cinfo.out_color_space == JCS_GRAYSCALE) cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int components = cinfo.output_components;
  size_t total = 0;
  const bool direct = components == OUT_BYTES_PER_PIXEL;
  if (components < 1 || !image_size_ok(cinfo.output_width, cinfo.output_height,
                                       OUT_BYTES_PER_PIXEL, max_pixels, &total)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const size_t width = cinfo.output_width, height = cinfo.output_height;
  const size_t row_bytes = width * OUT_BYTES_PER_PIXEL;
  // Rows that a cut file leaves undecoded stay black.
  pixels = static_cast<uint8_t*>(std::calloc(total, 1));
  if (!direct) scanline = static_cast<uint8_t*>(std::malloc(width * size_t(components)));
  if (!pixels || (!direct && !scanline)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    std::free(scanline);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* target = pixels + (height - 1 - cinfo.output_scanline) * row_bytes;
    JSAMPROW row = direct ? target : scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (!direct) {
      for (size_t x = 0; x < width; ++x)
        std::memset(target + x * OUT_BYTES_PER_PIXEL, scanline[x * size_t(components)],
                    OUT_BYTES_PER_PIXEL);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(scanline);
  out->pixels = pixels;
  out->width = int32_t(width);
  out->height = int32_t(height);
  out->bytes_per_pixel = OUT_BYTES_PER_PIXEL;
  return true;
}
