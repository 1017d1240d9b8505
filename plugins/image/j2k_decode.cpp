// JPEG-2000 code streams and JP2 files through OpenJPEG, from memory.
//
// OpenJPEG allocates its coding parameters for every tile and component as soon as it has
// read the image and tile size (SIZ) marker segment, before anything can refuse the image.
// So the decoder reads that segment (and a JP2 file's image header box) itself first and
// refuses sizes past the limits before OpenJPEG sees the bytes.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "platform/debug.hpp"
#include "plugins/image/jpg_decode.hpp"

namespace {

// More components than any image the importer can show.
constexpr uint32_t MAX_COMPONENTS = 16;
constexpr uint64_t MAX_TILES = 4096;
// What OpenJPEG keeps per tile and per tile and component from the main header on (generous
// upper bounds of its coding-parameter records), and the most all of it may take.
constexpr uint64_t TILE_PARAMETER_BYTES = 6 * 1024;
constexpr uint64_t COMPONENT_PARAMETER_BYTES = 2 * 1024;
constexpr uint64_t PARAMETER_BUDGET = uint64_t(64) << 20;

constexpr uint16_t MARKER_SOC = 0xFF4F;
constexpr uint16_t MARKER_SIZ = 0xFF51;
constexpr uint32_t BOX_JP2H = 0x6A703268;  // "jp2h"
constexpr uint32_t BOX_IHDR = 0x69686472;  // "ihdr"
constexpr uint32_t BOX_JP2C = 0x6A703263;  // "jp2c"

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The image grid of w × h pixels in `components` planes: every plane is one of 32-bit
// samples, in the codec and in our copy, so all planes together hold no more samples than a
// four-channel image at the pixel limit.
bool grid_ok(uint64_t width, uint64_t height, uint64_t components, uint64_t max_pixels) {
  if (components == 0 || components > MAX_COMPONENTS) return false;
  if (!image_size_ok(width, height, components, max_pixels)) return false;
  return width * height * components <= max_pixels * 4;
}

// A code stream's SOC marker and SIZ segment, at the start of `data`.
bool siz_ok(const uint8_t* data, size_t size, uint64_t max_pixels) {
  constexpr size_t FIXED = 4 + 38;  // SOC, SIZ, then the segment up to its component count
  if (size < FIXED || be16(data) != MARKER_SOC || be16(data + 2) != MARKER_SIZ) return false;
  const uint8_t* siz = data + 4;  // the segment, from its length field
  const uint32_t components = be16(siz + 36);
  if (components == 0 || components > MAX_COMPONENTS) return false;
  const size_t length = be16(siz);
  if (length != 38 + 3 * size_t(components) || size - 4 < length) return false;
  const uint64_t x1 = be32(siz + 4), y1 = be32(siz + 8);
  const uint64_t x0 = be32(siz + 12), y0 = be32(siz + 16);
  const uint64_t tile_w = be32(siz + 20), tile_h = be32(siz + 24);
  const uint64_t tile_x0 = be32(siz + 28), tile_y0 = be32(siz + 32);
  if (x1 <= x0 || y1 <= y0 || !grid_ok(x1 - x0, y1 - y0, components, max_pixels)) return false;
  // The first tile starts at or before the image and reaches into it.
  if (tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0 || tile_x0 + tile_w <= x0 ||
      tile_y0 + tile_h <= y0) {
    return false;
  }
  const uint64_t across = (x1 - tile_x0 + tile_w - 1) / tile_w;
  const uint64_t down = (y1 - tile_y0 + tile_h - 1) / tile_h;
  if (across > MAX_TILES || down > MAX_TILES) return false;
  const uint64_t tiles = across * down;
  if (tiles > MAX_TILES ||
      tiles * (TILE_PARAMETER_BYTES + components * COMPONENT_PARAMETER_BYTES) >
          PARAMETER_BUDGET) {
    return false;
  }
  for (uint32_t c = 0; c < components; ++c) {
    const uint8_t* component = siz + 38 + 3 * size_t(c);  // depth, dx, dy
    if (component[1] == 0 || component[2] == 0) return false;
  }
  return true;
}

// One box of a JP2 file: its type, and where its contents start and end within the data; a
// box whose length runs past the data ends with the data and is marked cut.
struct BoxC {
  uint32_t type = 0;
  size_t contents = 0;
  size_t end = 0;
  bool cut = false;
};

// The box at `at` (below `size`) of `data`.
bool read_box(const uint8_t* data, size_t size, size_t at, BoxC* box) {
  if (size - at < 8) return false;
  uint64_t length = be32(data + at);
  box->type = be32(data + at + 4);
  size_t header = 8;
  if (length == 1) {
    if (size - at < 16) return false;
    length = uint64_t(be32(data + at + 8)) << 32 | be32(data + at + 12);
    header = 16;
  } else if (length == 0) {
    length = size - at;  // up to the end of the file
  }
  if (length < header) return false;
  box->cut = length > size - at;
  if (box->cut) length = size - at;
  box->contents = at + header;
  box->end = at + size_t(length);
  return true;
}

// The image header box's size and component count (height, width, components, ...).
bool ihdr_ok(const uint8_t* data, const BoxC& jp2h, uint64_t max_pixels) {
  for (size_t at = jp2h.contents; at < jp2h.end;) {
    BoxC box;
    if (!read_box(data, jp2h.end, at, &box) || box.cut) return false;
    if (box.type == BOX_IHDR) {
      if (box.end - box.contents < 14) return false;
      const uint8_t* ihdr = data + box.contents;
      return grid_ok(be32(ihdr + 4), be32(ihdr), be16(ihdr + 8), max_pixels);
    }
    at = box.end;
  }
  return false;
}

}  // namespace

