#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
      {"code stream grey + alpha", false, false, false, 2, 4},
      {"code stream RGB", false, false, false, 3, 3},
      {"code stream RGBA", false, false, false, 4, 4},
      {"JP2 grey", true, true, false, 1, 3},
      {"JP2 grey + alpha", true, true, true, 2, 4},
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
    // Grey goes into R, G and B, its alpha after them.
    const bool grey_in = c.components < 3;
    expect_pixels(image, w, h, 0, [&](int x, int y, int ch) {
      return int(testimg::pattern(x, y, !grey_in ? ch : ch == 3 ? 1 : 0));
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

// Each sample of a subsampled component covers dx × dy pixels of the image grid.
TEST(J2kDecode, SubsampledComponentsAreReplicatedOntoTheImageGrid) {
  const struct {
    const char* name;
    int width, height, chroma_dx, dx, dy;
  } cases[] = {
      {"chroma at half resolution", 8, 8, 2, 1, 1},
      {"chroma at half resolution, odd sides", 9, 5, 2, 1, 1},
      {"every component 17:7", 34, 14, 1, 17, 7},
      {"every component 3:2, chroma again 2:2", 13, 9, 2, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testimg::J2kSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.components = 3;
    spec.chroma_dx = c.chroma_dx;
    spec.dx = c.dx;
    spec.dy = c.dy;
    spec.samples = pattern_samples(c.width, c.height, 3, 8);
    const std::vector<uint8_t> file = testimg::encode_j2k(spec);
    ASSERT_FALSE(file.empty());
    ImageBufferC image;
    ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
    EXPECT_EQ(image.bytes_per_pixel, 3);
    expect_pixels(image, c.width, c.height, 0, [&](int x, int y, int ch) {
      const int d = ch == 0 ? 1 : c.chroma_dx;
      const int sx = d * c.dx, sy = d * c.dy;
      return int(testimg::pattern(x - x % sx, y - y % sy, ch));
    });
    free_image_buffer(&image);
  }
}

// The alpha of a JP2 file comes through whatever colour space its colours are in.
TEST(J2kDecode, AlphaStaysWhateverTheColourSpace) {
  const struct {
    const char* name;
    testimg::J2kColour colour;
    int components;
  } cases[] = {
      {"sRGB", testimg::J2kColour::SRGB, 4},
      {"sYCC", testimg::J2kColour::SYCC, 4},
      {"ICC", testimg::J2kColour::ICC, 4},
      {"grey", testimg::J2kColour::GREY, 2},
  };
  const int w = 6, h = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testimg::J2kSpec spec;
    spec.width = w;
    spec.height = h;
    spec.components = c.components;
    spec.jp2 = true;
    spec.colour = c.colour;
    spec.alpha_last = true;
    spec.samples = pattern_samples(w, h, c.components, 8);
    const std::vector<uint8_t> file = testimg::encode_j2k(spec);
    ASSERT_FALSE(file.empty());
    ImageBufferC image;
    ASSERT_TRUE(decode_jpg_file(file.data(), file.size(), &image));
    ASSERT_EQ(image.bytes_per_pixel, 4);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int a = image.pixels[(size_t(h - 1 - y) * w + x) * 4 + 3];
        worst = std::max(worst, std::abs(a - int(testimg::pattern(x, y, c.components - 1))));
      }
    EXPECT_EQ(worst, 0);
    free_image_buffer(&image);
  }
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

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The image and tile grid of a hand-made code stream.
struct GridC {
  uint32_t width = 64, height = 64;
  uint32_t tile_width = 64, tile_height = 64;
  uint32_t components = 3;
  uint32_t x0 = 0, y0 = 0, tile_x0 = 0, tile_y0 = 0;
  uint8_t dx = 1;
};

// SOC, a SIZ segment for `grid` (8-bit components), default coding and quantisation
// segments, one empty tile and EOC: a stream OpenJPEG reads the main header of.
std::vector<uint8_t> code_stream(const GridC& grid) {
  std::vector<uint8_t> s;
  put16(s, 0xFF4F);
  put16(s, 0xFF51);
  put16(s, 38 + 3 * grid.components);
  put16(s, 0);  // capabilities
  put32(s, grid.x0 + grid.width);
  put32(s, grid.y0 + grid.height);
  put32(s, grid.x0);
  put32(s, grid.y0);
  put32(s, grid.tile_width);
  put32(s, grid.tile_height);
  put32(s, grid.tile_x0);
  put32(s, grid.tile_y0);
  put16(s, grid.components);
  for (uint32_t c = 0; c < grid.components; ++c) s.insert(s.end(), {7, grid.dx, 1});
  // COD: no decomposition, one layer, 64 × 64 code blocks, reversible 5-3.
  put16(s, 0xFF52);
  put16(s, 12);
  s.insert(s.end(), {0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  // QCD: no quantisation, two guard bits, one band.
  put16(s, 0xFF5C);
  put16(s, 4);
  s.insert(s.end(), {0x40, 0x40});
  // SOT of tile 0 with only its SOD, then EOC.
  put16(s, 0xFF90);
  put16(s, 10);
  put16(s, 0);
  put32(s, 14);
  s.insert(s.end(), {0, 1});
  put16(s, 0xFF93);
  put16(s, 0xFFD9);
  return s;
}

void put_box(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& contents) {
  put32(out, uint32_t(8 + contents.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), contents.begin(), contents.end());
}

// A JP2 file around `stream` whose image header says width × height × components.
std::vector<uint8_t> jp2_file(const std::vector<uint8_t>& stream, uint32_t width, uint32_t height,
                              uint32_t components) {
  std::vector<uint8_t> file;
  put_box(file, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  put_box(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  std::vector<uint8_t> ihdr, header;
  put32(ihdr, height);
  put32(ihdr, width);
  put16(ihdr, components);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  put_box(header, "ihdr", ihdr);
  put_box(header, "colr", {1, 0, 0, 0, 0, 0, 16});
  put_box(file, "jp2h", header);
  put_box(file, "jp2c", stream);
  return file;
}

TEST(J2kLimits, SizSegmentIsCheckedBeforeTheCodecReadsIt) {
  const auto grid = [](auto change) {
    GridC g;
    change(g);
    return g;
  };
  const struct {
    const char* name;
    GridC grid;
    bool ok;
  } cases[] = {
      {"one tile", GridC{}, true},
      {"16 components", grid([](GridC& g) { g.components = 16; }), true},
      {"17 components", grid([](GridC& g) { g.components = 17; }), false},
      {"no components", grid([](GridC& g) { g.components = 0; }), false},
      {"side at the limit", grid([](GridC& g) { g.width = 16384; g.height = 4; g.tile_width = 16384; }), true},
      {"side past the limit", grid([](GridC& g) { g.width = 16385; g.height = 4; g.tile_width = 16385; }), false},
      {"4096 tiles", grid([](GridC& g) { g.tile_width = g.tile_height = 1; }), true},
      {"4097 tiles", grid([](GridC& g) { g.width = 4097; g.height = 1; g.tile_width = g.tile_height = 1; }), false},
      {"4096 tiles of 16 components", grid([](GridC& g) { g.tile_width = g.tile_height = 1; g.components = 16; }), false},
      {"1024 tiles of 16 components", grid([](GridC& g) { g.tile_width = g.tile_height = 2; g.components = 16; }), true},
      {"offset image, tiles from the origin", grid([](GridC& g) { g.x0 = g.y0 = 100; g.tile_width = g.tile_height = 128; }), true},
      {"first tile past the image's start", grid([](GridC& g) { g.x0 = 10; g.tile_x0 = 11; }), false},
      {"first tile short of the image", grid([](GridC& g) { g.x0 = 64; g.tile_width = 64; }), false},
      {"tile width 0", grid([](GridC& g) { g.tile_width = 0; }), false},
      {"subsampling 0", grid([](GridC& g) { g.dx = 0; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> stream = code_stream(c.grid);
    EXPECT_EQ(j2k_header_ok(stream.data(), stream.size(), ImageFormatC::J2K, IMAGE_MAX_PIXELS), c.ok);
    const std::vector<uint8_t> file = jp2_file(stream, c.grid.width, c.grid.height, c.grid.components);
    EXPECT_EQ(j2k_header_ok(file.data(), file.size(), ImageFormatC::JP2, IMAGE_MAX_PIXELS), c.ok);
  }
  // The pixel limit the caller gives counts too.
  const std::vector<uint8_t> stream = code_stream(GridC{});
  EXPECT_FALSE(j2k_header_ok(stream.data(), stream.size(), ImageFormatC::J2K, 64 * 63));
  // A segment whose length disagrees with its component count, or that the data cuts.
  std::vector<uint8_t> bad_length = stream;
  bad_length[5] += 3;
  EXPECT_FALSE(j2k_header_ok(bad_length.data(), bad_length.size(), ImageFormatC::J2K, IMAGE_MAX_PIXELS));
  for (size_t keep : {size_t(0), size_t(4), size_t(40), size_t(50)})
    EXPECT_FALSE(j2k_header_ok(stream.data(), keep, ImageFormatC::J2K, IMAGE_MAX_PIXELS)) << keep;
}

TEST(J2kLimits, Jp2ImageHeaderBoxIsCheckedToo) {
  const std::vector<uint8_t> stream = code_stream(GridC{});
  const auto ok = [](const std::vector<uint8_t>& file) {
    return j2k_header_ok(file.data(), file.size(), ImageFormatC::JP2, IMAGE_MAX_PIXELS);
  };
  EXPECT_TRUE(ok(jp2_file(stream, 64, 64, 3)));
  EXPECT_FALSE(ok(jp2_file(stream, 64, 64, 17)));     // the header box alone is past the limit
  EXPECT_FALSE(ok(jp2_file(stream, 64, 16385, 3)));
  EXPECT_FALSE(ok(jp2_file(stream, 0, 64, 3)));
  // The code stream box may be cut (the codec decodes what there is); no other box may.
  std::vector<uint8_t> file = jp2_file(stream, 64, 64, 3);
  EXPECT_TRUE(ok(std::vector<uint8_t>(file.begin(), file.end() - 10)));
  EXPECT_FALSE(ok(std::vector<uint8_t>(file.begin(), file.begin() + 60)));
  // No header box before the code stream.
  std::vector<uint8_t> headless;
  put_box(headless, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  put_box(headless, "jp2c", stream);
  EXPECT_FALSE(ok(headless));
  // A box length shorter than its own header.
  file[3] = 4;
  EXPECT_FALSE(ok(file));
}

long status_kilobytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  }
  std::fclose(f);
  return value;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Decodes `bytes` in a child process and tells how it went: 0 refused within the memory
// ceiling, 1 accepted, 2 refused past the ceiling, 3 not measurable. The ceiling bounds the
// growth of the child's address space, whose peak starts at its size at the fork: memory the
// codec asks for counts whether or not it is ever touched. Outside the address sanitizer
// (whose shadow memory needs the address space) the address space is bounded as well, a
// little above the ceiling, so that a regression fails fast.
int decode_in_child(const std::vector<uint8_t>& bytes, long ceiling_kb) {
  const pid_t child = ::fork();
  if (child == 0) {
    const long before = status_kilobytes("VmSize");
    if (!kAddressSanitizer && before > 0) {
      const rlim_t limit = rlim_t(before + 4 * ceiling_kb) * 1024;
      const rlimit bound{limit, limit};
      ::setrlimit(RLIMIT_AS, &bound);
    }
    ImageBufferC image;
    const bool accepted = decode_jpg_file(bytes.data(), bytes.size(), &image);
    const long peak = status_kilobytes("VmPeak");
    ::_exit(accepted ? 1 : before < 0 || peak < 0 ? 3 : peak - before > ceiling_kb ? 2 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A code stream of 864 bytes: an image 1 × 34561 in 1 × 1 tiles with 257 components. Read by
// the codec, its main header alone asks for coding parameters of every tile and component,
// about 10 GB of them.
TEST(J2kLimits, TinyStreamOfAHugeTileGridIsRefusedWithinAMemoryCeiling) {
  GridC grid;
  grid.width = 1;
  grid.height = 34561;
  grid.tile_width = grid.tile_height = 1;
  grid.components = 257;
  std::vector<uint8_t> stream = code_stream(grid);
  stream.insert(stream.end() - 2, 864 - stream.size(), 0);  // padded to its size before EOC
  ASSERT_EQ(stream.size(), 864u);
  // Room for the codec's own threads (their stacks), far below what the grid asks for.
  constexpr long CEILING_KB = 256 * 1024;
  EXPECT_EQ(decode_in_child(stream, CEILING_KB), 0);
  EXPECT_EQ(decode_in_child(jp2_file(stream, 1, 34561, 257), CEILING_KB), 0);
}

}  // namespace
