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
// A 128 x 128 RGB PNG: four by four tiles, lime and sea green in turn, each with a bright
// speck in its corner, between dark green joints. Every pixel's green is its strongest
// channel; the 3D scene's torus wears it.
std::vector<uint8_t> tiles_png();
// A 64 x 64 RGBA PNG: a white glow, its alpha falling from the centre to nothing at the rim.
std::vector<uint8_t> glow_png();
// A 64 x 64 RGBA PNG: red and orange tiles whose alpha (the height of a relief) rises as a
// pyramid towards each tile's centre.
std::vector<uint8_t> relief_png();
// A 64 x 64 RGB PNG: diagonal stripes of deep blue and white.
std::vector<uint8_t> stripes_png();

}  // namespace artwork
