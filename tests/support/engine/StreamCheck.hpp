#pragma once
// The stream checks every engine class must pass, for use by the tests of each class:
// SaveToMemory succeeds (so the image is exactly 13 bytes per top-level object plus the
// sum of GetDiskUsed), every record starts where the sizes before it say and names its
// object's class, and loading the image and saving again gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/core/Stream.hpp"
#include "platform/fs.hpp"

// Images the tests save are also the fuzzers' seeds: with ENGINE_STREAM_SEED_DIR set, each
// is written there under `name`.
inline void OfferStreamSeed(const std::string& name, const std::vector<uint8_t>& image) {
  if (const char* dir = std::getenv("ENGINE_STREAM_SEED_DIR"))
    plat::write_whole_file(plat::join_path(dir, name), image.data(), image.size());
}

inline void ExpectExactImage(Stream& stream, std::vector<uint8_t>* saved = nullptr) {
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image)) << "a Save wrote more or less than its GetDiskUsed";

  // Walk the records by the sizes the objects report.
  stream.RegisterAll();
  size_t at = 0;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    const Object* object = stream.GetRegisteredAt(i);
    std::string expected = object->GetTypeRecord().GetName();
    if (stream.IsTopLevel(object)) at += 13;
    int32_t length = 0;
    ASSERT_LE(at + 4, image.size());
    std::memcpy(&length, image.data() + at, 4);
    ASSERT_EQ(length, static_cast<int32_t>(expected.size())) << "record " << i << " of " << expected;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + at + 4), expected.size()), expected);
    at += static_cast<size_t>(object->GetDiskUsed());
  }
  stream.ClearRegistry();
  EXPECT_EQ(at, image.size());

  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  std::vector<uint8_t> second;
  ASSERT_TRUE(again.SaveToMemory(second));
  EXPECT_EQ(second, image) << "save, load, save does not give the same image";
  if (saved) *saved = std::move(image);
}
