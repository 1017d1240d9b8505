// The launcher's dialogs on a real X server, driven with synthetic input (XTest).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "launcher/dialogs.hpp"
#include "platform/png.hpp"
#include "platform/resources.hpp"
#include "platform/x11.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Polls `ok` every 20 ms for up to 10 seconds (a loaded machine runs the dialog's thread late).
bool eventually(const std::function<bool()>& ok) {
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

bool viewable(Display* dpy, ::Window w, XWindowAttributes* out = nullptr) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return false;
  if (out) *out = a;
  return true;
}

// A viewable top-level window with this title, or 0.
::Window top_level(Display* dpy, const char* title) {
  ::Window root_ret, parent, *kids = nullptr, found = 0;
  unsigned n = 0;
  plat::XErrorTrap trap(*plat::XConn::this_thread());
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!viewable(dpy, kids[i], &a)) continue;
    char* name = nullptr;
    if (XFetchName(dpy, kids[i], &name) && name) {
      if (std::string(name) == title) found = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

struct Rect {
  int x, y, w, h;
};

// The drop-down list of the list control at `list` (screen coordinates): a viewable window
// that bypasses the window manager, left-aligned with the control, just below or above it;
// or 0. Windows other tests left on the server do not count.
::Window drop_list(Display* dpy, const Rect& list) {
  ::Window root_ret, parent, *kids = nullptr, found = 0;
  unsigned n = 0;
  plat::XErrorTrap trap(*plat::XConn::this_thread());
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!viewable(dpy, kids[i], &a) || !a.override_redirect || a.x != list.x) continue;
    if (a.y == list.y + list.h || a.y + a.height == list.y) found = kids[i];
  }
  if (kids) XFree(kids);
  return found;
}

Rect rect_on_screen(Display* dpy, ::Window w, const plat::Dialog& layout, int id) {
  Rect r{};
  EXPECT_TRUE(layout.control_rect(id, r.x, r.y, r.w, r.h)) << id;
  int ox = 0, oy = 0;
  ::Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &ox, &oy, &child);
  r.x += ox, r.y += oy;
  return r;
}

void click(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
}

void key(Display* dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XSync(dpy, False);
}

// The colour at window coordinates, 0xRRGGBB (a 24-bit TrueColor screen).
uint32_t pixel_at(Display* dpy, ::Window w, int x, int y) {
  XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xDEADBEEF;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<uint32_t>(p & 0xFFFFFF);
}

uint32_t picture_rgb(const char* bitmap, int x, int y) {
  plat::Blob b = plat::load_resource("BITMAP", bitmap);
  plat::Image img;
  if (!plat::decode_png(b.data, b.size, img) || x >= img.w || y >= img.h) return 0xBADBAD;
  return img.argb[static_cast<size_t>(y) * img.w + x] & 0xFFFFFF;
}

class LauncherDialogs : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DEMO_SETUP");
    xc_ = plat::XConn::this_thread();
    ASSERT_NE(xc_, nullptr) << "needs an X server";
    dpy_ = xc_->dpy();
    int ev, err, major, minor;
    ASSERT_TRUE(XTestQueryExtension(dpy_, &ev, &err, &major, &minor));
    g_full_screen = 0;
    g_screen_size_index = 3;
  }
  // Runs the setup dialog on a thread of its own (with its own connection) and waits for
  // its window.
  void start_setup() {
    result_ = kRunning;
    w_ = 0;
    ui_ = std::thread([this] { result_ = run_setup_dialog(); });
    ASSERT_TRUE(eventually([&] { return (w_ = top_level(dpy_, PRODUCTION_TITLE)) != 0; }));
  }
  // The window manager's close request, sent straight to the dialog.
  void send_close() { testx::send_close_request(dpy_, w_); }
  // Waits for the dialog to end; a close request ends one that does not, so that a
  // failing test does not hang.
  int finish_setup() {
    bool done = eventually([this] { return result_ != kRunning; });
    if (!done && w_) send_close();
    if (ui_.joinable()) ui_.join();
    EXPECT_TRUE(done) << "the dialog did not end";
    return result_;
  }
  void TearDown() override {
    if (ui_.joinable()) finish_setup();
    g_full_screen = 0;
    g_screen_size_index = 3;
  }

  static constexpr int kRunning = -100;
  plat::XConn* xc_ = nullptr;
  Display* dpy_ = nullptr;
  std::thread ui_;
  ::Window w_ = 0;
  std::atomic<int> result_{kRunning};
};

