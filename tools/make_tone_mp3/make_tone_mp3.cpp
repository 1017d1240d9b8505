// Writes the test soundtrack: an MP3 of `ms` milliseconds whose first half is a 440 Hz
// tone, the next quarter silence, and the last quarter a 1000 Hz tone (amplitude 0.5, the
// same in every channel). The encoder's info frame goes first, so that decoders know the
// exact sample count.
//   make_tone_mp3 <out.mp3> <rate> <channels 1|2> <ms>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// The tone pattern at sample `i` of `count`.
short tone_sample(long i, long count, int rate) {
  double f = 0.0;
  if (i < count / 2)
    f = 440.0;
  else if (i >= count * 3 / 4)
    f = 1000.0;
  if (f == 0.0) return 0;
  return static_cast<short>(16384.0 * std::sin(2.0 * PI * f * static_cast<double>(i) / rate));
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

  std::vector<short> pcm(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) pcm[static_cast<size_t>(i)] = tone_sample(i, count, rate);

  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 5);
  lame_set_bWriteVbrTag(lame, 1);
  if (lame_init_params(lame) < 0) return 1;

  std::vector<unsigned char> mp3(static_cast<size_t>(count) * 5 / 4 + 7200 + 16384);
  int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(count), mp3.data(),
                             static_cast<int>(mp3.size()));
  if (n < 0) return 1;
  int m = lame_encode_flush(lame, mp3.data() + n, static_cast<int>(mp3.size()) - n);
  if (m < 0) return 1;
  mp3.resize(static_cast<size_t>(n + m));
  // The info frame replaces the placeholder the encoder put first.
  unsigned char tag[2880];
  size_t tag_size = lame_get_lametag_frame(lame, tag, sizeof tag);
  lame_close(lame);
  if (tag_size == 0 || tag_size > mp3.size()) return 1;
  for (size_t i = 0; i < tag_size; ++i) mp3[i] = tag[i];

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  bool ok = std::fwrite(mp3.data(), 1, mp3.size(), f) == mp3.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
