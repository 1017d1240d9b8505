/*
 * Sends diagnostic text either to an installed sink or to a file descriptor chosen from the
 * environment. debug_printf formats and hands over to debug_out, which holds the one lock while it
 * delivers, so lines from several threads do not mix.
 */
#include "platform/debug.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace plat {
namespace {

struct DebugState {
  std::mutex lock;
  DebugSink sink = nullptr;
  void* user = nullptr;
  int fd = -2;  // -2: not yet chosen, -1: off
};

DebugState& state() {
  static DebugState s;
  return s;
}

// A file that cannot be opened falls back to stderr.
int default_fd() {
  const char* v = std::getenv("DEMO_DEBUG");
  if (!v || !*v || std::strcmp(v, "stderr") == 0) return STDERR_FILENO;
  if (std::strcmp(v, "off") == 0) return -1;
  int fd = ::open(v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return fd >= 0 ? fd : STDERR_FILENO;
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

void debug_out(const char* text) {
  if (!text) return;
  DebugState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.sink) {
    // The sink runs with the lock held and must not call debug_out or set_debug_sink itself.
    s.sink(text, s.user);
    return;
  }
  // Chosen at the first line that finds no sink, then kept.
  if (s.fd == -2) s.fd = default_fd();
  if (s.fd >= 0) write_all(s.fd, text, std::strlen(text));
}

void debug_printf(const char* fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    debug_out(small);
    return;
  }
  // n leaves out the terminator: 511 characters still fit the small buffer, 512 need 513 bytes
  // here.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, copy);
  va_end(copy);
  debug_out(big.c_str());
}

void set_debug_sink(DebugSink sink, void* user) {
  DebugState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.sink = sink;
  s.user = user;
}

}  // namespace plat
