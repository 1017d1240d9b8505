/*
 * Turns a JPEG or JPEG-2000 file held in memory into one interleaved 8-bit pixel buffer. The
 * leading bytes choose the path: a JPEG goes whole to decode_jpeg, while the other two formats
 * pass through decode_j2k as separate component planes. Those planes are then converted to sRGB,
 * checked for equal size and woven together with the row order reversed. Precision and sign travel
 * with each plane, so scaling to 8 bits can happen either during the colour conversion or at the
 * final interleave.
 */
#include "plugins/image/jpg_decode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

ImageFormatC detect_image_format(const uint8_t* data, size_t size) {
  if (!data) return ImageFormatC::UNKNOWN;
  if (size >= 16 && std::memcmp(data + 4, "jP  ", 4) == 0) return ImageFormatC::JP2;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0x4F) return ImageFormatC::J2K;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ImageFormatC::JPEG;
  return ImageFormatC::UNKNOWN;
}

namespace {

uint8_t clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// A sample of `plane` as an 8-bit unsigned value: signed samples are moved up by half their
// range, then the range 0 .. 2^precision - 1 is scaled to 0 .. 255.
uint8_t to_8_bits(const ImagePlaneC& plane, int32_t sample) {
  // The 64-bit arithmetic leaves room for the shift and for the later multiplication by 255.
  const int64_t max = (int64_t(1) << plane.precision) - 1;
  int64_t v = sample;
  if (plane.is_signed) v += int64_t(1) << (plane.precision - 1);
  v = std::clamp<int64_t>(v, 0, max);
  if (plane.precision == 8) return uint8_t(v);
  // Adding half of max rounds to nearest. A signed 12-bit sample of 0 becomes 2048, and (2048 *
  // 255 + 2047) / 4095 gives 128.
  return uint8_t((v * 255 + max / 2) / max);
}

// `plane` replicated onto a width × height grid, in 8 bits.
std::vector<uint8_t> upsample_8(const ImagePlaneC& plane, int32_t width, int32_t height) {
  std::vector<uint8_t> out(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    // Nearest source row, rounded down: with 240 rows spread over 480, y = 479 gives 239. As y
    // stays below height, the result stays below plane.height.
    const size_t sy = size_t(int64_t(y) * plane.height / height);
    for (int32_t x = 0; x < width; ++x) {
      const size_t sx = size_t(int64_t(x) * plane.width / width);
      out[size_t(y) * size_t(width) + size_t(x)] =
          to_8_bits(plane, plane.samples[sy * size_t(plane.width) + sx]);
    }
  }
  return out;
}

}  // namespace

bool to_srgb8_if_needed(ComponentImageC* image) {
  // The planes are not touched here, so an sRGB image may still have other precisions or unequal
  // plane sizes; decode_jpg_file deals with both.
  if (image->colour_space == ColourSpaceC::SRGB) return true;
  const bool grey =
      image->colour_space == ColourSpaceC::SGRAY || image->colour_space == ColourSpaceC::ICC_GRAY;
  const size_t channels = grey ? 1 : 3;
  if (image->planes.size() < channels) return false;
  int32_t width = 0, height = 0;
  for (size_t c = 0; c < channels; ++c) {
    width = std::max(width, image->planes[c].width);
    height = std::max(height, image->planes[c].height);
  }
  const int32_t alpha = image->alpha_plane;
  // An alpha index that falls among the colour planes or past the last plane counts as no alpha.
  const bool has_alpha = alpha >= int32_t(channels) && size_t(alpha) < image->planes.size();
  if (has_alpha) {
    width = std::max(width, image->planes[size_t(alpha)].width);
    height = std::max(height, image->planes[size_t(alpha)].height);
  }
  std::vector<uint8_t> in[3];
  for (size_t c = 0; c < channels; ++c) in[c] = upsample_8(image->planes[c], width, height);

  const size_t count = size_t(width) * size_t(height);
  std::vector<ImagePlaneC> rgb(has_alpha ? 4 : 3);
  // The new planes keep the defaults of 8 bits and unsigned, so a later to_8_bits returns their
  // samples unchanged.
  for (ImagePlaneC& plane : rgb) {
    plane.width = width;
    plane.height = height;
    plane.samples.resize(count);
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t r, g, b;
    if (grey) {
      r = g = b = in[0][i];
    } else if (image->colour_space == ColourSpaceC::SYCC) {
      // Chroma is centred on 128 after scaling, for signed planes too. With y = 100, cb = 128 and
      // cr = 228, this gives r = 240, g = 29 and b = 100.
      const double y = in[0][i], cb = in[1][i] - 128.0, cr = in[2][i] - 128.0;
      r = clamp8(y + 1.402 * cr);
      g = clamp8(y - 0.344136 * cb - 0.714136 * cr);
      b = clamp8(y + 1.772 * cb);
    } else {
      // ICC-tagged colour: there is no colour management here, the channels stay as they are.
      r = in[0][i];
      g = in[1][i];
      b = in[2][i];
    }
    rgb[0].samples[i] = r;
    rgb[1].samples[i] = g;
    rgb[2].samples[i] = b;
  }
  if (has_alpha) {
    const std::vector<uint8_t> a = upsample_8(image->planes[size_t(alpha)], width, height);
    rgb[3].samples.assign(a.begin(), a.end());
  }
  // Replaced only now, because the alpha plane above is still read from the old planes.
  image->planes = std::move(rgb);
  image->alpha_plane = has_alpha ? 3 : -1;
  image->colour_space = ColourSpaceC::SRGB;
  return true;
}

bool decode_jpg_file(const uint8_t* data, size_t size, ImageBufferC* out, uint64_t max_pixels) {
  *out = ImageBufferC{};
  const ImageFormatC format = detect_image_format(data, size);
  if (format == ImageFormatC::JPEG) return decode_jpeg(data, size, out, max_pixels);
  ComponentImageC image;
  if (format == ImageFormatC::UNKNOWN || !decode_j2k(data, size, format, &image, max_pixels) ||
      !to_srgb8_if_needed(&image)) {
    return false;
  }

  const size_t n = image.planes.size();
  // Converted images have 3 or 4 planes by now; this matters for those that arrived as sRGB.
  if (n != 1 && n != 3 && n != 4) return false;
  const int32_t width = image.planes[0].width;
  const int32_t height = image.planes[0].height;
  for (const ImagePlaneC& plane : image.planes) {
    if (plane.width != width || plane.height != height) return false;
  }
  size_t bytes = 0;
  if (!image_size_ok(uint64_t(width), uint64_t(height), n, max_pixels, &bytes)) return false;
  auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
  if (!pixels) return false;
  // Plane by plane, each row of samples into every n-th byte of its pixel row.
  const size_t w = size_t(width);
  for (size_t c = 0; c < n; ++c) {
    const ImagePlaneC& plane = image.planes[c];
    for (int32_t r = 0; r < height; ++r) {
      // Output row 0 takes the last source row: with height 4, r = 0 reads row 3.
      const int32_t* in = plane.samples.data() + size_t(height - 1 - r) * w;
      // Starts at this component's byte in the first pixel: with n = 3 and c = 1, the loop writes
      // bytes 1, 4, 7 and so on.
      uint8_t* row = pixels + size_t(r) * w * n + c;
      for (size_t x = 0; x < w; ++x) row[x * n] = to_8_bits(plane, in[x]);
    }
  }
  out->pixels = pixels;
  out->width = width;
  out->height = height;
  out->bytes_per_pixel = int32_t(n);
  return true;
}
