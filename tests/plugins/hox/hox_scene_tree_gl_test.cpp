/*
 * Runs the scene tree dialog in a real X11 window and drives it from outside. A small scene is
 * saved to a temporary file and a separate host program is started on it. The test then finds the
 * window by its title, which is the file's path, sends it key events and compares pixel snapshots
 * taken before and after. X calls and process exits complete at their own pace, so each wait goes
 * through one polling helper with a deadline. The child process must be reaped before the test
 * ends.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/scene/Node.hpp"
#include "tests/support/x_input.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The top-level window titled `title`, or 0.
::Window find_window(::Display* dpy, const std::string& title) {
  ::Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  // Only direct children of the root window are listed, so a window that a window manager has put
  // inside a frame is not matched.
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// The window's pixels below the combo box.
std::vector<unsigned long> tree_pixels(::Display* dpy, ::Window win) {
  XWindowAttributes attrs;
  // An empty result means "not ready yet", which lets callers poll. XGetImage on a window that is
  // not viewable raises an X error, and the default handler for that ends the process.
  if (!XGetWindowAttributes(dpy, win, &attrs) || attrs.map_state != IsViewable) return {};
  const int w = attrs.width, h = attrs.height - 20;
  XImage* image = XGetImage(dpy, win, 0, 20, w, h, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<unsigned long> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return px;
}

// Polls until `done` holds, at most `seconds`.
template <class F>
bool eventually(F done, double seconds = 10) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last try after the deadline, so a condition that came true during the final sleep still
  // counts.
  return done();
}

TEST(SceneTreeWindow, TheHostShowsTheSceneTreeWhichOpensWithTheKeyboardAndEndsWithEsc) {
  // A built scene: a root with one child.
  const std::string path = testing::TempDir() + "tree_window_" + std::to_string(getpid()) + ".hox";
  {
    SmartPointer<Node> root(new Node);
    root->SetName("root");
    SmartPointer<Node> child(new Node);
    child->SetName("child");
    root->AddChild(child);
    Stream stream;
    stream.Insert(root);
    ASSERT_TRUE(stream.SaveFile(path.c_str()));
  }

  // The real window: without the answering seam.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DEMO_SETUP=", 11) != 0) env_text.push_back(*e);
  std::vector<char*> env;
  // The pointers refer into the strings of env_text, so that vector must be complete first: a
  // later push_back could reallocate it and leave them dangling.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string exe = MAKE_SCENE;
  std::string show = "--show";
  char* argv[] = {exe.data(), show.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);

  ::Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  ::Window win = 0;
  std::vector<unsigned long> before;
  EXPECT_TRUE(eventually([&] { return (win = find_window(dpy, path)) != 0; })) << "no window titled " << path;
  if (win) {
    // Painted: the tree's white field with the file item drawn on it.
    EXPECT_TRUE(eventually([&] {
      before = tree_pixels(dpy, win);
      // On an empty snapshot any_of returns false without calling the lambda, so back() is never
      // reached on an empty vector.
      return std::any_of(before.begin(), before.end(), [&](unsigned long p) { return p != before.back(); });
    })) << "the tree was not drawn";
    // Down selects the file item, Right opens it, Down and Right open the scene's root.
    for (KeySym key : {XK_Down, XK_Right, XK_Down, XK_Right}) testx::send_key(dpy, win, key);
    std::vector<unsigned long> after;
    EXPECT_TRUE(eventually([&] {
      after = tree_pixels(dpy, win);
      // A failed snapshot is empty and would also differ from the first one, hence the check for
      // emptiness.
      return !after.empty() && after != before;
    })) << "the tree did not change";
    // Count the rows that gained ink: more than the file item's.
    size_t changed = 0;
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) changed += before[i] != after[i];
    EXPECT_GT(changed, 100u);
    testx::send_key(dpy, win, XK_Escape);
  }

  int status = -1;
  // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has been
  // reaped. A child that outlives the deadline is killed and then reaped by the blocking call.
  bool exited = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(exited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  XCloseDisplay(dpy);
  std::remove(path.c_str());
}

}  // namespace
