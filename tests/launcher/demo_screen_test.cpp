// demo run whole on an X server: the setup dialog answered windowed (through its seam, or with
// the pointer), the default composition played silently until Esc reaches the player's window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "launcher/dialogs.hpp"
#include "tests/launcher/demo_process.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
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

void click(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
}

// Waits for a window whose title starts with `prefix` while the child runs; 0 if none came.
::Window wait_for_window(Display* dpy, ChildC& child, const std::string& prefix) {
  ::Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!window && std::chrono::steady_clock::now() < deadline && child.poll_running(50))
    window = find_window(dpy, prefix);
  return window;
}

class DemoScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr) << "needs an X server";
    // Without the particle library carried, the libraries come from the folder instead.
    exe_ = install(folder_.path(), !CARRIES_KVR_PS);
    if (!CARRIES_KVR_PS) options_.args = {"/sd"};
    options_.cwd = folder_.path();
    options_.set_env = {"SDL_AUDIODRIVER=dummy"};
    options_.unset_env = {"DEMO_SETUP"};
    // Well before the composition's own end (ten seconds), so that only Esc can end it in
    // time.
    options_.timeout_ms = 3000;
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  // The player's window shows the composition windowed at its size, in its background
  // colour, and Esc ends the run with 0.
  void expect_windowed_play_until_esc(ChildC& child) {
    const ::Window window = wait_for_window(dpy_, child, "Ostinaro Player");
    ASSERT_NE(window, 0u) << child.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(child.poll_running(0)) << "ended before Esc:\n" << child.err();

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy_, window, &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    XImage* image = XGetImage(dpy_, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), LAYOUT_RED, 2);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), LAYOUT_GREEN, 2);
    EXPECT_NEAR(int(pixel & 0xFF), LAYOUT_BLUE, 2);

    send_key(dpy_, window, XK_Escape);
    EXPECT_EQ(child.finish(), 0) << child.err();
  }

  Display* dpy_ = nullptr;
  TempFolder folder_;
  fs::path exe_;
  OptionsC options_;
};

TEST_F(DemoScreenTest, PlaysTheCompositionWindowedUntilEsc) {
  options_.set_env.push_back("DEMO_SETUP=windowed,run");
  ChildC child(exe_, options_);
  expect_windowed_play_until_esc(child);
}

// The setup dialog itself, answered with the pointer: "Fullscreen" unchecked, then RUN.
TEST_F(DemoScreenTest, SetupDialogChoiceReachesThePlayer) {
  ChildC child(exe_, options_);
  const ::Window dialog = wait_for_window(dpy_, child, PRODUCTION_TITLE);
  ASSERT_NE(dialog, 0u) << child.err();
  plat::Dialog layout(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(layout);
  int ox = 0, oy = 0;
  ::Window unused;
  XTranslateCoordinates(dpy_, dialog, DefaultRootWindow(dpy_), 0, 0, &ox, &oy, &unused);
  int x, y, w, h;
  ASSERT_TRUE(layout.control_rect(IDC_FULLSCREEN, x, y, w, h));
  // Let the dialog map and draw before it is clicked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  click(dpy_, ox + x + 6, oy + y + h / 2);
  ASSERT_TRUE(layout.control_rect(ID_RUN, x, y, w, h));
  click(dpy_, ox + x + w / 2, oy + y + h / 2);
  expect_windowed_play_until_esc(child);
}

}  // namespace
