#include "sound/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/fs.hpp"
#include "sound/fsound.hpp"
#include "tests/sound/tone_check.hpp"
#include "tests/support/wall_clock.hpp"

namespace {

struct Decoded {
  int error;
  fsound::PcmBuffer pcm;
  ~Decoded() { pcm.release(); }
};

void decode(const std::vector<uint8_t>& bytes, Decoded& out) {
  out.error = fsound::decode_mp3(bytes.data(), bytes.size(), tone::RATE, out.pcm);
}

std::vector<uint8_t> read_fixture(const char* path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::read_whole_file(path, bytes)) << path;
  return bytes;
}

// Both fixtures hold 2 s: 440 Hz for 1 s, silence for 0.5 s, 1000 Hz for 0.5 s. Decoded
// output is stereo at 44100 Hz whatever the file's rate and channels.
TEST(Mp3Decoder, DecodesTheTonesSampleExactInBothChannels) {
  for (const char* path : {TONES_STEREO, TONES_MONO}) {
    SCOPED_TRACE(path);
    Decoded d;
    decode(read_fixture(path), d);
    ASSERT_EQ(d.error, FSOUND_ERROR_NONE);
    // The info frame gives the exact length; resampling may shift it by a few frames.
    EXPECT_NEAR(static_cast<double>(d.pcm.frames), tone::frame_at_ms(2000), 64.0);
    const int16_t* s = d.pcm.samples;
    for (int channel : {0, 1}) {
      EXPECT_NEAR(tone::frequency(s, tone::frame_at_ms(100), tone::frame_at_ms(800), channel),
                  440.0, 5.0);
      EXPECT_NEAR(tone::frequency(s, tone::frame_at_ms(1600), tone::frame_at_ms(300), channel),
                  1000.0, 10.0);
    }
    EXPECT_GT(tone::peak(s, tone::frame_at_ms(100), tone::frame_at_ms(800)), 12000);
    EXPECT_LT(tone::peak(s, tone::frame_at_ms(1100), tone::frame_at_ms(300)), 300);
  }
}

TEST(Mp3Decoder, ADamagedTailKeepsWhatCameBefore) {
  std::vector<uint8_t> bytes = read_fixture(TONES_STEREO);
  bytes.resize(bytes.size() / 2);
  bytes.insert(bytes.end(), 4096, 0xFF);
  Decoded d;
  decode(bytes, d);
  ASSERT_EQ(d.error, FSOUND_ERROR_NONE);
  EXPECT_GT(d.pcm.frames, tone::frame_at_ms(800));
  EXPECT_LT(d.pcm.frames, tone::frame_at_ms(1500));
  EXPECT_NEAR(tone::frequency(d.pcm.samples, tone::frame_at_ms(100), tone::frame_at_ms(600), 0),
              440.0, 5.0);
}

// The mono fixture is resampled, where the decoder's work on the first frame grows with the
// info frame's frame count: a count the block cannot hold is taken for forged and ignored, so
// the stream decodes quickly, to about its real length.
TEST(Mp3Decoder, AnInfoFrameCountPastTheBlockIsIgnored) {
  std::vector<uint8_t> bytes = read_fixture(TONES_MONO);
  const uint8_t info[] = {'I', 'n', 'f', 'o', 0, 0, 0, 0x0F};  // frame count first of 4 fields
  const auto tag = std::search(bytes.begin(), bytes.end(), std::begin(info), std::end(info));
  ASSERT_NE(tag, bytes.end());
  const uint8_t forged[] = {0x7F, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(forged), std::end(forged), tag + 8);
  Decoded d;
  wall::Stopwatch watch;
  decode(bytes, d);
  EXPECT_LT(watch.ms(), 5000);
  ASSERT_EQ(d.error, FSOUND_ERROR_NONE);
  EXPECT_NEAR(static_cast<double>(d.pcm.frames), tone::frame_at_ms(2000), tone::frame_at_ms(200));
  EXPECT_NEAR(tone::frequency(d.pcm.samples, tone::frame_at_ms(200), tone::frame_at_ms(700), 0),
              440.0, 5.0);
}

TEST(Mp3Decoder, BytesWithoutAnAudioFrameAreAnUnknownFormat) {
  const std::vector<std::vector<uint8_t>> blocks = {
      std::vector<uint8_t>(1),
      std::vector<uint8_t>(100000, 0),
      std::vector<uint8_t>{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F,
                           0x7F},  // tag longer than the block
      [] {
        std::vector<uint8_t> text(5000);
        for (size_t i = 0; i < text.size(); ++i) text[i] = "no sound here. "[i % 15];
        return text;
      }(),
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    Decoded d;
    decode(blocks[i], d);
    EXPECT_EQ(d.error, FSOUND_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(d.pcm.frames, 0u);
    EXPECT_EQ(d.pcm.samples, nullptr);
  }
}

}  // namespace
