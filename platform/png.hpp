#pragma once
// PNG decoding into plain 32-bit pixels, for the dialogs' bitmaps.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// Pixels row by row from the top, each 0xAARRGGBB.
struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
};

// Largest picture decode_png accepts, in pixels per side.
constexpr int PNG_MAX_SIDE = 8192;

// Decodes a whole PNG file held in memory. False, with `out` emptied, for anything that
// is not a complete, valid PNG or is larger than PNG_MAX_SIDE on a side.
bool decode_png(const void* data, size_t size, Image& out);

}  // namespace plat
