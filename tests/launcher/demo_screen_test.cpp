// demo run whole on an X server: the setup dialog answered windowed (through its seam, or with
// the pointer), the default composition played silently until Esc reaches the player's window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/dialogs.hpp"
#include "tests/launcher/demo_process.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.hpp"

namespace {

using namespace demo_process;

constexpr bool CARRIES_KVR_PS = DEMO_CARRIES_KVR_PS;
// The default composition's background, as bytes: the plasma covers it.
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
    // The child's windows come and go while the test looks for them: a request about one
    // that has just gone fails, and Xlib's default handler would end the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Without the particle library carried, the libraries come from the folder instead.
    exe_ = install(folder_.path(), !CARRIES_KVR_PS);
    if (!CARRIES_KVR_PS) options_.args = {"/sd"};
    options_.cwd = folder_.path();
    options_.set_env = {"SDL_AUDIODRIVER=dummy"};
    options_.unset_env = {"DEMO_SETUP"};
    // Well before the composition's own end (a minute), so that only Esc can end it in time.
    options_.timeout_ms = 3000;
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }

  // The player's window shows the composition windowed at its size and Esc ends the run
  // with 0, with no error reported. The frames read back at two moments show the
  // composition's parts at work: the plasma covers the background, the sunburst glows in the
  // centre, the scroller's white text runs along the bottom, and the picture moves on.
  void expect_windowed_play_until_esc(ChildC& child) {
    const ::Window window = wait_for_window(dpy_, child, "Ostinaro Player");
    ASSERT_NE(window, 0u) << child.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(child.poll_running(0)) << "ended before Esc:\n" << child.err();

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(dpy_, window, &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    const FrameC early = grab(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const FrameC later = grab(window);
    ASSERT_FALSE(early.pixels.empty());
    ASSERT_FALSE(later.pixels.empty());
    for (const FrameC* frame : {&early, &later}) {
      EXPECT_LT(frame->count(0, 0, 640, 480, is_background), 640 * 480 / 10)
          << "mostly the bare background";
      const Rgb centre = frame->at(320, 240);
      EXPECT_GT(centre.r, 180) << "no sunburst in the centre: " << centre;
      EXPECT_GE(frame->ray_steps(320, 240, 40), 12) << "no rays around the centre";
      // The scroller's line: its rectangle is 16 .. 64 above the bottom edge.
      EXPECT_GT(frame->count(0, 416, 640, 464, is_white), 200) << "no scroller text";
    }
    EXPECT_GT(early.count_changed(later), 640 * 480 / 10) << "the picture stands still";

    testx::send_key(dpy_, window, XK_Escape, /*propagate=*/true);
    EXPECT_EQ(child.finish(), 0) << child.err();
    EXPECT_EQ(error_lines(child.err()), "");
  }

  struct Rgb {
    int r = 0, g = 0, b = 0;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
      return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
  };
  static bool is_background(const Rgb& c) {
    return std::abs(c.r - LAYOUT_RED) <= 2 && std::abs(c.g - LAYOUT_GREEN) <= 2 &&
           std::abs(c.b - LAYOUT_BLUE) <= 2;
  }
  static bool is_white(const Rgb& c) { return c.r > 220 && c.g > 220 && c.b > 220; }

  // A frame of the window, top row first.
  struct FrameC {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    template <class Test>
    int count(int x0, int y0, int x1, int y1, Test&& test) const {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
      return n;
    }
    // Steps of more than 20 in green between neighbours of 48 points on a circle: the
    // sunburst's twelve rays make many, the smooth plasma next to none.
    int ray_steps(int cx, int cy, int radius) const {
      constexpr int POINTS = 48;
      int steps = 0;
      int previous = -1;
      for (int i = 0; i <= POINTS; ++i) {
        const double angle = 2 * 3.14159265358979 * i / POINTS;
        const int g = at(cx + int(radius * std::cos(angle)), cy + int(radius * std::sin(angle))).g;
        if (previous >= 0 && std::abs(g - previous) > 20) ++steps;
        previous = g;
      }
      return steps;
    }
    int count_changed(const FrameC& other) const {
      int n = 0;
      for (size_t i = 0; i < pixels.size() && i < other.pixels.size(); ++i) {
        const Rgb &a = pixels[i], &b = other.pixels[i];
        n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24 ? 1 : 0;
      }
      return n;
    }
  };
  FrameC grab(::Window window) {
    FrameC frame;
    XImage* image = XGetImage(dpy_, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image) return frame;
    frame.width = 640;
    frame.height = 480;
    frame.pixels.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        frame.pixels.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
      }
    XDestroyImage(image);
    return frame;
  }

  // The lines of `err` that report an error or a fatal failure.
  static std::string error_lines(const std::string& err) {
    std::istringstream lines(err);
    std::string line, found;
    while (std::getline(lines, line))
      if (line.find("Error") != std::string::npos || line.find("Fatal") != std::string::npos)
        found += line + "\n";
    return found;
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

// Ctrl+C, kill and a hang-up end the play as a close of the window does: the program winds
// down and exits on its own (not killed by the signal), with 128 + the signal's number.
TEST_F(DemoScreenTest, StopSignalsEndThePlayLikeAClose) {
  options_.set_env.push_back("DEMO_SETUP=windowed,run");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ChildC child(exe_, options_);
    const ::Window window = wait_for_window(dpy_, child, "Ostinaro Player");
    ASSERT_NE(window, 0u) << child.err();
    // Into the frame loop, with the music playing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(child.poll_running(0)) << "ended before the signal:\n" << child.err();
    ASSERT_EQ(kill(child.pid(), sig), 0);
    EXPECT_EQ(child.finish(), 128 + sig) << child.err();
    EXPECT_FALSE(child.killed());
    EXPECT_EQ(error_lines(child.err()), "");
  }
}

// A signal while the setup dialog waits closes the dialog, and the program ends the same way.
TEST_F(DemoScreenTest, AStopSignalClosesTheSetupDialog) {
  ChildC child(exe_, options_);
  ASSERT_NE(wait_for_window(dpy_, child, PRODUCTION_TITLE), 0u) << child.err();
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.finish(), 128 + SIGTERM) << child.err();
  EXPECT_FALSE(child.killed());
}

// What "/ea" writes next to the executable, "/sa" plays back: the libraries from the
// executable's folder, the document and the music from the working folder (the same here).
TEST_F(DemoScreenTest, PlaysTheExportedFilesFromDisk) {
  if (!CARRIES_KVR_PS) GTEST_SKIP() << "demo does not carry all its libraries";
  OptionsC exporting = options_;
  exporting.args = {"/ea"};
  exporting.timeout_ms = 60000;
  const ResultC exported = run(exe_, exporting);
  ASSERT_EQ(exported.code, 0) << exported.err;
  for (const char* file : {"fmod.dll", "blurplugin.dll", "plasma.dll", "kvr_ps.dll",
                           "kvr_scr.dll", "demo.dmo", "music.mp3"})
    ASSERT_TRUE(fs::exists(folder_.path() / file)) << file;
  options_.args = {"/sa"};
  options_.set_env.push_back("DEMO_SETUP=windowed,run");
  ChildC child(exe_, options_);
  expect_windowed_play_until_esc(child);
}

}  // namespace
