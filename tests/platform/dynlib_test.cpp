/*
 * Opens the fixture library by bare name, calls a function from it, and checks that failed opens
 * and lookups give null with an error text naming the library.
 */
#include "platform/dynlib.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A bare name means the library next to the executable, whatever the working directory.
TEST(Dynlib, BareNameIsFoundNextToTheExecutable) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path("/");
  plat::DynLib* lib = plat::dynlib_open("dynlib_fixture.dll");
  // Put back before the assertion, so that a failed open does not leave later tests running in the
  // root directory.
  std::filesystem::current_path(before);
  ASSERT_NE(lib, nullptr) << plat::dynlib_error();
  auto value = reinterpret_cast<int (*)()>(plat::dynlib_symbol(lib, "dynlib_fixture_value"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 1234);
  EXPECT_EQ(plat::dynlib_symbol(lib, "no_such_symbol"), nullptr);
  plat::dynlib_close(lib);
}

TEST(Dynlib, FailuresGiveNullAndSayWhy) {
  EXPECT_EQ(plat::dynlib_open("no_such_library.dll"), nullptr);
  EXPECT_NE(plat::dynlib_error().find("no_such_library.dll"), std::string::npos);
  EXPECT_EQ(plat::dynlib_open(""), nullptr);
  EXPECT_EQ(plat::dynlib_symbol(nullptr, "dynlib_fixture_value"), nullptr);
  plat::dynlib_close(nullptr);
}

}  // namespace
