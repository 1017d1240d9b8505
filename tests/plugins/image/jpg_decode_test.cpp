#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plugins/image/jpg_decode.hpp"
#include "tools/image_encoders/encoders.hpp"

namespace {

// Smooth content, which JPEG keeps closely: channel c of pixel (x, y).
uint8_t smooth(int x, int y, int c) { return uint8_t(c == 0 ? x * 8 : c == 1 ? y * 12 : 60 + c * 30); }

std::vector<uint8_t> smooth_samples(int w, int h, int components) {
  std::vector<uint8_t> s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) s.push_back(smooth(x, y, c));
  return s;
}

// Compares the decoded pixels (bottom row first) with `expected(x, y, c)` (top row first).
template <class Expected>
void expect_pixels(const ImageBufferC& image, int w, int h, int tolerance, Expected expected) {
  ASSERT_NE(image.pixels, nullptr);
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.pixels + size_t((h - 1 - y) * w * image.bytes_per_pixel);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < image.bytes_per_pixel; ++c) {
        worst = std::max(worst, std::abs(int(row[x * image.bytes_per_pixel + c]) - expected(x, y, c)));
      }
    }
  }
  EXPECT_LE(worst, tolerance);
}

TEST(ImageFormat, IsToldByContent) {
  const std::vector<uint8_t> jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0, 0, 0, 0};
  const struct {
    std::vector<uint8_t> bytes;
    ImageFormatC format;
  } cases[] = {
      {jp2, ImageFormatC::JP2},
      {std::vector<uint8_t>(jp2.begin(), jp2.end() - 1), ImageFormatC::UNKNOWN},  // under 16
      {{0xFF, 0x4F, 0xFF, 0x51}, ImageFormatC::J2K},
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormatC::JPEG},
      {{0x89, 'P', 'N', 'G'}, ImageFormatC::UNKNOWN},
      {{0xFF}, ImageFormatC::UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_image_format(c.bytes.data(), c.bytes.size()), c.format);
}

TEST(JpegDecode, BaselineAndProgressiveColourDecodeCloseToTheSource) {
  const int w = 24, h = 16;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::vector<uint8_t> file =
        testimg::encode_jpeg(w, h, 3, smooth_samples(w, h, 3), 95, progressive);
    ImageBufferC image;
    ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
    EXPECT_EQ(image.bytes_per_pixel, 3);
    expect_pixels(image, w, h, 10, smooth);
    free_image_buffer(&image);
  }
}

TEST(JpegDecode, GreyBecomesRgb) {
  const int w = 16, h = 8;
  const std::vector<uint8_t> file = testimg::encode_jpeg(w, h, 1, smooth_samples(w, h, 1), 95, false);
  ImageBufferC image;
  ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
  EXPECT_EQ(image.bytes_per_pixel, 3);
  expect_pixels(image, w, h, 6, [](int x, int y, int) { return smooth(x, y, 0); });
  free_image_buffer(&image);
}

TEST(JpegDecode, CmykShowsItsFirstChannelAsGrey) {
  const int w = 8, h = 8;
  std::vector<uint8_t> samples;
  for (int i = 0; i < w * h; ++i) samples.insert(samples.end(), {200, 10, 90, 30});
  const std::vector<uint8_t> file = testimg::encode_jpeg(w, h, 4, samples, 100, false);
  ImageBufferC image;
  ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
  EXPECT_EQ(image.bytes_per_pixel, 3);
  expect_pixels(image, w, h, 2, [](int, int, int) { return 200; });
  free_image_buffer(&image);
}

TEST(JpegDecode, CutDataStillDecodesButBrokenHeadersFail) {
  const int w = 64, h = 64;
  const std::vector<uint8_t> file = testimg::encode_jpeg(w, h, 3, smooth_samples(w, h, 3), 90, false);
  // Missing scan data is filled in by libjpeg with a warning; the image loads.
  ImageBufferC image;
  ASSERT_TRUE(decode_jpg_file(file.data(), file.size() * 3 / 4, &image));
  EXPECT_EQ(image.width, w);
  free_image_buffer(&image);
  // Cut inside the headers, or a frame header made nonsense: an error, and the process lives on.
  std::vector<uint8_t> bad_frame = file;
  for (size_t i = 0; i + 9 < bad_frame.size(); ++i) {
    if (bad_frame[i] == 0xFF && bad_frame[i + 1] == 0xC0) {
      bad_frame[i + 9] = 0;  // no components
      break;
    }
  }
  for (const auto& bytes : {std::vector<uint8_t>(file.begin(), file.begin() + 30), bad_frame}) {
    EXPECT_FALSE(decode_jpg_file(bytes.data(), bytes.size(), &image));
    EXPECT_EQ(image.pixels, nullptr);
  }
}

