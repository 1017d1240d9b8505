/*
 * Records the first stop signal in an atomic and makes a pipe readable, so a loop blocked in poll
 * wakes up. The byte is never read here, which keeps the descriptor readable from then on.
 */
#include "platform/stop_signal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace plat {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "read and written from a signal handler");

// Only async-signal-safe work: an atomic store and a write to the pipe.
void on_stop_signal(int sig) {
  const int saved = errno;
  int none = 0;
  // Succeeds just while the value is 0, so a later signal does not replace the first.
  g_signal.compare_exchange_strong(none, sig);
  const char byte = 1;
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &byte, 1);  // full pipe: readable already
  errno = saved;
}

}  // namespace

void watch_stop_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The pipe is made before the handlers that write to it. If that fails, signals are still
    // recorded but there is no descriptor to poll.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    for (int sig : kStopSignals) {
      struct sigaction previous {};
      if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = on_stop_signal;
      sigemptyset(&sa.sa_mask);
      // SA_RESETHAND restores a signal's default action once its handler is entered.
      sa.sa_flags = SA_RESTART | SA_RESETHAND;
      sigaction(sig, &sa, nullptr);
    }
  });
}

int stop_signal() { return g_signal.load(std::memory_order_relaxed); }

int stop_signal_fd() { return g_pipe[0]; }

}  // namespace plat
