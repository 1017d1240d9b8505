#pragma once
// Threads with a message queue each, the counterpart of thread messages: a message posted
// to a thread waits in its queue until the thread takes it. The queue exists before the
// thread's body runs, so nothing posted right after start is lost.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

struct ThreadMsg {
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};

// Ends a thread's message loop; its wparam is the loop's result by convention.
constexpr uint32_t MSG_QUIT = 0x12;

class MsgQueue {
 public:
  MsgQueue();
  ~MsgQueue();
  MsgQueue(const MsgQueue&) = delete;
  MsgQueue& operator=(const MsgQueue&) = delete;

  // Never loses a message; false only when the queue was closed.
  bool post(const ThreadMsg& msg);
  // Takes the oldest message, if any.
  bool try_take(ThreadMsg& out);
  // Blocks until a message is there, and takes it.
  void take(ThreadMsg& out);
  // Waits at most timeout_ms (negative: forever) for a message, without taking it.
  bool wait(int timeout_ms);
  // An eventfd that is readable while messages wait, to poll together with an X connection.
  int wait_fd() const { return fd_; }
  // Refuses later posts.
  void close();

 private:
  std::mutex lock_;
  std::deque<ThreadMsg> queue_;
  bool closed_ = false;
  int fd_;
};

class Thread {
 public:
  // Starts `body` on a new thread with its own queue.
  static std::unique_ptr<Thread> start(std::function<int(MsgQueue&)> body);
  ~Thread();  // joins

  // Posts to the thread's queue; false once the thread has ended.
  bool post(uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0);
  // Waits without limit for the body to return, and gives its result.
  int join();

 private:
  Thread() = default;
  MsgQueue queue_;
  std::thread thread_;
  int result_ = 0;
};

}  // namespace plat