bool j2k_header_ok(const uint8_t* data, size_t size, ImageFormatC format, uint64_t max_pixels) {
  if (!data) return false;
  if (format == ImageFormatC::J2K) return siz_ok(data, size, max_pixels);
  if (format != ImageFormatC::JP2) return false;
  // The boxes in file order: the image header inside the header box, then the code stream,
  // which alone may be cut short (a cut file may still decode in part).
  bool header_seen = false;
  for (size_t at = 0; at < size;) {
    BoxC box;
    if (!read_box(data, size, at, &box)) return false;
    if (box.type == BOX_JP2C) {
      return header_seen && siz_ok(data + box.contents, box.end - box.contents, max_pixels);
    }
    if (box.cut) return false;
    if (box.type == BOX_JP2H) {
      if (!ihdr_ok(data, box, max_pixels)) return false;
      header_seen = true;
    }
    at = box.end;
  }
  return false;
}

namespace {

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

// What OpenJPEG read agrees with the limits (as the segment it came from did).
bool header_ok(const opj_image_t* image, uint64_t max_pixels) {
  if (image->x1 <= image->x0 || image->y1 <= image->y0) return false;
  return grid_ok(image->x1 - image->x0, image->y1 - image->y0, image->numcomps, max_pixels);
}

// Index of the sample of a component with subsampling `d` whose grid position covers the
// image grid position `g`: the component's samples sit at grid positions (i + first) × d.
size_t covering(uint64_t g, uint32_t d, uint32_t first, uint32_t count) {
  const uint64_t i = g / d;
  if (i <= first) return 0;
  return size_t(std::min<uint64_t>(i - first, count - 1));
}

// Every component on the image grid: a subsampled one is replicated, each sample over the
// grid positions it covers.
bool take_planes(const opj_image_t* image, ComponentImageC* out) {
  const uint32_t width = image->x1 - image->x0, height = image->y1 - image->y0;
  out->planes.resize(image->numcomps);
  for (uint32_t c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0) return false;
    if (comp.prec < 1 || comp.prec > 31) return false;
    if (comp.w > width || comp.h > height) return false;
    ImagePlaneC& plane = out->planes[c];
    plane.width = int32_t(width);
    plane.height = int32_t(height);
    plane.precision = int32_t(comp.prec);
    plane.is_signed = comp.sgnd != 0;
    if (comp.w == width && comp.h == height) {
      plane.samples.assign(comp.data, comp.data + size_t(width) * height);
      continue;
    }
    plane.samples.resize(size_t(width) * height);
    std::vector<size_t> column(width);
    for (uint32_t x = 0; x < width; ++x)
      column[x] = covering(uint64_t(image->x0) + x, comp.dx, comp.x0, comp.w);
    int32_t* target = plane.samples.data();
    for (uint32_t y = 0; y < height; ++y) {
      const OPJ_INT32* row =
          comp.data + covering(uint64_t(image->y0) + y, comp.dy, comp.y0, comp.h) * comp.w;
      for (uint32_t x = 0; x < width; ++x) *target++ = row[column[x]];
    }
  }
  // The alpha: the component the file marks as such, else the one after the colour ones.
  out->alpha_plane = -1;
  for (uint32_t c = 0; c < image->numcomps && out->alpha_plane < 0; ++c)
    if (image->comps[c].alpha) out->alpha_plane = int32_t(c);
  const uint32_t colours = image->numcomps >= 3 ? 3 : 1;
  if (out->alpha_plane < 0 && image->numcomps > colours) out->alpha_plane = int32_t(colours);
  return true;
}

}  // namespace

bool decode_j2k(const uint8_t* data, size_t size, ImageFormatC format, ComponentImageC* out,
                uint64_t max_pixels) {
  *out = ComponentImageC{};
  if (!data || size == 0) return false;
  if (!j2k_header_ok(data, size, format, max_pixels)) return false;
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
    ok = opj_setup_decoder(codec, &parameters);
    // Without thread support in the library this fails, and one thread decodes.
    if (ok) opj_codec_set_threads(codec, std::clamp(opj_get_num_cpus(), 1, J2K_MAX_THREADS));
    ok = ok && opj_read_header(stream, codec, &image) && image && header_ok(image, max_pixels);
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
