// JPEG-2000 code streams and JP2 files through OpenJPEG, from memory.
#include <openjpeg.h>

#include <cstring>

#include "platform/debug.hpp"
#include "plugins/image/jpg_decode.hpp"

namespace {

// More components than any image the importer can show.
constexpr uint32_t MAX_COMPONENTS = 16;

struct MemoryStreamC {
  const uint8_t* data;
  size_t size;
  size_t position;
};

OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<MemoryStreamC*>(user);
  const size_t left = s->size - s->position;
  if (left == 0) return OPJ_SIZE_T(-1);
  const size_t n = count < left ? count : left;
  std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return n;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<MemoryStreamC*>(user);
  if (count < 0) {
    if (size_t(-count) > s->position) return -1;
    s->position -= size_t(-count);
    return count;
  }
  const size_t left = s->size - s->position;
  const size_t n = size_t(count) < left ? size_t(count) : left;
  s->position += n;
  return OPJ_OFF_T(n);
}

OPJ_BOOL stream_seek(OPJ_OFF_T offset, void* user) {
  auto* s = static_cast<MemoryStreamC*>(user);
  if (offset < 0 || uint64_t(offset) > s->size) return OPJ_FALSE;
  s->position = size_t(offset);
  return OPJ_TRUE;
}

void on_error(const char* message, void*) { plat::debug_printf("openjpeg error: %s", message); }
void on_warning(const char* message, void*) {
  plat::debug_printf("openjpeg warning: %s", message);
}

// The colour space the decoded image is taken in, or false for one that cannot be shown
// (e-YCC, CMYK, a JP2 without a colour box). A code stream of three or more components is
// taken as sRGB, one of fewer as grey.
bool colour_space_of(const opj_image_t* image, ImageFormatC format, ColourSpaceC* space) {
  const bool colour = image->numcomps >= 3;
  if (format == ImageFormatC::J2K) {
    // A bare code stream says nothing of its colours.
    *space = colour ? ColourSpaceC::SRGB : ColourSpaceC::SGRAY;
    return true;
  }
  switch (image->color_space) {
    case OPJ_CLRSPC_SRGB:
      *space = ColourSpaceC::SRGB;
      return true;
    case OPJ_CLRSPC_GRAY:
      *space = ColourSpaceC::SGRAY;
      return true;
    case OPJ_CLRSPC_SYCC:
      *space = ColourSpaceC::SYCC;
      return true;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
      if (image->icc_profile_len == 0) return false;
      *space = colour ? ColourSpaceC::ICC_RGB : ColourSpaceC::ICC_GRAY;
      return true;
    default:
      return false;
  }
}

bool header_ok(const opj_image_t* image, uint64_t max_pixels) {
  if (image->x1 <= image->x0 || image->y1 <= image->y0) return false;
  if (image->numcomps == 0 || image->numcomps > MAX_COMPONENTS) return false;
  const uint64_t width = image->x1 - image->x0, height = image->y1 - image->y0;
  // Every component is a plane of 32-bit samples, in the codec and in our copy: all planes
  // together hold no more samples than a four-channel image at the pixel limit.
  if (width * height * image->numcomps > max_pixels * 4) return false;
  return image_size_ok(width, height, image->numcomps, max_pixels);
}

bool take_planes(const opj_image_t* image, ComponentImageC* out) {
  out->planes.resize(image->numcomps);
  for (uint32_t c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0) return false;
    if (comp.prec < 1 || comp.prec > 31) return false;
    if (!image_size_ok(comp.w, comp.h, 1, IMAGE_MAX_PIXELS)) return false;
    ImagePlaneC& plane = out->planes[c];
    plane.width = int32_t(comp.w);
    plane.height = int32_t(comp.h);
    plane.dx = int32_t(comp.dx);
    plane.dy = int32_t(comp.dy);
    plane.precision = int32_t(comp.prec);
    plane.is_signed = comp.sgnd != 0;
    plane.samples.assign(comp.data, comp.data + size_t(comp.w) * comp.h);
  }
  return true;
}

}  // namespace

bool decode_j2k(const uint8_t* data, size_t size, ImageFormatC format, ComponentImageC* out,
                uint64_t max_pixels) {
  *out = ComponentImageC{};
  if (!data || size == 0) return false;
  if (format != ImageFormatC::JP2 && format != ImageFormatC::J2K) return false;
  MemoryStreamC memory{data, size, 0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* codec =
      opj_create_decompress(format == ImageFormatC::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_image_t* image = nullptr;
  bool ok = stream && codec;
  if (ok) {
    opj_stream_set_read_function(stream, stream_read);
    opj_stream_set_skip_function(stream, stream_skip);
    opj_stream_set_seek_function(stream, stream_seek);
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_set_error_handler(codec, on_error, nullptr);
    opj_set_warning_handler(codec, on_warning, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
         image && header_ok(image, max_pixels);
  }
  ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  ColourSpaceC space = ColourSpaceC::SRGB;
  ok = ok && colour_space_of(image, format, &space) && take_planes(image, out);
  out->colour_space = space;
  if (image) opj_image_destroy(image);
  if (codec) opj_destroy_codec(codec);
  if (stream) opj_stream_destroy(stream);
  if (!ok) *out = ComponentImageC{};
  return ok;
}
