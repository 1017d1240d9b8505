/*
 * Runs a real message box on an X server and answers it from a second thread, since message_box
 * blocks its caller until there is an answer. The answering thread finds the box by its title and
 * sends it Esc. Meanwhile an event of an unrelated window sits in the caller's queue, and it must
 * still be there when the box is gone.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ui.hpp"
#include "platform/x11.hpp"
#include "tests/support/x_input.hpp"

namespace {

// The predicate for XCheckIfEvent. The pointer argument carries the window's id itself and is
// never followed.
Bool is_map_of(::Display*, XEvent* ev, XPointer win) {
  return ev->type == MapNotify && ev->xmap.window == reinterpret_cast<::Window>(win);
}

// The top-level window titled `title`, or 0.
::Window find_titled(::Display* dpy, const char* title) {
  ::Window root_ret, parent, *children = nullptr;
  unsigned n = 0;
  ::Window found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Presses Esc in the box titled `title` once it appears.
void answer_with_escape(const char* title) {
  ::Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  ::Window box = 0;
  // Looks up to 500 times with 10 ms between, so it waits about 5 seconds for the box.
  for (int i = 0; i < 500 && !box; ++i) {
    box = find_titled(dpy, title);
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(box, 0u) << "the box never appeared";
  testx::send_key_press(dpy, box, XK_Escape);
  XCloseDisplay(dpy);
}

TEST(MessageBoxX11, AnswersAndLeavesOtherWindowsEventsQueued) {
  ASSERT_EQ(unsetenv("DEMO_MSGBOX"), 0);
  plat::XConn* xc = plat::XConn::this_thread();
  ASSERT_NE(xc, nullptr);
  ::Display* dpy = xc->dpy();
  ::Window other = XCreateSimpleWindow(dpy, xc->root(), 0, 0, 50, 50, 0, 0, 0);
  // StructureNotifyMask is what makes the server report the mapping of `other`. XSync with False
  // then collects arrived events without throwing them away.
  XSelectInput(dpy, other, StructureNotifyMask);
  XMapWindow(dpy, other);
  XSync(dpy, False);

  std::thread answer(answer_with_escape, "Box Under Test");
  int r = plat::message_box("text", "Box Under Test", plat::Icon::Information,
                            plat::Buttons::OkCancel);
  answer.join();
  setenv("DEMO_MSGBOX", "stderr", 1);
  EXPECT_EQ(r, plat::ID_CANCEL) << "Esc answers Cancel";

  XEvent ev;
  // Takes out just the matching event and does not wait when there is none.
  EXPECT_TRUE(XCheckIfEvent(dpy, &ev, is_map_of, reinterpret_cast<XPointer>(other)))
      << "the box took another window's event";
  XDestroyWindow(dpy, other);
  plat::XConn::close_this_thread();
}

}  // namespace
