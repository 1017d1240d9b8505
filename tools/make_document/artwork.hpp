#pragma once
// The pictures of the default composition, drawn procedurally and encoded as files.
#include <cstdint>
#include <vector>

namespace artwork {

// A 256 x 256 RGBA PNG: a sunburst of twelve warm rays fading out towards a transparent rim.
std::vector<uint8_t> sunburst_png();
// A 192 x 192 RGB JPEG: a checker board bent by a ripple, cyan on deep blue.
std::vector<uint8_t> checker_jpeg();
// A 160 x 160 RGB JPEG-2000 file (JP2): concentric rings from green to magenta.
std::vector<uint8_t> rings_jp2();

}  // namespace artwork
