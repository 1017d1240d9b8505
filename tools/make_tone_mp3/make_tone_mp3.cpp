// Writes the test soundtrack: an MP3 of `ms` milliseconds whose first half is a 440 Hz
// tone, the next quarter silence, and the last quarter a 1000 Hz tone (amplitude 0.5, the
// same in every channel).
//   make_tone_mp3 <out.mp3> <rate> <channels 1|2> <ms>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/soundtrack/mp3_writer.hpp"

namespace {

constexpr double PI = 3.14159265358979323846;

// The tone pattern at sample `i` of `count`.
int16_t tone_sample(long i, long count, int rate) {
  double f = 0.0;
  if (i < count / 2)
    f = 440.0;
  else if (i >= count * 3 / 4)
    f = 1000.0;
  if (f == 0.0) return 0;
  return static_cast<int16_t>(16384.0 * std::sin(2.0 * PI * f * static_cast<double>(i) / rate));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s out.mp3 rate channels ms\n", argv[0]);
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int channels = std::atoi(argv[3]);
  const long count = static_cast<long>(rate) * std::atol(argv[4]) / 1000;
  if (rate <= 0 || (channels != 1 && channels != 2) || count <= 0) return 2;

  std::vector<int16_t> pcm(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) pcm[static_cast<size_t>(i)] = tone_sample(i, count, rate);

  return write_mp3(argv[1], pcm.data(), pcm.data(), pcm.size(), rate, channels) ? 0 : 1;
}
