// A stream decoded as it plays gives exactly the frames of the whole decode at every position
// it is read from, however the reader moves, and silence where there is no music.
#include "sound/stream_buffer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "platform/fs.hpp"
#include "sound/decoder.hpp"
#include "sound/fsound.hpp"
#include "tests/sound/tone_check.hpp"

namespace {

// A ring far shorter than the 2 s fixtures, so that most moves leave what it holds.
constexpr size_t AHEAD = 4096;

struct Whole {
  std::vector<int16_t> samples;  // the whole decode
  int16_t at(int64_t frame, int channel) const {
    const size_t i = static_cast<size_t>(frame) * 2 + static_cast<size_t>(channel);
    return i < samples.size() ? samples[i] : 0;  // silence past the end
  }
  int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

Whole decode_whole(const std::vector<uint8_t>& mp3) {
  fsound::PcmBuffer pcm;
  EXPECT_EQ(fsound::decode_mp3(mp3.data(), mp3.size(), tone::RATE, pcm), FSOUND_ERROR_NONE);
  Whole w;
  w.samples.assign(pcm.samples, pcm.samples + pcm.frames * 2);
  pcm.release();
  return w;
}

struct Read {
  int64_t at;
  size_t count;
};

// Largest difference between what the buffer gives for each read and the whole decode, and
// the first frame where it is found.
struct Difference {
  int worst = 0;
  int64_t frame = -1;
};
std::ostream& operator<<(std::ostream& out, const Difference& d) {
  return out << d.worst << " at frame " << d.frame;
}

Difference compare(fsound::StreamBufferC& buffer, const Whole& whole,
                   const std::vector<Read>& reads) {
  Difference diff;
  for (const Read& r : reads) {
    std::vector<int16_t> out(r.count * 2, 0x5555);
    buffer.read(r.at, out.data(), r.count);
    for (size_t i = 0; i < r.count; ++i)
      for (int c : {0, 1}) {
        const int d = std::abs(out[i * 2 + c] - whole.at(r.at + int64_t(i), c));
        if (d > diff.worst) diff = {d, r.at + int64_t(i)};
      }
  }
  return diff;
}

std::vector<uint8_t> read_fixture(const char* path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plat::read_whole_file(path, bytes)) << path;
  return bytes;
}

// Played through in device-sized pieces, then moved about: forward and back beyond what the
// ring holds, back a little (as a pause does), across the end and far past it, and to the
// start again. The stereo fixture is not resampled and comes out bit for bit; the mono one is
// resampled, where a seek may change the last bit of a sample but never the position.
TEST(StreamBuffer, EveryReadGivesTheFramesOfTheWholeDecode) {
  const int64_t end = static_cast<int64_t>(tone::frame_at_ms(2000));
  std::vector<Read> reads;
  for (int64_t at = 0; at < 20000; at += 1024) reads.push_back({at, 1024});
  const std::vector<Read> moves = {
      {20000 - 1500, 1024},  // back within the history
      {66150, 1024},         // forward past the ring
      {66150 + 1024, 3000},
      {1000, 777},           // back past the history
      {44100 - 1, 2},
      {end - 500, 1024},     // across the end
      {end + 100000, 512},   // far past it
      {0, 1024},             // and the start again
      {30000, 9000},         // more than one decoding step in one read
  };
  reads.insert(reads.end(), moves.begin(), moves.end());

  const struct {
    const char* path;
    int tolerance;
  } fixtures[] = {{TONES_STEREO, 0}, {TONES_MONO, 2}};
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.path);
    const std::vector<uint8_t> mp3 = read_fixture(f.path);
    const Whole whole = decode_whole(mp3);
    ASSERT_NEAR(double(whole.frames()), double(end), 64.0);
    fsound::Mp3DecoderC decoder;
    ASSERT_EQ(decoder.open_memory(mp3.data(), mp3.size(), tone::RATE), FSOUND_ERROR_NONE);
    fsound::StreamBufferC buffer;
    ASSERT_EQ(buffer.start(&decoder, AHEAD), FSOUND_ERROR_NONE);
    const Difference d = compare(buffer, whole, reads);
    EXPECT_LE(d.worst, f.tolerance) << d;
  }
}

// The same from a file, which the decoder reads as it goes; and after a move, the thread
// fills ahead so that the reads find their frames.
TEST(StreamBuffer, AFileStreamsLikeAMemoryBlock) {
  const Whole whole = decode_whole(read_fixture(TONES_STEREO));
  const int fd = open(TONES_STEREO, O_RDONLY);
  ASSERT_GE(fd, 0);
  fsound::Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_file(fd, tone::RATE), FSOUND_ERROR_NONE);
  fsound::StreamBufferC buffer;
  ASSERT_EQ(buffer.start(&decoder, AHEAD), FSOUND_ERROR_NONE);
  buffer.move_to(50000);
  std::vector<Read> reads;
  for (int64_t at = 50000; at < 50000 + 3 * int64_t(AHEAD); at += 1024) reads.push_back({at, 1024});
  reads.push_back({0, 4096});
  const Difference d = compare(buffer, whole, reads);
  EXPECT_EQ(d.worst, 0) << d;
}

// A damaged tail plays up to the damage, then silence, also when the reader moves into the
// damage and back. The index is scanned first here (the thread does it at some moment): the
// damage holds fewer frames than the info frame counts, and the seeks stay exact.
TEST(StreamBuffer, ADamagedTailPlaysUpToTheDamage) {
  std::vector<uint8_t> mp3 = read_fixture(TONES_STEREO);
  mp3.resize(mp3.size() / 2);
  mp3.insert(mp3.end(), 4096, 0xFF);
  const Whole whole = decode_whole(mp3);
  ASSERT_GT(whole.frames(), int64_t(tone::frame_at_ms(800)));
  fsound::Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_memory(mp3.data(), mp3.size(), tone::RATE), FSOUND_ERROR_NONE);
  fsound::Mp3DecoderC::SeekIndexC index;
  ASSERT_TRUE(decoder.scan(index));
  decoder.use_index(index);
  fsound::StreamBufferC buffer;
  ASSERT_EQ(buffer.start(&decoder, AHEAD), FSOUND_ERROR_NONE);
  const int64_t damage = whole.frames();
  const std::vector<Read> reads = {
      {int64_t(tone::frame_at_ms(1700)), 2048},  // in the damage, before decoding reached it
      {damage - 3000, 6000},                     // up to it and on
      {1000, 2048},                              // back in the music
      {damage - 10, 20},
  };
  const Difference d = compare(buffer, whole, reads);
  EXPECT_EQ(d.worst, 0) << d;
}

// Bytes that hold no frame at all do not open.
TEST(StreamBuffer, NoFrameIsAnUnknownFormat) {
  const std::vector<uint8_t> zeros(20000, 0);
  fsound::Mp3DecoderC decoder;
  EXPECT_EQ(decoder.open_memory(zeros.data(), zeros.size(), tone::RATE),
            FSOUND_ERROR_UNKNOWN_FORMAT);
}

}  // namespace
