/*
 * Checks power-of-two sizing and the interpolating resampler against pixel values worked out by
 * hand. pow2 picks the new length of one side, resample fills a buffer the caller has already
 * sized, and scale_to_pow2 brings a whole ImageBufferC to such sides. The resampler tests use
 * tightly packed rows, with the pixel size given in bits.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/image/resample.hpp"

namespace {

// The switch is not at the midpoint: between 64 and 128 it falls between 84 and 85, about a third
// of the way up.
TEST(Pow2, RoundsEachSideTowardTheNearerPowerLeaningUp) {
  const struct {
    uint32_t n, expected;
  } cases[] = {{1, 1},     {3, 4},     {5, 8},     {64, 64},   {80, 64},     {84, 64},
               {85, 128},  {100, 128}, {480, 512}, {600, 512}, {640, 512},   {700, 1024},
               {16384, 16384}};
  for (const auto& c : cases) EXPECT_EQ(pow2(c.n), c.expected) << "n = " << c.n;
}

TEST(Resample, InterpolatesWithWeightsThatSumTo65535) {
  // Grey 2 x 1 to 4 x 1: step 0x5555, every value loses a little to the 65535 weights.
  const uint8_t source[] = {0, 255};
  uint8_t out[4] = {};
  // For the second sample 255 * 0x5555 / 65536 is 84.99, cut to 84, and the other axis cuts that
  // once more to 83.
  resample(8, source, 2, 1, out, 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 83, 168, 253}));
}

TEST(Resample, UniformWhiteBecomes253InEveryChannel) {
  for (int bpp : {8, 24, 32}) {
    const int channels = bpp / 8;
    std::vector<uint8_t> source(size_t(3 * 5 * channels), 255);
    std::vector<uint8_t> out(size_t(4 * 8 * channels), 0);
    resample(bpp, source.data(), 3, 5, out.data(), 4, 8);
    // Each axis scales by 65535/65536 and rounds down, so 255 becomes 254 and then 253.
    for (uint8_t v : out) ASSERT_EQ(v, 253) << bpp << " bits";
  }
}

TEST(Resample, TwoByTwoRgbToFourByFourReachesTheLastPixel) {
  // Pixel (0, 0) = 100,150,200, the others 0 except (1, 1) = 40,80,120.
  const uint8_t source[12] = {100, 150, 200, 0, 0, 0, 0, 0, 0, 40, 80, 120};
  uint8_t out[4 * 4 * 3];
  resample(24, source, 2, 2, out, 4, 4);
  EXPECT_EQ(out[0], 98);  // 100 less the two losses of the weights
  EXPECT_EQ(out[1], 148);
  EXPECT_EQ(out[2], 198);
  // (3, 3): fx = fy = 0xFFFF, all but 1/65536 of the weight on source pixel (1, 1).
  const uint8_t* last = out + (3 * 4 + 3) * 3;
  EXPECT_EQ(last[0], 38);
  EXPECT_EQ(last[1], 78);
  EXPECT_EQ(last[2], 118);
}

TEST(Resample, DestinationSideOfOneSamplesTheFirstColumn) {
  // A 1 x 100 column: the width stays 1 (no step to divide by), the height becomes 128.
  std::vector<uint8_t> source(100);
  for (int y = 0; y < 100; ++y) source[size_t(y)] = uint8_t(y);
  // The filler 0xAB is 171, above the final 97, so a byte left unwritten would break the rising
  // order checked below.
  std::vector<uint8_t> out(128, 0xAB);
  resample(8, source.data(), 1, 100, out.data(), 1, 128);
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 97);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1], out[i]);
}

TEST(Resample, OtherPixelSizesLeaveTheDestinationAlone) {
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Sized for 2 x 4 pixels of two bytes, so a stray 16-bit write would land inside the array and
  // be seen.
  uint8_t out[16];
  std::memset(out, 0xAB, sizeof out);
  resample(16, source, 2, 2, out, 2, 4);
  for (uint8_t v : out) EXPECT_EQ(v, 0xAB);
}

// Here bpp counts bytes, unlike the bits resample takes. The pixels start at zero, and the caller
// ends the buffer with free_image_buffer.
ImageBufferC make_buffer(int w, int h, int bpp) {
  ImageBufferC image;
  image.width = w;
  image.height = h;
  image.bytes_per_pixel = bpp;
  image.pixels = static_cast<uint8_t*>(std::calloc(size_t(w * h * bpp), 1));
  return image;
}

TEST(ScaleToPow2, ScalesEachAxisSeparatelyAndKeepsPowersOfTwo) {
  ImageBufferC square = make_buffer(256, 256, 3);
  square.pixels[0] = 77;
  const uint8_t* before = square.pixels;
  ASSERT_TRUE(scale_to_pow2(&square));
  EXPECT_EQ(square.pixels, before);  // untouched, not resampled
  EXPECT_EQ(square.pixels[0], 77);
  free_image_buffer(&square);

  // 85 x 84 lies on both sides of the switch, and 640 x 480 shrinks one axis while it grows the
  // other.
  const struct {
    int w, h, tw, th;
  } cases[] = {{100, 50, 128, 64}, {85, 84, 128, 64}, {1, 100, 1, 128}, {640, 480, 512, 512}};
  for (const auto& c : cases) {
    ImageBufferC image = make_buffer(c.w, c.h, 4);
    ASSERT_TRUE(scale_to_pow2(&image));
    EXPECT_EQ(image.width, c.tw);
    EXPECT_EQ(image.height, c.th);
    free_image_buffer(&image);
  }
}

}  // namespace
