#pragma once
// JPEG, JPEG-2000 code-stream and JP2 decoding from memory: libjpeg for JPEG, OpenJPEG for
// the other two. JPEG files decode straight into RGB pixels. The JPEG-2000 decoder yields the
// image's components, which are brought to sRGB when the image is in another colour space
// and then interleaved into 8-bit pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/image/image_buffer.hpp"

enum class ImageFormatC { UNKNOWN, JP2, J2K, JPEG };

// OpenJPEG decodes on as many threads as there are processors, up to this many.
inline constexpr int J2K_MAX_THREADS = 4;

// Told by content, in this order: a JP2 signature box ("jP  " at byte 4 of at least 16 bytes),
// a code stream's SOC marker (FF 4F), a JPEG's SOI marker (FF D8).
ImageFormatC detect_image_format(const uint8_t* data, size_t size);

enum class ColourSpaceC { SRGB, SGRAY, SYCC, ICC_RGB, ICC_GRAY };

// One component: samples top row first; dx, dy its subsampling on the image grid (the
// JPEG-2000 decoder gives every component on the image grid already).
struct ImagePlaneC {
  int32_t width = 0;
  int32_t height = 0;
  int32_t dx = 1;
  int32_t dy = 1;
  int32_t precision = 8;
  bool is_signed = false;
  std::vector<int32_t> samples;
};

struct ComponentImageC {
  ColourSpaceC colour_space = ColourSpaceC::SRGB;
  std::vector<ImagePlaneC> planes;
  int32_t alpha_plane = -1;  // the plane that holds alpha, -1 for none
};

// The decoders fill `out` and return true, or return false (with `out` empty) for data they
// reject or images past the size limits. A JPEG always gives 3 bytes per pixel, rows bottom
// first: grey is repeated into R, G and B, and a CMYK file shows its first channel as grey.
// A JPEG-2000 image gives every component on the image grid (a subsampled one replicated)
// and names its alpha plane: the component a JP2 file marks as alpha, else the one after the
// colour components (the fourth of a colour image, the second of a grey one).
bool decode_jpeg(const uint8_t* data, size_t size, ImageBufferC* out, uint64_t max_pixels);
bool decode_j2k(const uint8_t* data, size_t size, ImageFormatC format, ComponentImageC* out,
                uint64_t max_pixels);

// Whether a code stream's SIZ marker segment (and a JP2 file's image header box, before its
// code stream box) stays within the limits that `decode_j2k` checks before the codec reads
// anything: 1 to 16 components, the image's sides and pixels within the size limits, at most
// 4096 tiles, and a tile grid whose per-tile, per-component coding parameters stay within a
// fixed budget.
bool j2k_header_ok(const uint8_t* data, size_t size, ImageFormatC format, uint64_t max_pixels);

// Leaves an sRGB image as it is. Any other is brought to the finest component grid by
// replication and to three 8-bit unsigned planes of sRGB: grey is repeated into R, G and B,
// sYCC goes through the full-range BT.601 matrix, ICC-tagged colour is taken as it is. The
// alpha plane, when there is one past the colour ones, follows as the fourth plane; other
// planes are dropped. False when the image has fewer components than its colour space needs.
bool to_srgb8_if_needed(ComponentImageC* image);

// The whole pipeline: format, decoding, colour, then the interleave into pixels with rows
// bottom first, one byte per component in component order (samples are scaled to 8 bits).
// Fails unless every component has the size of the first and there are 1, 3 or 4 of them.
bool decode_jpg_file(const uint8_t* data, size_t size, ImageBufferC* out,
                     uint64_t max_pixels = IMAGE_MAX_PIXELS);
