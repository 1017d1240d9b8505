// JPEG through libjpeg, from memory, with libjpeg's own defaults (accurate integer IDCT,
// fancy upsampling, RGB out for colour and grey for grey files; CMYK stays CMYK).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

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

struct RawJpegC {
  uint8_t* samples;  // interleaved, top row first
  uint32_t width;
  uint32_t height;
  int components;
};

// The libjpeg part. Errors come back by longjmp, so nothing here has a destructor and the
// sample buffer is held through a volatile pointer.
bool decode_raw(const uint8_t* data, size_t size, uint64_t max_pixels, RawJpegC* raw) {
  jpeg_decompress_struct cinfo;
  ErrorManagerC errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error_exit;
  errors.base.output_message = on_output_message;
  uint8_t* volatile samples = nullptr;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(samples);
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
  jpeg_start_decompress(&cinfo);
  const size_t row_bytes = size_t(cinfo.output_width) * cinfo.output_components;
  size_t total = 0;
  if (!image_size_ok(cinfo.output_width, cinfo.output_height, uint64_t(cinfo.output_components),
                     max_pixels, &total)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  samples = static_cast<uint8_t*>(std::calloc(total, 1));
  if (!samples) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = samples + size_t(cinfo.output_scanline) * row_bytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&cinfo);
  raw->samples = samples;
  raw->width = cinfo.output_width;
  raw->height = cinfo.output_height;
  raw->components = cinfo.output_components;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, ComponentImageC* out, uint64_t max_pixels) {
  *out = ComponentImageC{};
  if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
  RawJpegC raw{};
  if (!decode_raw(data, size, max_pixels, &raw)) return false;
  // Three components are the colour of the file; grey and CMYK are marked grey, so the colour
  // step takes their first component for R, G and B.
  out->colour_space = raw.components == 3 ? ColourSpaceC::SRGB : ColourSpaceC::SGRAY;
  const size_t count = size_t(raw.width) * raw.height;
  out->planes.resize(size_t(raw.components));
  for (int c = 0; c < raw.components; ++c) {
    ImagePlaneC& plane = out->planes[size_t(c)];
    plane.width = int32_t(raw.width);
    plane.height = int32_t(raw.height);
    plane.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
      plane.samples[i] = raw.samples[i * size_t(raw.components) + size_t(c)];
    }
  }
  std::free(raw.samples);
  return true;
}
