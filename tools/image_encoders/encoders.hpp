#pragma once
// Images encoded in memory with the PNG, JPEG and JPEG-2000 libraries: the fixtures of the
// image tests and the pictures of the default composition.
#include <cstdint>
#include <vector>

namespace testimg {

// Samples are interleaved, top row first.
struct PngSpec {
  int width = 1;
  int height = 1;
  int colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;           // palette images: indices
  std::vector<uint8_t> palette;            // RGB triples
  std::vector<uint8_t> palette_alpha;      // tRNS of a palette image
};
// The whole file, signature included.
std::vector<uint8_t> encode_png(const PngSpec& spec);

// 1 grey, 3 RGB, 4 CMYK components.
std::vector<uint8_t> encode_jpeg(int width, int height, int components,
                                 const std::vector<uint8_t>& samples, int quality,
                                 bool progressive);

enum class J2kColour { SRGB, GREY, SYCC, CMYK, ICC };

struct J2kSpec {
  int width = 1;
  int height = 1;
  int components = 3;
  int precision = 8;
  bool jp2 = false;           // a JP2 file, else a bare code stream
  J2kColour colour = J2kColour::SRGB;  // what a JP2 file is tagged with
  bool alpha_last = false;    // the last component is alpha
  int chroma_dx = 1;          // subsampling of components 1 and 2
  int dx = 1, dy = 1;         // subsampling of every component, times chroma_dx for 1 and 2
  std::vector<int32_t> samples;  // interleaved, full grid (subsampled planes take every dx-th)
};
// Lossless, reversible transform.
std::vector<uint8_t> encode_j2k(const J2kSpec& spec);

// Deterministic test content: channel c of pixel (x, y).
inline uint8_t pattern(int x, int y, int c) { return uint8_t(x * 37 + y * 11 + c * 71 + x * y); }

}  // namespace testimg
