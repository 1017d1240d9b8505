// Start-up benchmark: the time from exec to the first frame on the screen, for demo playing
// its default composition in a window, against the floor program (glx_floor) that makes the
// same window and contexts and swaps once. Both run with the first-swap hook preloaded, which
// reports the moment the first swap is done and ends the process; the rounds alternate the
// two programs and the medians are compared. Needs an X server with GLX.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio.hpp"

namespace {

constexpr int ROUNDS = 9;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Runs `path` with the hook preloaded and returns the milliseconds from just before the exec
// to the end of its first swap; a negative value when it reported none.
double time_to_first_swap(const char* path, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return -1.0;
  const long long start = monotonic_ns();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("LD_PRELOAD", BENCH_SWAP_HOOK, 1);
    setenv("BENCH_SWAP_FD", std::to_string(fds[1]).c_str(), 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // The program's own output would only interleave with the figures.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1.0;
  }
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (text.empty()) return -1.0;
  return double(std::atoll(text.c_str()) - start) / 1e6;
}

}  // namespace

int main() {
  // demo in a window, without sound, its setup dialog answered at once.
  const std::vector<std::string> demo_env = {"DEMO_SETUP=windowed,run", "SDL_AUDIODRIVER=dummy",
                                             "DEMO_MSGBOX=stderr"};
  std::vector<double> demo, floor;
  for (int round = 0; round < ROUNDS; ++round) {
    const double d = time_to_first_swap(BENCH_DEMO, demo_env);
    const double f = time_to_first_swap(BENCH_FLOOR, {});
    if (d < 0.0 || f < 0.0) {
      std::fprintf(stderr, "startup_bench: %s reported no first frame\n",
                   d < 0.0 ? BENCH_DEMO : BENCH_FLOOR);
      return 1;
    }
    demo.push_back(d);
    floor.push_back(f);
  }
  std::printf("exec to first frame, median of %d: demo %.1f ms, floor %.1f ms\n", ROUNDS,
              median(demo), median(floor));
  bench::print_ratio("exec to first frame", median(demo), median(floor), "ms", 1.5);
  return 0;
}
