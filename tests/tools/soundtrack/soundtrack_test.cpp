/*
 * Checks the built soundtrack by decoding it and measuring the sound, then checks the tool and the
 * MP3 encoder behind it. The first test takes the file at SOUNDTRACK and compares its length,
 * loudness, stereo difference and fade with fixed bounds. The next two run the MAKE_SOUNDTRACK
 * command through the shell, with output paths in a scratch directory that lives as long as the
 * test. The last calls encode_mp3 directly. The expected length comes from composition_timing, so
 * a change there moves the expected size and frame count with it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "sound/decoder.hpp"
#include "sound/fsound.hpp"
#include "tools/composition_timing.hpp"
#include "tools/soundtrack/mp3_writer.hpp"

namespace {

constexpr int RATE = 44100;

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(plat::read_whole_file(path, bytes)) << path;
  return bytes;
}

// A fresh directory for files a test writes, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = testing::TempDir() + "soundtrack_XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern is the real path afterwards. On failure
    // path_ stays empty, which the tests assert against and the destructor skips.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs make_soundtrack with `args`; returns its exit status.
int run_tool(const std::vector<std::string>& args) {
  std::string command = MAKE_SOUNDTRACK;
  for (const std::string& arg : args) command.append(" '").append(arg).append("'");
  int status = std::system(command.c_str());
  // A command that did not exit by itself, for example one ended by a signal, gives -1, which is
  // no real exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Root mean square of one channel over frames [first, first + count).
double rms(const fsound::PcmBuffer& pcm, size_t first, size_t count, int channel) {
  double sum = 0.0;
  for (size_t i = first; i < first + count; ++i) {
    double v = pcm.samples[i * 2 + channel];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

// Frees the samples when the test ends, also when an ASSERT leaves it early.
struct Decoded {
  int error = -1;
  fsound::PcmBuffer pcm;
  ~Decoded() { pcm.release(); }
};

TEST(Soundtrack, DecodesToTheCompositionsLengthOfStereoWithoutGaps) {
  const std::vector<uint8_t> bytes = read_file(SOUNDTRACK);
  // 128 kbit/s for the composition's length.
  const double length = composition_timing::LENGTH;
  EXPECT_NEAR(static_cast<double>(bytes.size()), 16000.0 * length, 20000.0);
  Decoded d;
  d.error = fsound::decode_mp3(bytes.data(), bytes.size(), RATE, d.pcm);
  ASSERT_EQ(d.error, FSOUND_ERROR_NONE);
  // 172.5 s make 7,607,250 frames. The allowance of 882 is less than one MP3 frame of 1152
  // samples, so a whole frame too many or too few fails.
  ASSERT_NEAR(static_cast<double>(d.pcm.frames), length * RATE, 0.02 * RATE);

  // Every second but the fading last ones carries sound in both channels.
  for (int second = 0; second < int(length) - 3; ++second) {
    SCOPED_TRACE(second);
    for (int channel : {0, 1})
      EXPECT_GT(rms(d.pcm, static_cast<size_t>(second) * RATE + RATE / 4, RATE / 2, channel), 300.0);
  }
  // The channels differ: a stereo mix, not one signal twice.
  double difference = 0.0;
  int peak = 0;
  for (size_t i = 0; i < d.pcm.frames; ++i) {
    const int l = d.pcm.samples[i * 2], r = d.pcm.samples[i * 2 + 1];
    difference += std::abs(l - r);
    peak = std::max({peak, std::abs(l), std::abs(r)});
  }
  EXPECT_GT(difference / static_cast<double>(d.pcm.frames), 200.0);
  // Loud but not clipped, and faded out rather than cut off at the end.
  EXPECT_GT(peak, 20000);
  EXPECT_LT(peak, 32767);
  // The last 50 ms, 2205 frames.
  const size_t tail = RATE / 20;
  for (int channel : {0, 1})
    EXPECT_LT(rms(d.pcm, d.pcm.frames - tail, tail, channel), 30.0);
}

TEST(Soundtrack, EveryRunWritesTheSameBytes) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string again = plat::join_path(dir.path(), "music.mp3");
  ASSERT_EQ(run_tool({again}), 0);
  const std::vector<uint8_t> built = read_file(SOUNDTRACK);
  // Two empty files would compare equal, so the built one must hold something first.
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(read_file(again) == built);
}

TEST(Soundtrack, FailuresEndWithANonZeroStatus) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  EXPECT_NE(run_tool({}), 0);
  // The folder "missing" is never made, so the tool has nowhere to write.
  EXPECT_NE(run_tool({plat::join_path(dir.path(), "missing/music.mp3")}), 0);
}

TEST(Mp3Writer, RefusesArgumentsItCannotEncode) {
  const std::vector<int16_t> pcm(4096, 1000);
  struct Case {
    const char* what;
    const int16_t* left;
    const int16_t* right;
    size_t frames;
    int rate;
    int channels;
  };
  const Case cases[] = {
      {"no channels", pcm.data(), pcm.data(), pcm.size(), RATE, 0},
      {"three channels", pcm.data(), pcm.data(), pcm.size(), RATE, 3},
      {"no right channel", pcm.data(), nullptr, pcm.size(), RATE, 2},
      {"no samples", nullptr, nullptr, pcm.size(), RATE, 1},
      {"no frames", pcm.data(), pcm.data(), 0, RATE, 2},
      {"no rate", pcm.data(), pcm.data(), pcm.size(), 0, 2},
      {"a rate MP3 lacks", pcm.data(), pcm.data(), pcm.size(), 1000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with ten bytes, so the check below shows that a refusal empties the output and does
    // not just leave it alone.
    std::vector<uint8_t> out(10, 1);
    EXPECT_FALSE(encode_mp3(c.left, c.right, c.frames, c.rate, c.channels, out));
    EXPECT_TRUE(out.empty());
  }
  // A mono stream needs no right channel.
  std::vector<uint8_t> out;
  EXPECT_TRUE(encode_mp3(pcm.data(), nullptr, pcm.size(), RATE, 1, out));
  EXPECT_FALSE(out.empty());
}

}  // namespace
