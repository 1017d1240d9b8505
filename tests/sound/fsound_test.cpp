// The sound library through its C interface, on SDL's dummy driver (which consumes audio in
// real time) and its disk driver (which writes the mixed output to a file).
#include "sound/fsound.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "sound/decoder.hpp"
#include "tests/sound/tone_check.hpp"
#include "tests/support/wall_clock.hpp"

namespace {

using wall::sleep_ms;

// Everything else is hidden, so the library's code never mixes with the program's.
TEST(SoundLibraryExports, AreExactlyTheTenEntryPoints) {
  std::FILE* nm = popen(("nm -D --defined-only '" + std::string(FMOD_LIBRARY) + "'").c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  const std::set<std::string> expected = {
      "FSOUND_Close",          "FSOUND_GetError",       "FSOUND_Init",        "FSOUND_SetPan",
      "FSOUND_Stream_Close",   "FSOUND_Stream_GetTime", "FSOUND_Stream_Open", "FSOUND_Stream_Play",
      "FSOUND_Stream_SetTime", "FSOUND_Stream_Stop"};
  EXPECT_EQ(names, expected);
}

class SoundLibrary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    ASSERT_TRUE(plat::read_whole_file(TONES_STEREO, mp3_));
  }
  void TearDown() override { FSOUND_Close(); }

  FSoundStream* open_tones() {
    return FSOUND_Stream_Open(reinterpret_cast<const char*>(mp3_.data()), 0x802B, 0,
                              static_cast<int>(mp3_.size()));
  }

  std::vector<uint8_t> mp3_;
};

TEST_F(SoundLibrary, WithoutAnOutputDeviceInitFailsAndNothingOpens) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  EXPECT_FALSE(FSOUND_Init(44100, 32, 0));
  EXPECT_EQ(FSOUND_GetError(), FSOUND_ERROR_OUTPUT_INIT);
  EXPECT_EQ(open_tones(), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FSOUND_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(FSOUND_Stream_Play(-1, nullptr), -1);
  EXPECT_EQ(FSOUND_GetError(), FSOUND_ERROR_NOT_INITIALIZED);
}

// The program answers Ctrl+C and kill itself: starting the audio installs no handler.
TEST_F(SoundLibrary, InitLeavesTheStopSignalsAlone) {
  auto handler = [](int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
  };
  for (int sig : {SIGINT, SIGTERM}) ASSERT_EQ(handler(sig), SIG_DFL) << sig;
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  for (int sig : {SIGINT, SIGTERM}) EXPECT_EQ(handler(sig), SIG_DFL) << sig;
}

// Without a session bus to find, starting the audio must not fork the player to launch one
// (SDL asks libdbus for the bus, which would run dbus-launch for an X display), and it leaves
// the environment as it found it. SDL keeps its bus state for the whole process, so the check
// runs in a freshly started copy of the test program.
int g_forks = 0;

TEST_F(SoundLibrary, InitLaunchesNoSessionBus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string runtime = testing::TempDir() + "no-bus-runtime";
        mkdir(runtime.c_str(), 0700);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        pthread_atfork([] { ++g_forks; }, nullptr, nullptr);
        const bool init = FSOUND_Init(44100, 32, 0) != 0;
        FSOUND_Close();
        std::fprintf(stderr, "init %d forks %d address %s\n", init, g_forks,
                     getenv("DBUS_SESSION_BUS_ADDRESS") ? "set" : "unset");
        _exit(init && g_forks == 0 && !getenv("DBUS_SESSION_BUS_ADDRESS") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "init 1 forks 0 address unset");
}

