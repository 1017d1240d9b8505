/*
 * Checks that each thread gets its own X connection and that a trap catches a request's error,
 * while a later trap on the same connection starts out clear.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/x11.hpp"

namespace {

TEST(X11, ErrorsAreTrappedPerThreadInsteadOfEndingTheProcess) {
  plat::XConn* xc = plat::XConn::this_thread();
  ASSERT_NE(xc, nullptr);
  EXPECT_EQ(plat::XConn::this_thread(), xc) << "one connection per thread";
  plat::XConn* other = nullptr;
  std::thread([&] {
    other = plat::XConn::this_thread();
    plat::XConn::close_this_thread();
  }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, xc);

  {
    plat::XErrorTrap trap(*xc);
    // Xlib queues this request, so its error arrives only after a round trip.
    XMapWindow(xc->dpy(), 0x7ffffff);  // no such window
    EXPECT_TRUE(trap.failed());
    EXPECT_EQ(trap.code(), BadWindow);
  }
  {
    plat::XErrorTrap trap(*xc);
    EXPECT_FALSE(trap.failed());
  }
  plat::XConn::close_this_thread();
}

}  // namespace
