/*
 * Looks up embedded files by type and name and compares their bytes; a lookup that finds nothing
 * must give a null pointer with size 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/resources.hpp"

namespace {

std::string as_string(plat::Blob b) {
  return std::string(reinterpret_cast<const char*>(b.data), b.size);
}

TEST(Resources, FindsEmbeddedFilesWithoutRegardToCase) {
  plat::Blob a = plat::load_resource("TXT", "first");
  ASSERT_NE(a.data, nullptr);
  EXPECT_EQ(as_string(a), "hello resource\n");

  plat::Blob b = plat::load_resource("bin", "SECOND.BIN");
  ASSERT_NE(b.data, nullptr);
  // The length is given because the data starts with a zero byte: 4 raw bytes and the 7 of "
  // binary" make 11.
  EXPECT_EQ(as_string(b), std::string("\x00\x01\x02\xff binary", 11));
}

TEST(Resources, MissingOnesGiveNullAndZero) {
  // Type and name must both match in full: a name under the wrong type fails, and so do the
  // shortened "firs" and "TX".
  const char* cases[][2] = {{"TXT", "second.bin"}, {"BIN", "first"}, {"BIN", "left out"},
                            {"TXT", "firs"}, {"TX", "first"}};
  for (auto& c : cases) {
    plat::Blob r = plat::load_resource(c[0], c[1]);
    EXPECT_EQ(r.data, nullptr) << c[0] << " " << c[1];
    EXPECT_EQ(r.size, 0u) << c[0] << " " << c[1];
  }
  EXPECT_EQ(plat::load_resource(nullptr, "first").data, nullptr);
}

}  // namespace
