/*
 * Encodes raw samples into whole PNG, JPEG and JPEG-2000 files held in memory. Each encoder is a
 * single call that sets up its library, feeds it the samples, copies or collects the output in a
 * vector and frees the library's objects. libpng and OpenJPEG write through the small callbacks
 * here, while libjpeg fills a buffer of its own. The sample vectors are indexed without a size
 * check, so the caller must supply width * height * channels values. A PNG or JPEG-2000 failure
 * reported by the library gives an empty vector.
 */
#include "tools/image_encoders/encoders.hpp"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace testimg {

namespace {

// libpng calls this with each piece of output; the pointer it hands back is the vector given to
// png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but the function must exist: given a null one, libpng falls back to a
// flush that treats the output pointer as a FILE.
void png_flush(png_structp) {}

// Samples per pixel for a PNG colour type. A palette image has one, the index; type 6 takes the
// default.
int channels_of(int colour_type) {
  switch (colour_type) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
  }
}

}  // namespace

std::vector<uint8_t> encode_png(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so all calls below need no checks of
  // their own.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_append, png_flush);
  png_set_IHDR(png, info, uint32_t(spec.width), uint32_t(spec.height), spec.bit_depth,
               spec.colour_type, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (spec.colour_type == 3) {
    // Three bytes make one entry; the division drops an incomplete triple at the end.
    std::vector<png_color> colours(spec.palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i) {
      colours[i] = {spec.palette[3 * i], spec.palette[3 * i + 1], spec.palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    // The alpha list may be shorter than the palette: PNG takes the entries without one as opaque.
    if (!spec.palette_alpha.empty()) {
      png_set_tRNS(png, info, spec.palette_alpha.data(), int(spec.palette_alpha.size()), nullptr);
    }
  }
  // Writes the header chunks, so the palette and its alpha have to be set by now.
  png_write_info(png, info);
  // Pack the samples into rows of the bit depth.
  const int channels = channels_of(spec.colour_type);
  // Rounded up to whole bytes: 5 samples of 2 bits are 10 bits, and (10 + 7) / 8 gives 2 bytes.
  const size_t row_bytes = (size_t(spec.width) * channels * spec.bit_depth + 7) / 8;
  // The rows start as zeros, which the |= for small depths relies on.
  std::vector<std::vector<uint8_t>> rows(size_t(spec.height), std::vector<uint8_t>(row_bytes));
  for (int y = 0; y < spec.height; ++y) {
    uint8_t* row = rows[size_t(y)].data();
    for (int i = 0; i < spec.width * channels; ++i) {
      const uint16_t v = spec.samples[size_t(y) * size_t(spec.width * channels) + size_t(i)];
      if (spec.bit_depth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        row[2 * i] = uint8_t(v >> 8);
        row[2 * i + 1] = uint8_t(v);
      } else if (spec.bit_depth == 8) {
        row[i] = uint8_t(v);
      } else {
        const int per_byte = 8 / spec.bit_depth;
        // The leftmost sample takes the highest bits. At depth 2, sample 5 goes to byte 1 with a
        // shift of 8 - 2 * 2 = 4. A value must fit the depth, or its upper bits would spill into
        // the sample to its left.
        const int shift = 8 - spec.bit_depth * (i % per_byte + 1);
        row[i / per_byte] |= uint8_t(v << shift);
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // Takes all rows at once because an interlaced image is written in seven passes over them.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> encode_jpeg(int width, int height, int components,
                                 const std::vector<uint8_t>& samples, int quality,
                                 bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates one and enlarges it as needed; it belongs to the caller,
  // who frees it below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  // Set before jpeg_set_defaults, which chooses the file's colour space from it.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Comes after the defaults, which would reset the scan script it sets up.
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes rows as non-const but only reads them here. next_scanline advances with each
    // row written and so ends the loop.
    JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                   size_t(cinfo.next_scanline) * size_t(width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only once jpeg_finish_compress has run.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

namespace {

// An output file in memory for OpenJPEG. After every callback position lies within bytes or at its
// end.
struct GrowingStream {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

// Overwrites in place after a seek back and grows only past the end: 20 bytes at position 90 of
// 100 make it 110 long.
OPJ_SIZE_T opj_write(void* data, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<GrowingStream*>(user);
  if (s->position + n > s->bytes.size()) s->bytes.resize(s->position + n);
  std::memcpy(s->bytes.data() + s->position, data, n);
  s->position += n;
  return n;
}
// Space skipped past the end is filled with zeros until something is written there.
OPJ_OFF_T opj_skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<GrowingStream*>(user);
  s->position += size_t(n);
  if (s->position > s->bytes.size()) s->bytes.resize(s->position);
  return n;
}
OPJ_BOOL opj_seek(OPJ_OFF_T to, void* user) {
  auto* s = static_cast<GrowingStream*>(user);
  s->position = size_t(to);
  if (s->position > s->bytes.size()) s->bytes.resize(s->position);
  return OPJ_TRUE;
}

}  // namespace

std::vector<uint8_t> encode_j2k(const J2kSpec& spec) {
  std::vector<opj_image_cmptparm_t> params(size_t(spec.components));
  for (int c = 0; c < spec.components; ++c) {
    opj_image_cmptparm_t& p = params[size_t(c)];
    std::memset(&p, 0, sizeof p);
    const int d = (c == 1 || c == 2) ? spec.chroma_dx : 1;
    const int dx = d * spec.dx, dy = d * spec.dy;
    p.dx = OPJ_UINT32(dx);
    p.dy = OPJ_UINT32(dy);
    // Rounded up, so a partly covered last column still gets a sample: width 5 at a step of 2
    // gives 3.
    p.w = OPJ_UINT32((spec.width + dx - 1) / dx);
    p.h = OPJ_UINT32((spec.height + dy - 1) / dy);
    p.prec = OPJ_UINT32(spec.precision);
    p.sgnd = 0;
  }
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_SRGB;
  switch (spec.colour) {
    case J2kColour::SRGB: space = OPJ_CLRSPC_SRGB; break;
    case J2kColour::GREY: space = OPJ_CLRSPC_GRAY; break;
    case J2kColour::SYCC: space = OPJ_CLRSPC_SYCC; break;
    case J2kColour::CMYK: space = OPJ_CLRSPC_CMYK; break;
    case J2kColour::ICC: space = OPJ_CLRSPC_UNKNOWN; break;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(spec.components), params.data(), space);
  image->x0 = image->y0 = 0;
  image->x1 = OPJ_UINT32(spec.width);
  image->y1 = OPJ_UINT32(spec.height);
  for (int c = 0; c < spec.components; ++c) {
    opj_image_comp_t& comp = image->comps[c];
    if (spec.alpha_last && c == spec.components - 1) comp.alpha = 1;
    for (OPJ_UINT32 y = 0; y < comp.h; ++y) {
      for (OPJ_UINT32 x = 0; x < comp.w; ++x) {
        // Picks the full-grid sample under this one. With width 5 and a step of 2, the last x is 2
        // and reads column 4, still inside the row.
        const size_t src = (size_t(y * comp.dy) * size_t(spec.width) + size_t(x * comp.dx)) *
                               size_t(spec.components) + size_t(c);
        comp.data[y * comp.w + x] = spec.samples[src];
      }
    }
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  // A rate of 0 asks for no size limit, which keeps the single layer lossless.
  parameters.tcp_rates[0] = 0;
  parameters.cp_disto_alloc = 1;
  parameters.numresolution = 2;
  // The transform mixes the first three components sample by sample, so it is used only when none
  // of them is subsampled.
  parameters.tcp_mct =
      (spec.components >= 3 && spec.chroma_dx == 1 && spec.dx == 1 && spec.dy == 1) ? 1 : 0;
  opj_codec_t* codec = opj_create_compress(spec.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  GrowingStream out;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_write_function(stream, opj_write);
  opj_stream_set_skip_function(stream, opj_skip);
  opj_stream_set_seek_function(stream, opj_seek);
  // No free function is passed, since out is a local that the stream must not delete.
  opj_stream_set_user_data(stream, &out, nullptr);
  // Each step needs the one before it, and the first failure skips the rest; the objects are
  // destroyed either way.
  bool ok = opj_setup_encoder(codec, &parameters, image) &&
            opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
            opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) return {};
  if (spec.jp2 && spec.colour == J2kColour::ICC) {
    // The encoder writes no profiles: turn the enumerated colour box (method 1 and a 4-byte
    // colour space) into a profile box of the same size (method 2 and a 4-byte stand-in
    // profile, which the decoder passes on without reading).
    for (size_t i = 0; i + 11 < out.bytes.size(); ++i) {
      // Counted from the "c", the method is byte 4 and the colour space bytes 7 to 10, which the
      // loop's bound keeps inside the file. Box lengths stay valid because nothing is inserted.
      if (std::memcmp(&out.bytes[i], "colr", 4) == 0) {
        out.bytes[i + 4] = 2;
        std::memcpy(&out.bytes[i + 7], "prof", 4);
        break;
      }
    }
  }
  return out.bytes;
}

}  // namespace testimg
