/*
 * Switches modes on a real X server with RandR, normally Xvfb. The fixture adds two modes to the
 * first output and notes the original size, and the tests change the mode and check that the size
 * comes back. To cover a program that ends without restoring, the test program starts itself as a
 * child that sets a mode and dies, with an environment variable telling it how.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display_mode.hpp"
#include "platform/fs.hpp"
#include "platform/window.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

extern char** environ;

namespace {

// Adds 800x600 and 640x480 to the screen's output through RandR 1.2. The connection stays
// open for the fixture's life: Xvfb drops the modes a client made when that client leaves.
class RandrModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy_ = XOpenDisplay(nullptr);
    ASSERT_NE(dpy_, nullptr) << "no X display (run under xvfb-run with +extension RANDR)";
    ::Window root = DefaultRootWindow(dpy_);
    XRRScreenResources* res = XRRGetScreenResources(dpy_, root);
    ASSERT_TRUE(res && res->noutput > 0) << "no RandR output";
    output_ = res->outputs[0];
    XRRFreeScreenResources(res);
    // Taken before a test changes anything, as the size to compare with after restoring.
    plat::screen_size(&orig_w_, &orig_h_);
    for (auto [w, h] : {std::pair{800, 600}, std::pair{640, 480}}) add_mode(w, h);
    // The modes must exist on the server before the platform code asks for its list.
    XSync(dpy_, False);
  }

  void TearDown() override {
    // Goes first, because a mode that is still in use cannot be destroyed.
    plat::restore_display_mode();
    // TearDown also runs when SetUp stopped at a failed XOpenDisplay.
    if (!dpy_) return;
    for (RRMode m : modes_) {
      XRRDeleteOutputMode(dpy_, output_, m);
      XRRDestroyMode(dpy_, m);
    }
    XCloseDisplay(dpy_);
  }

  // Makes up timings that give 60 Hz. For 640x480 the totals are 800 by 525, and 800 * 525 * 60 =
  // 25200000 becomes the dot clock.
  void add_mode(int w, int h) {
    std::string name = "test" + std::to_string(w) + "x" + std::to_string(h);
    XRRModeInfo info{};
    info.width = w;
    info.height = h;
    info.hSyncStart = w + 16;
    info.hSyncEnd = w + 112;
    info.hTotal = w + 160;
    info.vSyncStart = h + 10;
    info.vSyncEnd = h + 12;
    info.vTotal = h + 45;
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * 60;
    // Points into the local string, which therefore has to live until XRRCreateMode returns.
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    RRMode m = XRRCreateMode(dpy_, DefaultRootWindow(dpy_), &info);
    XRRAddOutputMode(dpy_, output_, m);
    modes_.push_back(m);
  }

  // Runs this test program's ChildSetsModeAndEnds with `how`; returns the wait status.
  int run_child(const char* how) {
    std::string exe = plat::executable_path();
    // Limits the child to one test; without the filter it would run the parent tests again and
    // start more children.
    std::string filter = "--gtest_filter=RandrChild.SetsModeAndEnds";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    // env holds pointers into this string and into environ, so both must stay unchanged until
    // posix_spawn returns.
    std::vector<std::string> env_text{std::string("DEMO_RANDR_CHILD=") + how};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DEMO_RANDR_CHILD=", 17) != 0) env.push_back(*e);
    env.push_back(env_text[0].data());
    env.push_back(nullptr);
    pid_t pid = 0;
    // On Linux a status of -1 counts neither as exited nor as signalled, so a failed start fails
    // the caller's assertions.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  ::Display* dpy_ = nullptr;
  RROutput output_ = 0;
  std::vector<RRMode> modes_;
  int orig_w_ = 0, orig_h_ = 0;
};

TEST_F(RandrModes, SwitchesToTheSmallestAdequateModeAndRestores) {
  std::vector<plat::DisplayMode> modes = plat::display_modes();
  // The two added modes and at least one the screen had before.
  ASSERT_GE(modes.size(), 3u);
  EXPECT_EQ(modes[0].width, 640);
  EXPECT_EQ(modes[0].height, 480);
  EXPECT_EQ(modes[0].bits_per_pixel, plat::screen_bits_per_pixel());

  plat::DisplayMode m{};
  ASSERT_TRUE(plat::find_display_mode(700, 500, plat::screen_bits_per_pixel(), &m));
  EXPECT_EQ(m.width, 800);
  EXPECT_EQ(m.height, 600);
  ASSERT_TRUE(plat::set_display_mode(m));
  EXPECT_TRUE(plat::display_mode_changed());
  int w = 0, h = 0;
  plat::screen_size(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  ASSERT_TRUE(plat::find_display_mode(640, 480, plat::screen_bits_per_pixel(), &m));
  ASSERT_TRUE(plat::set_display_mode(m)) << "a second change keeps the first original";
  plat::screen_size(&w, &h);
  EXPECT_EQ(w, 640);

  // Goes back to the size from before the first change, not to the 800x600 that preceded the last
  // one.
  plat::restore_display_mode();
  EXPECT_FALSE(plat::display_mode_changed());
  plat::screen_size(&w, &h);
  EXPECT_EQ(w, orig_w_);
  EXPECT_EQ(h, orig_h_);
  plat::restore_display_mode();  // nothing left to do
  plat::screen_size(&w, &h);
  EXPECT_EQ(w, orig_w_);
}

// A program that changed the mode and ends without restoring it, by exit or by a fatal
// signal, still leaves the screen as it found it.
TEST_F(RandrModes, ModeComesBackWhenTheProgramEndsWithoutRestoring) {
  struct Case {
    const char* how;
    bool signalled;
    int code;
  };
  for (Case c : {Case{"exit", false, 3}, Case{"term", true, SIGTERM}, Case{"segv", true, SIGSEGV}}) {
    // The status must still show the child's own exit code or signal, so putting the mode back may
    // not hide how the program ended.
    int status = run_child(c.how);
    if (c.signalled) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.how;
      EXPECT_EQ(WTERMSIG(status), c.code) << c.how;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.how;
      EXPECT_EQ(WEXITSTATUS(status), c.code) << c.how;
    }
    int w = 0, h = 0;
    plat::screen_size(&w, &h);
    EXPECT_EQ(w, orig_w_) << c.how;
    EXPECT_EQ(h, orig_h_) << c.how;
  }
}

// The child side of the test above; it does nothing in a normal run.
TEST(RandrChild, SetsModeAndEnds) {
  const char* how = std::getenv("DEMO_RANDR_CHILD");
  if (!how) GTEST_SKIP() << "run by ModeComesBackWhenTheProgramEndsWithoutRestoring";
  plat::DisplayMode m{};
  // The width check matters because the search may return a larger mode. Failures leave through
  // _Exit with 99 or 98, which the parent can tell from the expected 3.
  if (!plat::find_display_mode(640, 480, plat::screen_bits_per_pixel(), &m) || m.width != 640 ||
      !plat::set_display_mode(m))
    std::_Exit(99);
  int w = 0, h = 0;
  plat::screen_size(&w, &h);
  if (w != 640) std::_Exit(98);
  if (std::strcmp(how, "term") == 0) std::raise(SIGTERM);
  if (std::strcmp(how, "segv") == 0) std::raise(SIGSEGV);
  // Runs the exit handlers but does not unwind this function. It is also reached if a raised
  // signal did not end the process, and the parent then reports the wrong kind of ending.
  std::exit(3);
}

}  // namespace
