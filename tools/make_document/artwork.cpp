/*
 * Draws seven small pictures from formulas and returns each as an encoded file. Every function
 * walks its picture row by row, appends the interleaved channels of each pixel and passes the
 * result to an encoder in testimg. Colours are worked out as fractions from 0 to 1 and turned into
 * bytes at the end, except in the checker board, which uses byte values directly. Nothing is
 * random or kept between calls, so the samples depend only on the constants here. The order of the
 * loops matters, because the encoders expect the top row first.
 */
#include "tools/make_document/artwork.hpp"

#include <algorithm>
#include <cmath>

#include "tools/image_encoders/encoders.hpp"

namespace artwork {

namespace {

constexpr double PI = 3.14159265358979323846;

// Clamps and rounds to nearest: 0.5 gives 128, and anything from 1.0 up gives 255.
uint8_t byte(double value) { return uint8_t(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5); }

// Distance from the centre of a size x size picture, 0 at the centre and 1 at the edge's
// midpoint, and the angle around the centre.
void polar(int x, int y, int size, double* radius, double* angle) {
  // Pixels are measured at their centres, so at size 256 the last column lies at 127.5 / 128. The
  // radius is not limited to 1: it nears 1.41 in the corners.
  const double half = size / 2.0;
  const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
  *radius = std::sqrt(dx * dx + dy * dy);
  *angle = std::atan2(dy, dx);
}

}  // namespace

std::vector<uint8_t> sunburst_png() {
  constexpr int SIZE = 256;
  testimg::PngSpec picture;
  picture.width = picture.height = SIZE;
  picture.colour_type = 6;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      double radius, angle;
      polar(x, y, SIZE, &radius, &angle);
      // Twelve peaks in a full turn. The whole number also hides the seam where atan2 jumps from
      // pi to -pi.
      const double ray = 0.5 + 0.5 * std::cos(angle * 12.0);
      const double glow = std::max(0.0, 1.0 - radius);
      // Opaque up to radius 0.75, then falling to 0 at radius 1; radius 0.9 gives 0.4.
      const double alpha = std::clamp((1.0 - radius) * 4.0, 0.0, 1.0);
      // Between rays the alpha keeps a floor of 0.35 before the rim's fade is applied, so the gaps
      // stay faintly visible.
      picture.samples.insert(picture.samples.end(),
                          {byte(0.6 + 0.4 * glow), byte(0.25 + 0.6 * ray * glow),
                           byte(0.1 * ray), byte(alpha * (0.35 + 0.65 * std::max(ray, glow)))});
    }
  return testimg::encode_png(picture);
}

std::vector<uint8_t> checker_jpeg() {
  constexpr int SIZE = 192, CELL = 24;
  std::vector<uint8_t> samples;
  samples.reserve(size_t(SIZE) * SIZE * 3);
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      // Shifts each row sideways by up to 6 pixels, in a wave that repeats every 64 rows, three
      // times over the picture.
      const double bent_x = x + 6.0 * std::sin(y * 2.0 * PI / 64.0);
      // At the left edge bent_x can be negative: x = 0, y = 48 gives -6. Division truncates
      // towards zero, so that is still cell 0 and the colour does not flip.
      const bool lit = ((int(bent_x) / CELL) + (y / CELL)) % 2 == 0;
      // The type is spelled out because a bare braced list cannot be an operand of ?:.
      samples.insert(samples.end(), lit ? std::initializer_list<uint8_t>{40, 220, 230}
                                        : std::initializer_list<uint8_t>{10, 20, 90});
    }
  return testimg::encode_jpeg(SIZE, SIZE, 3, samples, 90, false);
}

std::vector<uint8_t> rings_jp2() {
  constexpr int SIZE = 160;
  testimg::J2kSpec picture;
  picture.width = picture.height = SIZE;
  picture.jp2 = true;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      double radius, angle;
      polar(x, y, SIZE, &radius, &angle);
      // One ring per 2/9 of the radius. It is 1 at the centre, which is magenta, and 0 at radius
      // 1, which is green.
      const double ring = 0.5 + 0.5 * std::cos(radius * 9.0 * PI);
      picture.samples.insert(picture.samples.end(), {int32_t(byte(ring)), int32_t(byte(1.0 - ring)),
                                               int32_t(byte(0.3 + 0.7 * ring))});
    }
  return testimg::encode_j2k(picture);
}

