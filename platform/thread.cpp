/*
 * Pairs a locked deque with a semaphore eventfd, so a thread can wait for messages and X events in
 * one poll. Both change under the same lock, one count per message, and Thread runs its body
 * against such a queue.
 */
#include "platform/thread.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

MsgQueue::MsgQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)) {}

MsgQueue::~MsgQueue() {
  if (fd_ >= 0) ::close(fd_);
}

bool MsgQueue::post(const ThreadMsg& msg) {
  std::lock_guard<std::mutex> g(lock_);
  if (closed_) return false;
  queue_.push_back(msg);
  // Counts one per message (semaphore mode), so the fd stays readable exactly while
  // messages wait.
  uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  return true;
}

bool MsgQueue::try_take(ThreadMsg& out) {
  std::lock_guard<std::mutex> g(lock_);
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  uint64_t v;
  // In semaphore mode a read takes off one count, matching the one message removed.
  while (::read(fd_, &v, sizeof v) < 0 && errno == EINTR) {
  }
  return true;
}

bool MsgQueue::wait(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

void MsgQueue::take(ThreadMsg& out) {
  while (!try_take(out)) wait(-1);
}

void MsgQueue::close() {
  std::lock_guard<std::mutex> g(lock_);
  closed_ = true;
}

std::unique_ptr<Thread> Thread::start(std::function<int(MsgQueue&)> body) {
  std::unique_ptr<Thread> t(new Thread);
  // The raw pointer stays valid for the body because the destructor joins before any member goes.
  Thread* self = t.get();
  t->thread_ = std::thread([self, body = std::move(body)] {
    self->result_ = body(self->queue_);
    // Closed after the result is stored; posts from here on return false.
    self->queue_.close();
  });
  return t;
}

Thread::~Thread() { join(); }

bool Thread::post(uint32_t id, uintptr_t wparam, intptr_t lparam) {
  return queue_.post(ThreadMsg{id, wparam, lparam});
}

int Thread::join() {
  // Joining happens once; later calls return the stored result.
  if (thread_.joinable()) thread_.join();
  return result_;
}

}  // namespace plat
