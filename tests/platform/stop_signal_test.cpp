// A stop signal reaches the windows as the window manager's close: once for each top-level
// window of the thread, windows made after it included, and never for a child. The signal's
// state stays for the whole process, so the cases run in order in one test of a binary of
// their own.
#include "platform/stop_signal.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window.hpp"

#include <X11/Xlib.h>

namespace {

intptr_t quiet_proc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

plat::Window* make_window(plat::WindowStyle style, plat::Window* parent = nullptr) {
  plat::WindowDesc desc;
  desc.style = style;
  desc.parent = parent;
  desc.width = 64;
  desc.height = 48;
  desc.title = "stop signal test";
  desc.proc = quiet_proc;
  return plat::create_window(desc);
}

// The Close messages waiting for `w`, taken.
int closes_for(plat::Window* w) {
  int closes = 0;
  plat::Message msg{};
  while (plat::peek_message(msg, w))
    if (msg.id == plat::msg_id(plat::Msg::Close)) ++closes;
  return closes;
}

TEST(StopSignal, ClosesEveryTopLevelWindowOnce) {
  plat::watch_stop_signals();
  ASSERT_EQ(plat::stop_signal(), 0);
  plat::Window* top = make_window(plat::WindowStyle::Framed);
  ASSERT_NE(top, nullptr) << "needs an X server";
  plat::Window* child = make_window(plat::WindowStyle::Child, top);
  ASSERT_NE(child, nullptr);
  plat::show_window(top, true);
  EXPECT_EQ(closes_for(top), 0);

  // Raised on another thread while this one waits for a message, so that it interrupts
  // nothing here: the wait ends all the same. Should it not, an exposure sent after a few
  // seconds ends it, and the test fails rather than hangs.
  std::atomic<bool> waited{false}, nudged{false};
  const unsigned long xid = plat::window_xid(top);
  std::thread sender([&waited, &nudged, xid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    raise(SIGTERM);
    for (int i = 0; i < 60 && !waited; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waited) return;
    nudged = true;
    if (Display* dpy = XOpenDisplay(nullptr)) {
      XEvent ev{};
      ev.xexpose.type = Expose;
      ev.xexpose.window = xid;
      XSendEvent(dpy, xid, False, ExposureMask, &ev);
      XCloseDisplay(dpy);
    }
  });
  // The window's own messages (its exposure) may come first.
  plat::Message msg{};
  bool closed = false;
  while (!closed && !nudged) {
    ASSERT_TRUE(plat::get_message(msg));
    closed = msg.window == top && msg.id == plat::msg_id(plat::Msg::Close);
  }
  waited = true;
  sender.join();
  EXPECT_FALSE(nudged) << "the wait went on after the signal";
  EXPECT_TRUE(closed);
  EXPECT_EQ(plat::stop_signal(), SIGTERM);
  EXPECT_EQ(closes_for(top), 0) << "closed twice";
  EXPECT_EQ(closes_for(child), 0) << "a child closed";

  // A window made afterwards is closed too, once.
  plat::Window* later = make_window(plat::WindowStyle::Popup);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(closes_for(later), 1);
  EXPECT_EQ(closes_for(later), 0);

  plat::destroy_window(later);
  plat::destroy_window(child);
  plat::destroy_window(top);
}

}  // namespace