TEST_F(LauncherDialogs, SetupPickASizeUncheckFullscreenAndRun) {
  start_setup();
  ::Window w = w_;
  plat::Dialog layout(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(layout);

  // The picture is drawn as decoded.
  EXPECT_TRUE(eventually([&] { return pixel_at(dpy_, w, 200, 40) == picture_rgb(BITMAP_SETUP, 200, 40); }))
      << std::hex << pixel_at(dpy_, w, 200, 40);

  // Open the list and pick "1280x960" (row 6).
  Rect list = rect_on_screen(dpy_, w, layout, IDC_SIZE_LIST);
  click(dpy_, list.x + list.w / 2, list.y + list.h / 2);
  ::Window popup = 0;
  ASSERT_TRUE(eventually([&] { return (popup = drop_list(dpy_, list)) != 0; }));
  XWindowAttributes pa;
  ASSERT_TRUE(viewable(dpy_, popup, &pa));
  const int row_h = (pa.height - 2) / SCREEN_SIZE_COUNT;
  click(dpy_, pa.x + pa.width / 2, pa.y + 1 + 6 * row_h + row_h / 2);
  ASSERT_TRUE(eventually([&] { return drop_list(dpy_, list) == 0; })) << "the list stays open";

  Rect box = rect_on_screen(dpy_, w, layout, IDC_FULLSCREEN);
  click(dpy_, box.x + 6, box.y + box.h / 2);
  Rect run = rect_on_screen(dpy_, w, layout, ID_RUN);
  click(dpy_, run.x + run.w / 2, run.y + run.h / 2);

  EXPECT_EQ(finish_setup(), ID_RUN);
  EXPECT_EQ(g_full_screen, 0);
  EXPECT_EQ(g_screen_size_index, 6);
  EXPECT_TRUE(eventually([&] { return top_level(dpy_, PRODUCTION_TITLE) == 0; })) << "the window is gone";
}

TEST_F(LauncherDialogs, SetupListClosesOnAClickElsewhereAndFollowsTheKeys) {
  start_setup();
  plat::Dialog layout(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_setup_dialog(layout);
  Rect list = rect_on_screen(dpy_, w_, layout, IDC_SIZE_LIST);
  Rect picture = rect_on_screen(dpy_, w_, layout, IDC_BITMAP);
  auto open_list = [&] {
    click(dpy_, list.x + list.w / 2, list.y + list.h / 2);
    return eventually([&] { return drop_list(dpy_, list) != 0; });
  };
  ASSERT_TRUE(open_list());
  click(dpy_, picture.x + 50, picture.y + 50);
  ASSERT_TRUE(eventually([&] { return drop_list(dpy_, list) == 0; })) << "a click elsewhere closes it";

  ASSERT_TRUE(open_list());
  key(dpy_, XK_Down);
  key(dpy_, XK_Down);
  key(dpy_, XK_Return);  // picks the row; the dialog stays
  ASSERT_TRUE(eventually([&] { return drop_list(dpy_, list) == 0; }));
  ASSERT_TRUE(open_list());
  key(dpy_, XK_Escape);  // closes the list only
  ASSERT_TRUE(eventually([&] { return drop_list(dpy_, list) == 0; }));
  EXPECT_EQ(result_, kRunning);
  key(dpy_, XK_Return);
  EXPECT_EQ(finish_setup(), ID_RUN);
  EXPECT_EQ(g_full_screen, 1);
  EXPECT_EQ(g_screen_size_index, 5);
}

TEST_F(LauncherDialogs, SetupEscAndCloseAreExitEnterIsRun) {
  const struct {
    KeySym sym;  // 0: the window manager's close request
    int result;
    uint8_t full_screen;
  } cases[] = {{XK_Escape, ID_EXIT, 0}, {0, ID_EXIT, 0}, {XK_Return, ID_RUN, 1}};
  for (const auto& c : cases) {
    start_setup();
    XWindowAttributes a;
    ASSERT_TRUE(viewable(dpy_, w_, &a));
    if (c.sym) {
      XTestFakeMotionEvent(dpy_, -1, a.x + 200, a.y + 100, CurrentTime);
      // The dialog takes the focus once it is mapped; give it that moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      key(dpy_, c.sym);
    } else {
      send_close();
    }
    EXPECT_EQ(finish_setup(), c.result) << c.sym;
    EXPECT_EQ(g_full_screen, c.full_screen) << c.sym;
    EXPECT_TRUE(eventually([&] { return top_level(dpy_, PRODUCTION_TITLE) == 0; }));
  }
}

TEST_F(LauncherDialogs, ProgressBarFollowsThePostsInRedAndTheWindowEndsWithTheThread) {
  g_progress_counter = 0;
  start_progress_thread();
  ::Window w = 0;
  ASSERT_TRUE(eventually([&] { return (w = top_level(dpy_, PRODUCTION_TITLE)) != 0; }));
  plat::Dialog layout(DIALOG_WIDTH, DIALOG_HEIGHT);
  build_progress_dialog(layout);
  int x, y, bw, bh;
  ASSERT_TRUE(layout.control_rect(IDC_PROGRESS, x, y, bw, bh));
  const int inner = bw - 4, mid = y + bh / 2;
  auto at = [&](int percent) { return pixel_at(dpy_, w, x + 2 + inner * percent / 100, mid); };
  constexpr uint32_t kRed = 0xFF2211;

  EXPECT_TRUE(eventually([&] { return pixel_at(dpy_, w, 200, 40) == picture_rgb(BITMAP_PROGRESS, 200, 40); }))
      << "the picture covers the dialog";
  for (int i = 0; i < 38; ++i) load_progress(0.f);  // 84
  EXPECT_TRUE(eventually([&] { return at(82) == kRed; })) << std::hex << at(82);
  EXPECT_NE(at(88), kRed);
  for (int i = 0; i < 10; ++i) load_progress(0.f);  // 106: the bar is full, not beyond
  EXPECT_TRUE(eventually([&] { return at(99) == kRed; })) << std::hex << at(99);
  EXPECT_NE(pixel_at(dpy_, w, x + bw + 1, mid), kRed);

  end_progress_thread();
  XWindowAttributes a;
  plat::XErrorTrap trap(*xc_);
  XGetWindowAttributes(dpy_, w, &a);
  EXPECT_TRUE(trap.failed()) << "the progress window outlived its thread";
  g_progress_counter = 0;
}

}  // namespace