TEST_F(SoundLibrary, FailuresReportTheirErrorCodes) {
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  FSoundStream* s = open_tones();
  ASSERT_NE(s, nullptr);
  const char text[] = "not an mp3 at all, only words and more words and more words";
  FSoundStream* stranger = reinterpret_cast<FSoundStream*>(mp3_.data());
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the call succeeded
    int error;
  } cases[] = {
      {"second init", [] { return FSOUND_Init(44100, 32, 0) != 0; },
       FSOUND_ERROR_ALREADY_INITIALIZED},
      {"missing file",
       [] { return FSOUND_Stream_Open("no/such/music.mp3", 0x2B, 0, 0) != nullptr; },
       FSOUND_ERROR_FILE_NOT_FOUND},
      {"folder as file", [] { return FSOUND_Stream_Open("/", 0x2B, 0, 0) != nullptr; },
       FSOUND_ERROR_FILE_LOAD},
      {"text block", [&] { return FSOUND_Stream_Open(text, 0x802B, 0, sizeof text) != nullptr; },
       FSOUND_ERROR_UNKNOWN_FORMAT},
      {"empty block", [&] { return FSOUND_Stream_Open(text, 0x802B, 0, 0) != nullptr; },
       FSOUND_ERROR_INVALID_PARAMETER},
      {"null name", [] { return FSOUND_Stream_Open(nullptr, 0x2B, 0, 0) != nullptr; },
       FSOUND_ERROR_INVALID_PARAMETER},
      {"offset", [&] { return FSOUND_Stream_Open(text, 0x802B, 4, sizeof text) != nullptr; },
       FSOUND_ERROR_INVALID_PARAMETER},
      {"channel 5", [&] { return FSOUND_Stream_Play(5, s) >= 0; }, FSOUND_ERROR_INVALID_PARAMETER},
      {"unknown handle", [&] { return FSOUND_Stream_Play(-1, stranger) >= 0; },
       FSOUND_ERROR_INVALID_PARAMETER},
      {"negative time", [&] { return FSOUND_Stream_SetTime(s, -1) != 0; },
       FSOUND_ERROR_INVALID_PARAMETER},
      {"pan", [] { return FSOUND_SetPan(0, 128) != 0; }, FSOUND_ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(FSOUND_GetError(), c.error);
  }
  EXPECT_EQ(FSOUND_Stream_GetTime(stranger), 0);
  EXPECT_TRUE(FSOUND_SetPan(0, -1));
  EXPECT_TRUE(FSOUND_Stream_Close(s));
  EXPECT_FALSE(FSOUND_Stream_Close(s));  // closed already
}

TEST_F(SoundLibrary, OpensAFileRelativeToTheWorkingDirectory) {
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  char dir[4096];
  ASSERT_NE(getcwd(dir, sizeof dir), nullptr);
  ASSERT_EQ(chdir(plat::split_path(TONES_STEREO).dir.c_str()), 0);
  FSoundStream* s = FSOUND_Stream_Open(plat::file_part(TONES_STEREO).c_str(), 0x2B, 0, 0);
  ASSERT_EQ(chdir(dir), 0);
  EXPECT_NE(s, nullptr);
}

// The position follows real time from the start of play, also past the end of the music
// (2 s), where the stream plays silence.
TEST_F(SoundLibrary, PositionFollowsRealTimeAndKeepsGoingPastTheEnd) {
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  FSoundStream* s = open_tones();
  ASSERT_NE(s, nullptr);
  sleep_ms(150);  // the stream has not started: its position stays at 0
  EXPECT_EQ(FSOUND_Stream_GetTime(s), 0);

  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 0));
  wall::Stopwatch watch;
  ASSERT_EQ(FSOUND_Stream_Play(-1, s), 0);
  EXPECT_LT(FSOUND_Stream_GetTime(s), 40);
  int last = 0;
  while (watch.ms() < 500) {
    int t = FSOUND_Stream_GetTime(s);
    ASSERT_GE(t, last);  // never goes back
    last = t;
    sleep_ms(2);
  }
  EXPECT_NEAR(FSOUND_Stream_GetTime(s), watch.ms(), 100);

  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 1900));
  wall::Stopwatch after_seek;
  sleep_ms(500);
  EXPECT_NEAR(FSOUND_Stream_GetTime(s), 1900 + after_seek.ms(), 100);
}

TEST_F(SoundLibrary, StopHoldsThePositionAndPlayResumesFromIt) {
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  FSoundStream* s = open_tones();
  ASSERT_NE(s, nullptr);
  wall::Stopwatch watch;
  ASSERT_EQ(FSOUND_Stream_Play(-1, s), 0);
  sleep_ms(300);
  ASSERT_TRUE(FSOUND_Stream_Stop(s));
  const int held = FSOUND_Stream_GetTime(s);
  EXPECT_NEAR(held, watch.ms(), 100);
  auto position = [s] { return FSOUND_Stream_GetTime(s); };
  EXPECT_EQ(wall::advance_over(position, 200).clock, 0);
  ASSERT_EQ(FSOUND_Stream_Play(-1, s), 0);
  const wall::Advance a = wall::advance_over(position, 200);
  EXPECT_NEAR(a.clock, a.wall, 100);
}

