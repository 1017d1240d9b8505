#pragma once
// The soundtrack and the clock of the composition: while the music stream plays, the
// composition's time is the stream's position; without one, the millisecond timer.
#include <cstdint>
#include <string>

struct FSoundStream;

class MusicClockC {
 public:
  MusicClockC() = default;
  MusicClockC(const MusicClockC&) = delete;
  MusicClockC& operator=(const MusicClockC&) = delete;

  // An MP3 image in memory (not owned; kept alive until close_music), played instead of
  // the music file.
  void set_music_data(const void* data, uint32_t size);
  // The document's music file name.
  void set_music_file(const std::string& name);

  // Initialises the sound library and opens the stream. False when the library cannot be
  // initialised (after the "FMOD Error" box) or the stream cannot be opened; the
  // composition then runs on the timer.
  bool open_music();
  // Starts the stream from its beginning, or the timer clock at 0 when there is no stream.
  // `ticks_per_second` is the composition's tick rate.
  void start_music(double ticks_per_second);
  void stop_music();
  // Milliseconds since the start of the composition.
  int32_t get_music_time() const;
  // Closes the stream and the library (after stop_music).
  void close_music();

 private:
  bool playing_stream() const { return sound_initialised_ && stream_ && channel_ >= 0; }

  const void* music_data_ = nullptr;
  uint32_t music_size_ = 0;
  std::string music_file_;

  bool sound_initialised_ = false;
  FSoundStream* stream_ = nullptr;
  int channel_ = 0;

  int32_t timer_start_tick_ = 0;
  int32_t timer_start_ = 0;
  double ticks_per_second_ = 0.0;
};
