/*
 * Checks the message queue between threads, once through a running Thread and once on a bare
 * MsgQueue. Messages posted to a thread wait in its queue until the body takes them, in the order
 * they were posted; the body's return value comes out of join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/thread.hpp"

namespace {

constexpr uint32_t kProgress = 1025;

TEST(Thread, NoMessagePostedBeforeTheBodyReadsIsLost) {
  std::atomic<bool> go{false};
  std::vector<plat::ThreadMsg> seen;
  auto t = plat::Thread::start([&](plat::MsgQueue& q) {
    // Holds the body back until all 1001 messages are posted, so that none is taken while others
    // are still being sent.
    while (!go) {
    }
    for (;;) {
      plat::ThreadMsg m;
      q.take(m);
      if (m.id == plat::MSG_QUIT) return static_cast<int>(m.wparam);
      seen.push_back(m);
    }
  });
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(t->post(kProgress, i, -i));
  ASSERT_TRUE(t->post(plat::MSG_QUIT, 42));
  go = true;
  EXPECT_EQ(t->join(), 42);
  // The list is read only after join, when the thread that filled it has ended, so it needs no
  // lock.
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen[i].id, kProgress);
    EXPECT_EQ(seen[i].wparam, static_cast<uintptr_t>(i));
    EXPECT_EQ(seen[i].lparam, -i);
  }
  EXPECT_FALSE(t->post(kProgress)) << "posting to an ended thread fails";
  EXPECT_EQ(t->join(), 42) << "join is idempotent";
}

TEST(Thread, WaitFdIsReadableExactlyWhileMessagesWait) {
  plat::MsgQueue q;
  EXPECT_FALSE(q.wait(0));
  q.post({1, 0, 0});
  q.post({2, 0, 0});
  EXPECT_TRUE(q.wait(0));
  plat::ThreadMsg m;
  ASSERT_TRUE(q.try_take(m));
  EXPECT_EQ(m.id, 1u);
  // Taking one of two messages must not clear the signal while the other still waits.
  EXPECT_TRUE(q.wait(0));
  ASSERT_TRUE(q.try_take(m));
  EXPECT_EQ(m.id, 2u);
  EXPECT_FALSE(q.wait(0));
  EXPECT_FALSE(q.try_take(m));
  EXPECT_FALSE(q.wait(20)) << "times out when nothing arrives";
}

}  // namespace
