// The player's music clock on the real sound library, bound by name as demo binds it.
#include "player/music_clock.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/debug.hpp"
#include "platform/fs.hpp"
#include "player/fmod_binding.hpp"
#include "tests/support/wall_clock.hpp"

namespace {

using wall::sleep_ms;

// Passed to start_music only. The tests compare get_music_time with wall milliseconds directly, so
// this rate must not scale the readings.
constexpr double TICKS_PER_SECOND = 2048.0;

class MusicClock : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument makes setenv overwrite. One test sets this variable to a driver that does
    // not exist, and this line undoes that for the tests run after it in the same process.
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    // Sends the error box to stderr, where a test can capture its text.
    ASSERT_EQ(setenv("DEMO_MSGBOX", "stderr", 1), 0);
    void* module = dlopen(FMOD_LIBRARY, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_TRUE(bind_fmod_module(module));
    ASSERT_TRUE(plat::read_whole_file(TONES_STEREO, mp3_));
  }
  // Runs even when an assertion ended the test early, and also after a test that has already
  // stopped the music, so a second stop_music must do no harm.
  void TearDown() override {
    clock_.stop_music();
    clock_.close_music();
  }

  wall::Advance advance_over(int ms) {
    return wall::advance_over([this] { return clock_.get_music_time(); }, ms);
  }

  MusicClockC clock_;
  // Declared after clock_ and so destroyed before it; the close in TearDown comes while these
  // bytes still exist.
  std::vector<uint8_t> mp3_;
};

// The comparison is exact, so the blank at the end of the text for code 12 counts. Codes 20, 25
// and -1 share one fallback text.
TEST(FmodErrorText, CodesOfTheTableAndUnknownOnes) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "No errors"},
      {3, "Error initializing output device."},
      {9, "File not found"},
      {12, "Not enough memory "},
      {19, "Required Mediaplayer codec is not installed"},
      {20, "Unknown error"},
      {25, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(fmod_error_text(c.code), c.text) << c.code;
}

