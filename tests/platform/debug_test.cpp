/*
 * Installs a sink that appends to a string, sends plain and formatted text through it, and
 * compares the whole result at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/debug.hpp"

namespace {

void capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

TEST(Debug, LinesReachTheSinkWhole) {
  std::string got;
  plat::set_debug_sink(capture, &got);
  plat::debug_out("Device Create\n");
  plat::debug_printf("Loading plugin %s...\n", "kvr_ps.dll");
  // Makes one line of over 3000 characters, which must arrive uncut.
  std::string long_name(3000, 'n');
  plat::debug_printf("API version: %d.%d %s\n", 7, 0, long_name.c_str());
  plat::debug_out(nullptr);
  plat::set_debug_sink(nullptr, nullptr);
  EXPECT_EQ(got, "Device Create\nLoading plugin kvr_ps.dll...\nAPI version: 7.0 " + long_name + "\n");
}

}  // namespace