TEST(JpegDecode, SizesPastTheLimitFailBeforeDecoding) {
  const int w = 64, h = 32;
  const std::vector<uint8_t> file = testimg::encode_jpeg(w, h, 3, smooth_samples(w, h, 3), 90, false);
  ImageBufferC image;
  EXPECT_FALSE(decode_jpg_file(file.data(), file.size(), &image, 1000));
  EXPECT_TRUE(decode_jpg_file(file.data(), file.size(), &image, 64 * 32));
  free_image_buffer(&image);
}

std::vector<int32_t> pattern_samples(int w, int h, int components, int precision) {
  std::vector<int32_t> s;
  const int32_t mask = (1 << precision) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        s.push_back(int32_t(testimg::pattern(x, y, c)) * (mask / 255) & mask);
  return s;
}

TEST(J2kDecode, LosslessStreamsAndFilesGiveTheSourceBack) {
  const struct {
    const char* name;
    bool jp2, grey, alpha;
    int components, bpp;
  } cases[] = {
      {"code stream grey", false, false, false, 1, 3},
      {"code stream grey + alpha (alpha dropped)", false, false, false, 2, 3},
      {"code stream RGB", false, false, false, 3, 3},
      {"code stream RGBA", false, false, false, 4, 4},
      {"JP2 grey", true, true, false, 1, 3},
      {"JP2 RGB", true, false, false, 3, 3},
      {"JP2 RGBA", true, false, true, 4, 4},
  };
  const int w = 9, h = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testimg::J2kSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = c.components;
    spec.jp2 = c.jp2;
    if (c.grey) spec.colour = testimg::J2kColour::GREY;
    spec.alpha_last = c.alpha;
    spec.samples = pattern_samples(w, h, c.components, 8);
    const std::vector<uint8_t> file = testimg::encode_j2k(spec);
    ASSERT_FALSE(file.empty());
    ImageBufferC image;
    ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
    EXPECT_EQ(image.bytes_per_pixel, c.bpp);
    const bool grey_in = c.components < 3;
    expect_pixels(image, w, h, 0, [&](int x, int y, int ch) {
      return int(testimg::pattern(x, y, grey_in ? 0 : ch));
    });
    free_image_buffer(&image);
  }
}

TEST(J2kDecode, Jp2ColourSpacesFollowTheirTag) {
  const int w = 4, h = 2;
  auto make = [&](testimg::J2kColour colour, int components, auto sample) {
    testimg::J2kSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = components;
    spec.jp2 = true;
    spec.colour = colour;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < components; ++c) spec.samples.push_back(sample(x, y, c));
    return testimg::encode_j2k(spec);
  };
  ImageBufferC image;
  // sYCC: Y 100, Cb centred, Cr 100 above centre.
  const std::vector<uint8_t> sycc = make(testimg::J2kColour::SYCC, 3, [](int, int, int c) {
    return c == 0 ? 100 : c == 1 ? 128 : 228;
  });
  ASSERT_TRUE(decode_jpg_file(sycc.data(), sycc.size(), &image));
  expect_pixels(image, w, h, 0, [](int, int, int c) { return c == 0 ? 240 : c == 1 ? 29 : 100; });
  free_image_buffer(&image);
  // An ICC-tagged file: no colour management, the channels stay as they are.
  const std::vector<uint8_t> icc = make(testimg::J2kColour::ICC, 3, [](int x, int y, int c) {
    return int(testimg::pattern(x, y, c));
  });
  ASSERT_TRUE(decode_jpg_file(icc.data(), icc.size(), &image));
  expect_pixels(image, w, h, 0, [](int x, int y, int c) { return int(testimg::pattern(x, y, c)); });
  free_image_buffer(&image);
  // CMYK cannot be shown.
  const std::vector<uint8_t> cmyk = make(testimg::J2kColour::CMYK, 4, [](int, int, int) { return 9; });
  ASSERT_FALSE(cmyk.empty());
  EXPECT_FALSE(decode_jpg_file(cmyk.data(), cmyk.size(), &image));
}

