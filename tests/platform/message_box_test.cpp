/*
 * Checks the two ways in which message_box answers without a window: when DEMO_MSGBOX is "stderr",
 * and when no display can be opened. Both print to standard error, which the tests capture, and
 * both return OK. The environment steers the choice and is shared by the whole process, so the
 * second test puts it back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "platform/ui.hpp"

namespace {

TEST(MessageBox, TestSeamPrintsCaptionAndTextAndAnswersAtOnce) {
  ASSERT_EQ(setenv("DEMO_MSGBOX", "stderr", 1), 0);
  testing::internal::CaptureStderr();
  int r = plat::message_box("loading demo failed.", "Fatal Error", plat::Icon::Error,
                            plat::Buttons::OkCancel);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, plat::ID_OK);
  EXPECT_NE(err.find("Fatal Error"), std::string::npos) << err;
  EXPECT_NE(err.find("loading demo failed."), std::string::npos) << err;
}

TEST(MessageBox, WithoutADisplayOnlyPrints) {
  ASSERT_EQ(unsetenv("DEMO_MSGBOX"), 0);
  const char* display = getenv("DISPLAY");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string saved = display ? display : "";
  ASSERT_EQ(setenv("DISPLAY", ":9999", 1), 0);
  int r = 0;
  testing::internal::CaptureStderr();
  // A fresh thread, since each thread opens its own connection once.
  std::thread([&] { r = plat::message_box("text", "Error", plat::Icon::Exclamation); }).join();
  std::string err = testing::internal::GetCapturedStderr();
  if (display) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  // Set again so that later message boxes in this process print instead of opening a dialog.
  setenv("DEMO_MSGBOX", "stderr", 1);
  EXPECT_EQ(r, plat::ID_OK);
  EXPECT_NE(err.find("Error"), std::string::npos);
  EXPECT_NE(err.find("text"), std::string::npos);
}

}  // namespace
