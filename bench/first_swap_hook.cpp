// Preloaded into a program that the start-up benchmark runs: the first glXSwapBuffers goes to
// the real one, waits until the X server has the frame, writes the monotonic clock's reading
// (nanoseconds, decimal) to the file descriptor named by BENCH_SWAP_FD, and ends the process
// at once. Without that variable it only passes the call on.
#include <GL/glx.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  using SwapFn = void (*)(Display*, GLXDrawable);
  static const SwapFn real = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  if (real) real(dpy, drawable);
  const char* fd_text = std::getenv("BENCH_SWAP_FD");
  if (!fd_text) return;
  XSync(dpy, False);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%lld\n",
                              (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  if (n > 0 && write(std::atoi(fd_text), line, size_t(n)) < 0) _exit(2);
  _exit(0);
}