// The output of SDL's disk driver, next to the whole decode of the same stream.
class DiskOutput {
 public:
  explicit DiskOutput(const std::vector<uint8_t>& mp3)
      : path_(testing::TempDir() + "fsound_disk_" + std::to_string(getpid()) + ".raw") {
    EXPECT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    EXPECT_EQ(setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1), 0);
    EXPECT_EQ(fsound::decode_mp3(mp3.data(), mp3.size(), tone::RATE, decoded_), FSOUND_ERROR_NONE);
  }
  ~DiskOutput() {
    unlink(path_.c_str());
    decoded_.release();
  }
  // Reads what was played, once the library is closed.
  bool collect() {
    if (!plat::read_whole_file(path_, bytes_)) return false;
    played_ = reinterpret_cast<const int16_t*>(bytes_.data());
    played_frames_ = bytes_.size() / 4;
    return true;
  }
  // Played frames from `p` on equal decoded frames from `d` on, `count` of them (false for
  // frames before the first, such as p = 0 - 1).
  bool frames_equal(size_t p, size_t d, size_t count) const {
    return p <= played_frames_ && count <= played_frames_ - p && d <= decoded_.frames &&
           count <= decoded_.frames - d &&
           std::equal(played_ + p * 2, played_ + (p + count) * 2, decoded_.samples + d * 2);
  }
  // The first played frame from `from` on where 1024 frames from decoded frame `d` on were
  // played, or played_frames().
  size_t find(size_t from, size_t d) const {
    size_t at = from;
    while (at < played_frames_ && !frames_equal(at, d, 1024)) ++at;
    return at;
  }
  size_t first_sound() const {
    size_t first = 0;
    while (first < played_frames_ && played_[first * 2] == 0 && played_[first * 2 + 1] == 0)
      ++first;
    return first;
  }
  size_t decoded_lead() const {
    size_t lead = 0;
    while (decoded_.samples[lead * 2] == 0 && decoded_.samples[lead * 2 + 1] == 0) ++lead;
    return lead;
  }
  const int16_t* played() const { return played_; }
  size_t played_frames() const { return played_frames_; }

 private:
  std::string path_;
  fsound::PcmBuffer decoded_;
  std::vector<uint8_t> bytes_;
  const int16_t* played_ = nullptr;
  size_t played_frames_ = 0;
};

// With the disk driver the played samples are the decoded ones, without gaps, and a seek
// starts exactly at the frame of its time.
TEST_F(SoundLibrary, PlaysTheDecodedSamplesAndSeeksToTheFrame) {
  DiskOutput out(mp3_);
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  FSoundStream* s = open_tones();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 0));
  ASSERT_EQ(FSOUND_Stream_Play(-1, s), 0);
  sleep_ms(700);
  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 1500));
  sleep_ms(300);
  FSOUND_Close();
  ASSERT_TRUE(out.collect());

  // Silence until play, then the music from its first frame for at least half a second.
  const size_t first = out.first_sound();
  EXPECT_TRUE(out.frames_equal(first, out.decoded_lead(), tone::frame_at_ms(500)))
      << "played from frame " << first;

  // After the seek the output goes on with frame 66150 (1500 ms), and not with the one before.
  const size_t seek = tone::frame_at_ms(1500);
  const size_t at = out.find(first, seek);
  ASSERT_LT(at, out.played_frames()) << "the frames after the seek were never played";
  EXPECT_FALSE(out.frames_equal(at - 1, seek - 1, 1));
  EXPECT_NEAR(tone::frequency(out.played(), at, 4096, 1), 1000.0, 15.0);
}

// A seek far back, to frames decoded and let go of long before, lands on its frame as well;
// so does one far ahead of what was decoded.
TEST_F(SoundLibrary, SeeksBeyondTheDecodedFramesLandOnTheirFrame) {
  DiskOutput out(mp3_);
  ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  FSoundStream* s = open_tones();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 1700));
  ASSERT_EQ(FSOUND_Stream_Play(-1, s), 0);
  sleep_ms(200);
  ASSERT_TRUE(FSOUND_Stream_SetTime(s, 250));
  sleep_ms(300);
  FSOUND_Close();
  ASSERT_TRUE(out.collect());

  const size_t start = tone::frame_at_ms(1700), back = tone::frame_at_ms(250);
  const size_t first = out.find(0, start);
  ASSERT_LT(first, out.played_frames()) << "the first seek's frames were never played";
  EXPECT_FALSE(out.frames_equal(first - 1, start - 1, 1));
  const size_t at = out.find(first, back);
  ASSERT_LT(at, out.played_frames()) << "the frames after the seek back were never played";
  EXPECT_FALSE(out.frames_equal(at - 1, back - 1, 1));
  EXPECT_TRUE(out.frames_equal(at, back, 4096));
}

}  // namespace
