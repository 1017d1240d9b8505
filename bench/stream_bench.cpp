// Benchmark of the sound library's streams: a 300 s MP3 against a 60 s one of the same kind,
// side by side in one run. Prints as ratios (300 s over 60 s):
//   - the time FSOUND_Stream_Open takes on the memory block (median of several rounds);
//   - the resident memory the stream adds, with its buffer filled and its index scanned
//     after a second of play (each length measured in a fresh process, so that one
//     measurement's freed pages do not lower the other's).
// Needs no X server: the audio goes to SDL's dummy driver.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/ratio.hpp"
#include "platform/fs.hpp"
#include "sound/fsound.hpp"

namespace {

constexpr int OPEN_ROUNDS = 101;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

FSoundStream* open_block(const std::vector<uint8_t>& mp3) {
  return FSOUND_Stream_Open(reinterpret_cast<const char*>(mp3.data()), FSOUND_MODE_MEMORY, 0,
                            static_cast<int>(mp3.size()));
}

double resident_mb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return ok ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

// Milliseconds of one open, the stream closed again outside the measurement.
double open_ms(const std::vector<uint8_t>& mp3) {
  const auto start = std::chrono::steady_clock::now();
  FSoundStream* s = open_block(mp3);
  const auto end = std::chrono::steady_clock::now();
  if (!s) return -1.0;
  FSOUND_Stream_Close(s);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// In a child process: the resident memory a stream of `path` adds once it has played a
// second. Negative on failure.
double stream_resident_mb(const char* path) {
  int fds[2];
  if (pipe(fds) != 0) return -1.0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double added = -1.0;
    std::vector<uint8_t> mp3;
    if (plat::read_whole_file(path, mp3) && FSOUND_Init(44100, 32, 0)) {
      const double before = resident_mb();
      FSoundStream* s = open_block(mp3);
      if (s && FSOUND_Stream_Play(-1, s) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        added = resident_mb() - before;
      }
      FSOUND_Close();
    }
    (void)!write(fds[1], &added, sizeof added);
    _exit(0);
  }
  close(fds[1]);
  double added = -1.0;
  if (pid < 0 || read(fds[0], &added, sizeof added) != sizeof added) added = -1.0;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return added;
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Memory first, from children started before this process opens any audio.
  const double short_mb = stream_resident_mb(BENCH_MP3_60S);
  const double long_mb = stream_resident_mb(BENCH_MP3_300S);

  std::vector<uint8_t> short_mp3, long_mp3;
  if (!plat::read_whole_file(BENCH_MP3_60S, short_mp3) ||
      !plat::read_whole_file(BENCH_MP3_300S, long_mp3) || !FSOUND_Init(44100, 32, 0)) {
    std::fprintf(stderr, "stream_bench: cannot read the streams or open the audio\n");
    return 1;
  }
  std::vector<double> short_ms, long_ms;
  for (int round = 0; round < OPEN_ROUNDS; ++round) {
    short_ms.push_back(open_ms(short_mp3));
    long_ms.push_back(open_ms(long_mp3));
  }
  FSOUND_Close();
  if (short_mb < 0 || long_mb < 0 || *std::min_element(short_ms.begin(), short_ms.end()) < 0 ||
      *std::min_element(long_ms.begin(), long_ms.end()) < 0) {
    std::fprintf(stderr, "stream_bench: a stream did not open or play\n");
    return 1;
  }
  bench::print_ratio("stream open 300 s / 60 s", median(long_ms), median(short_ms), "ms", 1.2);
  bench::print_ratio("stream memory 300 s / 60 s", long_mb, short_mb, "MB", 1.2);
  return 0;
}