TEST(J2kDecode, DeepSamplesAreScaledToEightBits) {
  for (int precision : {12, 16}) {
    testimg::J2kSpec spec;
    spec.width = 5;
    spec.height = 4;
    spec.components = 3;
    spec.precision = precision;
    spec.jp2 = true;
    spec.samples = pattern_samples(5, 4, 3, precision);
    const std::vector<uint8_t> file = testimg::encode_j2k(spec);
    ImageBufferC image;
    ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image)) << precision;
    EXPECT_EQ(image.bytes_per_pixel, 3);
    expect_pixels(image, 5, 4, 1, [](int x, int y, int c) { return int(testimg::pattern(x, y, c)); });
    free_image_buffer(&image);
  }
}

TEST(J2kDecode, SubsampledColourComponentsFail) {
  testimg::J2kSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.components = 3;
  spec.chroma_dx = 2;
  spec.samples = pattern_samples(8, 8, 3, 8);
  const std::vector<uint8_t> file = testimg::encode_j2k(spec);
  ASSERT_FALSE(file.empty());
  ImageBufferC image;
  EXPECT_FALSE(decode_jpg_file(file.data(), file.size(), &image));
  EXPECT_EQ(image.pixels, nullptr);
}

TEST(J2kDecode, CutOrGarbledDataNeverCrashes) {
  testimg::J2kSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.jp2 = true;
  spec.samples = pattern_samples(16, 16, 3, 8);
  const std::vector<uint8_t> file = testimg::encode_j2k(spec);
  for (size_t keep : {size_t(20), size_t(60), file.size() / 2, file.size() - 1}) {
    ImageBufferC image;
    decode_jpg_file(file.data(), keep, &image);  // may decode partially; must not crash
    free_image_buffer(&image);
  }
  ImageBufferC image;
  const uint8_t soc_only[] = {0xFF, 0x4F, 0xFF, 0x51, 0x00};
  EXPECT_FALSE(decode_jpg_file(soc_only, sizeof soc_only, &image));
}

TEST(ColourConversion, SyccAndGreyBecomeSrgb) {
  ComponentImageC image;
  image.colour_space = ColourSpaceC::SYCC;
  // Full-resolution Y, chroma at half resolution in x.
  image.planes.resize(3);
  image.planes[0] = {4, 1, 1, 1, 8, false, {128, 128, 128, 128}};
  image.planes[1] = {2, 1, 2, 1, 8, false, {128, 228}};  // Cb
  image.planes[2] = {2, 1, 2, 1, 8, false, {228, 128}};  // Cr
  ASSERT_TRUE(to_srgb8_if_needed(&image));
  ASSERT_EQ(image.planes.size(), 3u);
  for (const auto& p : image.planes) EXPECT_EQ(p.width, 4);
  // Cr 100 above centre: R = 128 + 140.2, clamped; G = 128 - 71.4; B = 128.
  EXPECT_EQ(image.planes[0].samples[0], 255);
  EXPECT_EQ(image.planes[1].samples[1], 57);
  EXPECT_EQ(image.planes[2].samples[1], 128);
  // Cb 100 above centre: B = 128 + 177.2, clamped; G = 128 - 34.4.
  EXPECT_EQ(image.planes[0].samples[3], 128);
  EXPECT_EQ(image.planes[1].samples[3], 94);
  EXPECT_EQ(image.planes[2].samples[3], 255);

  ComponentImageC grey;
  grey.colour_space = ColourSpaceC::SGRAY;
  grey.planes.resize(2);  // grey and alpha: the alpha goes
  grey.planes[0] = {1, 1, 1, 1, 10, true, {-512 + 1023}};
  grey.planes[1] = {1, 1, 1, 1, 8, false, {9}};
  ASSERT_TRUE(to_srgb8_if_needed(&grey));
  ASSERT_EQ(grey.planes.size(), 3u);
  for (const auto& p : grey.planes) EXPECT_EQ(p.samples[0], 255);

  ComponentImageC empty;
  empty.colour_space = ColourSpaceC::SYCC;
  EXPECT_FALSE(to_srgb8_if_needed(&empty));
}

}  // namespace

namespace {

// Many components at the pixel limit would need several times the memory of an RGBA image.
TEST(J2kDecode, ComponentsCountAgainstTheSizeLimit) {
  const uint64_t limit = 8 * 8;
  for (const int components : {4, 5}) {
    SCOPED_TRACE(components);
    testimg::J2kSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.components = components;
    spec.samples.assign(size_t(8 * 8 * components), 77);
    const std::vector<uint8_t> stream = testimg::encode_j2k(spec);
    ComponentImageC out;
    EXPECT_EQ(decode_j2k(stream.data(), stream.size(), ImageFormatC::J2K, &out, limit),
              components == 4);
  }
}

}  // namespace
