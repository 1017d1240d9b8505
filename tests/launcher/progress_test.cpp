/*
 * Checks the load progress messages from both ends. One test puts a recording thread in
 * g_progress_thread and reads the positions load_progress posts; the other feeds splash_thread
 * directly while its display cannot be opened.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "launcher/dialogs.hpp"

namespace {

TEST(Progress, EachCallPostsCounterTimes100Over45) {
  // Static because the thread function is a captureless lambda; cleared in case the test is
  // repeated in one process.
  static std::vector<uintptr_t> seen;
  seen.clear();
  g_progress_counter = 0;
  g_progress_thread = plat::Thread::start([](plat::MsgQueue& q) {
    for (;;) {
      plat::ThreadMsg m;
      q.take(m);
      if (m.id == plat::MSG_QUIT) return static_cast<int>(m.wparam);
      if (m.id == MSG_PROGRESS) seen.push_back(m.wparam);
    }
  });
  // One call as the load starts and one per top-level chunk: 37 chunks.
  for (int i = 0; i < 38; ++i) load_progress(0.5f);
  end_progress_thread();
  EXPECT_EQ(g_progress_thread, nullptr);
  ASSERT_EQ(seen.size(), 38u);
  // Integer division drops the fraction: call 1 gives 100 / 45 = 2, call 9 gives 20 and call 38
  // gives 3800 / 45 = 84.
  EXPECT_EQ(seen.front(), 2u);
  EXPECT_EQ(seen[8], 20u);
  EXPECT_EQ(seen.back(), 84u);
  // Past 45 calls the position goes on above 100; the bar clamps what it shows.
  for (int i = 0; i < 10; ++i) load_progress(1.0f);
  EXPECT_EQ(g_progress_counter, 48) << "counting goes on with no thread to post to";
  end_progress_thread();  // nothing to end
  g_progress_counter = 0;
}

TEST(Progress, TheThreadServesItsQueueAndReturnsTheQuitCodeEvenWithoutADisplay) {
  const char* display = getenv("DISPLAY");
  // Copied, since setenv may invalidate the pointer getenv returned.
  std::string saved = display ? display : "";
  ASSERT_EQ(setenv("DISPLAY", ":9999", 1), 0);
  auto t = plat::Thread::start(splash_thread);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(t->post(MSG_PROGRESS, i % 150));
  ASSERT_TRUE(t->post(plat::MSG_QUIT, 7));
  EXPECT_EQ(t->join(), 7);
  if (display) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_FALSE(t->post(MSG_PROGRESS, 1)) << "the thread has ended";
}

}  // namespace
