#include <gtest/gtest.h>

#include <vector>

#include "plugins/image/png_decode.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

using testimg::PngSpec;

int channels_of(int colour_type) {
  return colour_type == 0 || colour_type == 3 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
}

// A width x height image of `colour_type` whose samples use the whole range of the depth.
PngSpec make_spec(int colour_type, int bit_depth, bool interlaced, int width = 7, int height = 5) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colour_type = colour_type;
  spec.bit_depth = bit_depth;
  spec.interlaced = interlaced;
  const int channels = channels_of(colour_type);
  const uint32_t max = colour_type == 3 ? 3 : (1u << bit_depth) - 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        spec.samples.push_back(uint16_t((x * 5 + y * 3 + c * 7) % (max + 1)));
      }
    }
  }
  if (colour_type == 3) spec.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
  return spec;
}

// What libpng gives for a sample of `depth` bits: low depths are scaled up, 16 bits cut to
// their high byte.
uint8_t to_8(uint16_t v, int depth) {
  if (depth == 16) return uint8_t(v >> 8);
  return uint8_t(v * 255 / ((1u << depth) - 1));
}

// The RGB(A) bytes the importer should hold for pixel (x, y) of the PNG.
std::vector<uint8_t> expected_pixel(const PngSpec& spec, int x, int y) {
  const int channels = channels_of(spec.colour_type);
  const uint16_t* s = &spec.samples[size_t((y * spec.width + x) * channels)];
  switch (spec.colour_type) {
    case 0: return {to_8(s[0], spec.bit_depth), to_8(s[0], spec.bit_depth), to_8(s[0], spec.bit_depth)};
    case 4: return {to_8(s[0], spec.bit_depth), to_8(s[0], spec.bit_depth), to_8(s[0], spec.bit_depth),
                    to_8(s[1], spec.bit_depth)};
    case 3: {
      std::vector<uint8_t> p(spec.palette.begin() + s[0] * 3, spec.palette.begin() + s[0] * 3 + 3);
      if (!spec.palette_alpha.empty()) p.push_back(spec.palette_alpha[s[0]]);
      return p;
    }
    default: {
      std::vector<uint8_t> p;
      for (int c = 0; c < channels; ++c) p.push_back(to_8(s[c], spec.bit_depth));
      return p;
    }
  }
}

bool decode(const std::vector<uint8_t>& file, ImageBufferC* out, int32_t* type,
            uint64_t max_pixels = IMAGE_MAX_PIXELS) {
  // The importer keeps the file without its signature.
  return decode_png(file.data() + 8, file.size() - 8, out, type, max_pixels);
}

void expect_pixels(const PngSpec& spec, const ImageBufferC& image) {
  const int bpp = image.bytes_per_pixel;
  for (int y = 0; y < spec.height; ++y) {
    // The first buffer row is the last PNG row.
    const uint8_t* row = image.pixels + size_t((spec.height - 1 - y) * spec.width * bpp);
    for (int x = 0; x < spec.width; ++x) {
      const std::vector<uint8_t> got(row + x * bpp, row + (x + 1) * bpp);
      ASSERT_EQ(got, expected_pixel(spec, x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST(PngDecode, EveryColourTypeAndDepthBecomesEightBitRgbOrRgba) {
  const struct {
    int type, depth, bpp;
  } cases[] = {{0, 1, 3},  {0, 2, 3},  {0, 4, 3}, {0, 8, 3}, {0, 16, 3}, {2, 8, 3},
               {2, 16, 3}, {3, 2, 3},  {3, 8, 3}, {4, 8, 4}, {4, 16, 4}, {6, 8, 4},
               {6, 16, 4}};
  for (const auto& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << ", depth " << c.depth
                                      << (interlaced ? ", interlaced" : ""));
      const PngSpec spec = make_spec(c.type, c.depth, interlaced);
      const std::vector<uint8_t> file = testimg::encode_png(spec);
      ASSERT_FALSE(file.empty());
      ImageBufferC image;
      int32_t type = -1;
      ASSERT_TRUE(decode(file, &image, &type));
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(image.width, spec.width);
      EXPECT_EQ(image.height, spec.height);
      EXPECT_EQ(image.bytes_per_pixel, c.bpp);
      expect_pixels(spec, image);
      free_image_buffer(&image);
    }
  }
}

TEST(PngDecode, PaletteWithTransparencyBecomesRgba) {
  PngSpec spec = make_spec(3, 8, false, 4, 4);
  spec.palette_alpha = {0, 128, 255, 7};
  ImageBufferC image;
  int32_t type = -1;
  ASSERT_TRUE(decode(testimg::encode_png(spec), &image, &type));
  EXPECT_EQ(image.bytes_per_pixel, 4);
  expect_pixels(spec, image);
  free_image_buffer(&image);
}

TEST(PngDecode, RejectedDataFailsWithNothingKept) {
  const std::vector<uint8_t> good = testimg::encode_png(make_spec(2, 8, false, 16, 16));
  std::vector<uint8_t> flipped = good;
  flipped[40] ^= 0xFF;  // inside the image data: a CRC error
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(good.begin(), good.end() - 2),   // cut inside IEND
      std::vector<uint8_t>(good.begin(), good.begin() + 60),  // cut inside IDAT
      flipped,
      std::vector<uint8_t>(40, 0x11),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    ImageBufferC image;
    image.width = 99;
    int32_t type = -1;
    EXPECT_FALSE(decode(bad[i], &image, &type)) << "case " << i;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
  }
  ImageBufferC image;
  EXPECT_FALSE(decode_png(nullptr, 0, &image, nullptr));
}

TEST(PngDecode, SizesPastTheLimitsFailBeforeDecoding) {
  ImageBufferC image;
  int32_t type;
  // A side beyond the limit (its rows are tiny, so the file is small).
  EXPECT_FALSE(decode(testimg::encode_png(make_spec(0, 1, false, IMAGE_MAX_SIDE + 1, 1)), &image,
                      &type));
  // Within the sides but over the pixel budget the caller gives.
  EXPECT_FALSE(decode(testimg::encode_png(make_spec(2, 8, false, 40, 40)), &image, &type, 1000));
  EXPECT_TRUE(decode(testimg::encode_png(make_spec(2, 8, false, 40, 20)), &image, &type, 1000));
  free_image_buffer(&image);
}

}  // namespace
