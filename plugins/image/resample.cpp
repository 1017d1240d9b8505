#include "plugins/image/resample.hpp"

#include <cstdlib>
#include <vector>

uint32_t pow2(uint32_t n) {
  uint32_t b = 1;
  while (b < n && b < 0x80000000u) b *= 2;
  const uint32_t lower = b / 2;
  if (int32_t(n - lower) < int32_t(b - n) / 2) return lower;
  return b;
}

namespace {

// The 16.16 step from one destination pixel to the next along a side. A destination side of
// 1 has no step to divide by: it stays on the first source pixel.
int32_t step_for(int32_t source_side, int32_t destination_side) {
  if (destination_side <= 1) return 0;
  return ((source_side << 16) - 0x10000) / (destination_side - 1);
}

// One source row interpolated across: for each destination column and channel the blend of
// the two source pixels the column falls between.
template <int Channels>
void blend_across(const uint8_t* row, const std::vector<int32_t>& left,
                  const std::vector<int32_t>& right, const std::vector<int32_t>& weight,
                  int32_t* out) {
  for (size_t x = 0; x < left.size(); ++x) {
    const uint8_t* p0 = row + left[x];
    const uint8_t* p1 = row + right[x];
    const int32_t wx = weight[x];
    for (int c = 0; c < Channels; ++c) *out++ = (p0[c] * (0xFFFF - wx) + p1[c] * wx) >> 16;
  }
}

// Bilinear in two passes: source rows are blended across once each and kept while
// destination rows between them are blended down.
template <int Channels>
void resample_channels(const uint8_t* source, int32_t sw, int32_t sh, uint8_t* destination,
                       int32_t dw, int32_t dh) {
  const int32_t step_x = step_for(sw, dw);
  const int32_t step_y = step_for(sh, dh);
  const size_t pitch = size_t(sw) * Channels;
  // Per destination column: the byte offsets of its two source pixels and the weight of the
  // second.
  const size_t columns = size_t(dw);
  std::vector<int32_t> left(columns), right(columns), weight(columns);
  int32_t fx = 0;
  for (int32_t x = 0; x < dw; ++x, fx += step_x) {
    const int32_t sx = fx >> 16;
    const int32_t sx1 = sx + 1 < sw ? sx + 1 : sw - 1;
    left[size_t(x)] = sx * Channels;
    right[size_t(x)] = sx1 * Channels;
    weight[size_t(x)] = fx & 0xFFFF;
  }
  const size_t count = size_t(dw) * Channels;
  std::vector<int32_t> upper(count), lower(count);
  int32_t upper_row = -1, lower_row = -1;
  uint8_t* out = destination;
  int32_t fy = 0;
  for (int32_t y = 0; y < dh; ++y, fy += step_y) {
    const int32_t sy = fy >> 16;
    const int32_t wy = fy & 0xFFFF;
    const int32_t sy1 = sy + 1 < sh ? sy + 1 : sh - 1;
    if (sy != upper_row) {
      if (sy == lower_row) {
        upper.swap(lower);
        lower_row = -1;
      } else {
        blend_across<Channels>(source + size_t(sy) * pitch, left, right, weight, upper.data());
      }
      upper_row = sy;
    }
    if (sy1 != lower_row) {
      blend_across<Channels>(source + size_t(sy1) * pitch, left, right, weight, lower.data());
      lower_row = sy1;
    }
    const int32_t* a = upper.data();
    const int32_t* b = lower.data();
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t((a[i] * (0xFFFF - wy) + b[i] * wy) >> 16);
    out += count;
  }
}

bool side_ok(int32_t side) { return side >= 1 && uint32_t(side) <= IMAGE_MAX_SIDE; }

}  // namespace

void resample(int32_t bits_per_pixel, const uint8_t* source, int32_t sw, int32_t sh,
              uint8_t* destination, int32_t dw, int32_t dh) {
  if (!source || !destination || !side_ok(sw) || !side_ok(sh) || !side_ok(dw) || !side_ok(dh)) {
    return;
  }
  switch (bits_per_pixel) {
    case 8:
      resample_channels<1>(source, sw, sh, destination, dw, dh);
      break;
    case 24:
      resample_channels<3>(source, sw, sh, destination, dw, dh);
      break;
    case 32:
      resample_channels<4>(source, sw, sh, destination, dw, dh);
      break;
    default:
      break;
  }
}

bool scale_to_pow2(ImageBufferC* image) {
  const uint32_t tw = pow2(uint32_t(image->width));
  const uint32_t th = pow2(uint32_t(image->height));
  if (tw == uint32_t(image->width) && th == uint32_t(image->height)) return true;
  const uint64_t bytes = uint64_t(tw) * th * uint64_t(image->bytes_per_pixel);
  if (tw > IMAGE_MAX_SIDE || th > IMAGE_MAX_SIDE || bytes > IMAGE_MAX_TEXTURE_BYTES) return false;
  auto* scaled = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!scaled) return false;
  resample(image->bytes_per_pixel * 8, image->pixels, image->width, image->height, scaled,
           int32_t(tw), int32_t(th));
  std::free(image->pixels);
  image->pixels = scaled;
  image->width = int32_t(tw);
  image->height = int32_t(th);
  return true;
}
