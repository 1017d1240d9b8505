/*
 * Decodes embedded pictures, first an intact one whose pixels are known, then damaged copies and
 * one that is too wide. A refusal must also leave the image empty, so a caller never sees half a
 * picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/png.hpp"
#include "platform/resources.hpp"

namespace {

std::vector<uint8_t> fixture(const char* name) {
  plat::Blob b = plat::load_resource("PNG", name);
  // Copies the resource so that a test can damage its own bytes. A missing resource has size 0 and
  // gives an empty vector.
  return std::vector<uint8_t>(b.data, b.data + b.size);
}

TEST(DecodePng, GivesArgbPixelsRowByRowWithAlphaKept) {
  std::vector<uint8_t> bytes = fixture("pixels");
  ASSERT_FALSE(bytes.empty());
  plat::Image img;
  ASSERT_TRUE(plat::decode_png(bytes.data(), bytes.size(), img));
  ASSERT_EQ(img.w, 3);
  ASSERT_EQ(img.h, 2);
  // Alpha is the top byte and the colours are not multiplied by it: 0x8000FF00 is half transparent
  // yet has full green, and 0x000000FF keeps its blue although nothing of it would show.
  const std::vector<uint32_t> want = {0xFFFF0000, 0x8000FF00, 0x000000FF,
                                      0xFF010203, 0xFFFFFFFF, 0x280A141E};
  EXPECT_EQ(img.argb, want);
}

TEST(DecodePng, RefusesWhatIsNotACompleteAcceptablePng) {
  const std::vector<uint8_t> good = fixture("pixels");
  ASSERT_GT(good.size(), 40u);
  std::vector<uint8_t> bad_crc = good;
  // The 8-byte signature, the chunk's 4-byte length, 4-byte type and 13 bytes of data come first,
  // so its checksum fills bytes 29 to 32.
  bad_crc[29] ^= 0xFF;  // inside the IHDR chunk's CRC
  std::vector<uint8_t> bad_data = good;
  bad_data[45] ^= 0x5A;  // inside the compressed pixels
  const std::string garbage = "not a picture at all, just some text that is long enough";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"header checksum wrong", bad_crc},
      {"pixel data damaged", bad_data},
      {"text", std::vector<uint8_t>(garbage.begin(), garbage.end())},
      {"wider than the limit", fixture("wide")},
  };
  for (const Case& c : cases) {
    plat::Image img;
    // Starts from leftover values, so the checks below fail if a refusal merely leaves the image
    // untouched.
    img.w = 7;
    img.argb.assign(3, 1);
    EXPECT_FALSE(plat::decode_png(c.bytes.data(), c.bytes.size(), img)) << c.what;
    EXPECT_EQ(img.w, 0) << c.what;
    EXPECT_EQ(img.h, 0) << c.what;
    EXPECT_TRUE(img.argb.empty()) << c.what;
  }
  plat::Image img;
  EXPECT_FALSE(plat::decode_png(nullptr, 100, img));
}

}  // namespace
