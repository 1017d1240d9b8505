// demo run whole on an X server: the setup dialog answered windowed, the default composition
// played silently until Esc reaches the player's window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/launcher/demo_process.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace demo_process;

constexpr bool CARRIES_KVR_PS = DEMO_CARRIES_KVR_PS;
// The default composition's background, as bytes.
constexpr int LAYOUT_RED = 32, LAYOUT_GREEN = 64, LAYOUT_BLUE = 128;

// The first top-level window whose title starts with `prefix`.
::Window find_window(Display* dpy, const std::string& prefix) {
  ::Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void send_key(Display* dpy, ::Window window, KeySym key) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent ev{};
    ev.xkey.type = type;
    ev.xkey.display = dpy;
    ev.xkey.window = window;
    ev.xkey.root = DefaultRootWindow(dpy);
    ev.xkey.subwindow = 0;
    ev.xkey.time = CurrentTime;
    ev.xkey.same_screen = True;
    ev.xkey.keycode = XKeysymToKeycode(dpy, key);
    XSendEvent(dpy, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  XFlush(dpy);
}

TEST(DemoScreenTest, PlaysTheCompositionWindowedUntilEsc) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "needs an X server";
  TempFolder folder;
  // Without the particle library carried, the libraries come from the folder instead.
  const fs::path exe = install(folder.path(), !CARRIES_KVR_PS);
  OptionsC options;
  if (!CARRIES_KVR_PS) options.args = {"/sd"};
  options.cwd = folder.path();
  options.set_env = {"DEMO_SETUP=windowed,run", "SDL_AUDIODRIVER=dummy"};
  // Well before the composition's own end (ten seconds), so that only Esc can end it in time.
  options.timeout_ms = 3000;
  ChildC child(exe, options);

  ::Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!window && std::chrono::steady_clock::now() < deadline && child.poll_running(50))
    window = find_window(dpy, "Ostinaro Player");
  ASSERT_NE(window, 0u) << child.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(child.poll_running(0)) << "ended before Esc:\n" << child.err();

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(dpy, window, &attributes));
  EXPECT_EQ(attributes.width, 640);
  EXPECT_EQ(attributes.height, 480);
  XImage* image = XGetImage(dpy, window, attributes.width / 2, attributes.height / 2, 1, 1,
                            AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  EXPECT_NEAR(int((pixel >> 16) & 0xFF), LAYOUT_RED, 2);
  EXPECT_NEAR(int((pixel >> 8) & 0xFF), LAYOUT_GREEN, 2);
  EXPECT_NEAR(int(pixel & 0xFF), LAYOUT_BLUE, 2);

  send_key(dpy, window, XK_Escape);
  EXPECT_EQ(child.finish(), 0) << child.err();
  XCloseDisplay(dpy);
}

}  // namespace