std::vector<uint8_t> tiles_png() {
  constexpr int SIZE = 128, TILE = 32, JOINT = 3;
  testimg::PngSpec picture;
  picture.width = picture.height = SIZE;
  picture.colour_type = 2;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const int tx = x % TILE, ty = y % TILE;
      // The joint takes the first three columns and rows of each tile only, so repeated copies of
      // the picture meet with a single joint between them.
      const bool joint = tx < JOINT || ty < JOINT;
      const bool lime = ((x / TILE) + (y / TILE)) % 2 == 0;
      // A soft bulge towards each tile's centre, and a speck near its corner.
      const double cx = (tx - TILE / 2.0) / (TILE / 2.0), cy = (ty - TILE / 2.0) / (TILE / 2.0);
      // 1 at the tile's centre, falling to about 0.56 in the far corner, where cx and cy are both
      // 0.9375.
      const double bulge = 1.0 - 0.25 * (cx * cx + cy * cy);
      const bool speck = tx >= 6 && tx < 10 && ty >= 6 && ty < 10;
      double r, g, b;
      // The joint is tested first, but the speck starts at 6 and the joint ends at 2, so they
      // never overlap.
      if (joint) {
        r = 0.05, g = 0.2, b = 0.08;
      } else if (speck) {
        r = 0.85, g = 0.95, b = 0.6;
      } else if (lime) {
        r = 0.45 * bulge, g = 0.95 * bulge, b = 0.1 * bulge;
      } else {
        r = 0.1 * bulge, g = 0.7 * bulge, b = 0.45 * bulge;
      }
      picture.samples.insert(picture.samples.end(), {byte(r), byte(g), byte(b)});
    }
  return testimg::encode_png(picture);
}

std::vector<uint8_t> glow_png() {
  constexpr int SIZE = 64;
  testimg::PngSpec picture;
  picture.width = picture.height = SIZE;
  picture.colour_type = 6;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const double dx = (x + 0.5 - SIZE / 2.0) / (SIZE / 2.0), dy = (y + 0.5 - SIZE / 2.0) / (SIZE / 2.0);
      // Beyond radius 1 the fall-off would turn negative, so the corners are held at 0.
      const double fall = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      // The colour stays white even at zero alpha, so filtering between pixels does not darken the
      // rim.
      picture.samples.insert(picture.samples.end(), {byte(1.0), byte(1.0), byte(1.0), byte(fall)});
    }
  return testimg::encode_png(picture);
}

std::vector<uint8_t> relief_png() {
  constexpr int SIZE = 64, TILE = 16;
  testimg::PngSpec picture;
  picture.width = picture.height = SIZE;
  picture.colour_type = 6;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const double cx = std::abs(x % TILE + 0.5 - TILE / 2.0) / (TILE / 2.0);
      const double cy = std::abs(y % TILE + 0.5 - TILE / 2.0) / (TILE / 2.0);
      // Taking the larger distance gives square contours, hence a pyramid. It runs from 0.0625 at
      // a tile's edge to 0.9375 beside its centre, which makes alpha bytes of 40 to 241.
      const double height = 1.0 - std::max(cx, cy);
      const bool orange = ((x / TILE) + (y / TILE)) % 2 == 0;
      picture.samples.insert(picture.samples.end(),
                             {byte(0.95), byte(orange ? 0.45 : 0.12), byte(0.1), byte(0.1 + 0.9 * height)});
    }
  return testimg::encode_png(picture);
}

std::vector<uint8_t> stripes_png() {
  constexpr int SIZE = 64, STRIPE = 8;
  testimg::PngSpec picture;
  picture.width = picture.height = SIZE;
  picture.colour_type = 2;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      // The pattern repeats every 16 pixels, and 64 is a multiple of that, so copies join without
      // a break.
      const bool white = ((x + y) / STRIPE) % 2 == 0;
      picture.samples.insert(picture.samples.end(),
                             {byte(white ? 1.0 : 0.05), byte(white ? 1.0 : 0.15), byte(white ? 1.0 : 0.7)});
    }
  return testimg::encode_png(picture);
}

}  // namespace artwork