TEST_F(MusicClock, WithoutADeviceTheBoxShowsTheErrorAndTheTimerRunsInRealTime) {
  // Must come before open_music, which is where the missing driver shows up as a failure.
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  clock_.set_music_data(mp3_.data(), static_cast<uint32_t>(mp3_.size()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(clock_.open_music());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[FMOD Error: error] Error initializing output device."), std::string::npos)
      << err;

  // Time between open and start must not count: if it did, the first reading would be at least 100
  // and miss the limit of 20.
  sleep_ms(100);
  clock_.start_music(TICKS_PER_SECOND);
  EXPECT_LT(clock_.get_music_time(), 20);
  const wall::Advance a = advance_over(400);
  EXPECT_NEAR(a.clock, a.wall, 15);
}

// Debug sink whose user pointer is the std::string that collects the text.
void collect_line(const char* text, void* user) { static_cast<std::string*>(user)->append(text); }

TEST_F(MusicClock, MusicDataPlaysFromMemoryAndTheClockStartsAtStart) {
  std::string debug;
  plat::set_debug_sink(collect_line, &debug);
  clock_.set_music_data(mp3_.data(), static_cast<uint32_t>(mp3_.size()));
  EXPECT_TRUE(clock_.open_music());
  // Removes the sink before the local string it points to goes out of scope.
  plat::set_debug_sink(nullptr, nullptr);
  EXPECT_EQ(debug, "load music data from memory\n");

  sleep_ms(200);  // loading time does not count
  clock_.start_music(TICKS_PER_SECOND);
  EXPECT_LT(clock_.get_music_time(), 40);
  const wall::Advance a = advance_over(400);
  // Wider than the 15 ms allowed for the timer: over 400 ms of wall time the playing stream may
  // report about 300 to 500.
  EXPECT_NEAR(a.clock, a.wall, 100);
  clock_.stop_music();
  // A stopped clock must stand completely still, hence the exact zero.
  EXPECT_EQ(advance_over(100).clock, 0);
}

// A name from the authoring machine is tried as it is, then by its file part in the
// working directory; a stream that cannot be opened leaves the timer clock.
TEST_F(MusicClock, MusicFileIsFoundByItsFilePartInTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The process id keeps test processes running at the same time out of each other's folder.
  std::string dir = testing::TempDir() + "music_clock_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  ASSERT_TRUE(plat::write_whole_file(plat::join_path(dir, "music.mp3"), mp3_.data(), mp3_.size()));
  ASSERT_EQ(chdir(dir.c_str()), 0);

  // Both kinds of path separator must be cut off to reach music.mp3. Nothing writes other.mp3 into
  // the folder, so that name fails to open.
  const struct {
    const char* name;
    bool opens;
  } cases[] = {
      {"music.mp3", true},
      {"C:\\Productions\\demo\\music.mp3", true},
      {"no/such/folder/music.mp3", true},
      {"C:\\Productions\\demo\\other.mp3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MusicClockC clock;
    clock.set_music_file(c.name);
    EXPECT_EQ(clock.open_music(), c.opens);
    wall::Stopwatch watch;
    clock.start_music(TICKS_PER_SECOND);
    sleep_ms(150);
    // Checked for the name that fails to open too, where the timer has to supply the time.
    EXPECT_NEAR(clock.get_music_time(), watch.ms(), 80);
    clock.stop_music();
    clock.close_music();
  }
  ASSERT_EQ(chdir(cwd), 0);
  system(("rm -rf '" + dir + "'").c_str());
}

// Having no music counts as a successful open, while data that cannot be decoded makes open_music
// return false. The clock must run in real time either way.
TEST_F(MusicClock, NoStreamMeansTheTimer) {
  const char text[] = "this is a letter, not a soundtrack";
  struct Case {
    const char* what;
    const void* data;
    uint32_t size;
    bool opens;
  } cases[] = {
      {"no music at all", nullptr, 0, true},
      {"bytes that are no mp3", text, sizeof text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MusicClockC clock;
    clock.set_music_data(c.data, c.size);
    EXPECT_EQ(clock.open_music(), c.opens);
    wall::Stopwatch watch;
    clock.start_music(TICKS_PER_SECOND);
    sleep_ms(200);
    EXPECT_NEAR(clock.get_music_time(), watch.ms(), 15);
    clock.close_music();
  }
}

// A library whose stream opens but never plays.
namespace silent {
signed char init(int, int, unsigned) { return 1; }
void close() {}
int get_error() { return 5; }
// A non-null pointer that marks success; the functions here never dereference it.
FSoundStream* open(const char*, unsigned, int, int) { return reinterpret_cast<FSoundStream*>(8); }
int play(int, FSoundStream*) { return -1; }
signed char ok(FSoundStream*) { return 1; }
signed char set_time(FSoundStream*, int) { return 1; }
// Stays at 0, so a clock that read its time from this stream would never advance.
int get_time(FSoundStream*) { return 0; }
signed char set_pan(int, int) { return 0; }

// Looks a function up by its exact name, ignores the module handle and gives null for names
// outside the table.
void* get_proc(void*, const char* name) {
  const struct {
    const char* name;
    void* proc;
  } procs[] = {
      {"FSOUND_Init", reinterpret_cast<void*>(init)},
      {"FSOUND_Close", reinterpret_cast<void*>(close)},
      {"FSOUND_GetError", reinterpret_cast<void*>(get_error)},
      {"FSOUND_Stream_Open", reinterpret_cast<void*>(open)},
      {"FSOUND_Stream_Play", reinterpret_cast<void*>(play)},
      {"FSOUND_Stream_Stop", reinterpret_cast<void*>(ok)},
      {"FSOUND_Stream_Close", reinterpret_cast<void*>(ok)},
      {"FSOUND_Stream_SetTime", reinterpret_cast<void*>(set_time)},
      {"FSOUND_Stream_GetTime", reinterpret_cast<void*>(get_time)},
      {"FSOUND_SetPan", reinterpret_cast<void*>(set_pan)},
  };
  for (const auto& p : procs)
    if (std::strcmp(p.name, name) == 0) return p.proc;
  return nullptr;
}
}  // namespace silent

TEST_F(MusicClock, AStreamThatDoesNotPlayLeavesTheTimer) {
  // Takes the place of the real library bound in SetUp, so it has to come before open_music.
  ASSERT_TRUE(bind_fmod_image(nullptr, silent::get_proc));
  clock_.set_music_data(mp3_.data(), static_cast<uint32_t>(mp3_.size()));
  // Opening succeeds because the failure comes only later, when play returns -1.
  EXPECT_TRUE(clock_.open_music());
  clock_.start_music(TICKS_PER_SECOND);
  const wall::Advance a = advance_over(200);
  // Following the stream would give an advance of 0 against about 200 ms of wall time, so only the
  // timer can pass.
  EXPECT_NEAR(a.clock, a.wall, 15);
}

}  // namespace
