#include "player/music_clock.hpp"

#include "platform/clock.hpp"
#include "platform/debug.hpp"
#include "platform/fs.hpp"
#include "platform/ui.hpp"
#include "player/fmod_binding.hpp"

namespace {

// Stream mode of the files the player opens; the memory bit is added for music data.
constexpr unsigned MUSIC_MODE = 0x2B;
// Mode of the second attempt, with the name's file part only.
constexpr unsigned MUSIC_MODE_FILE_PART = 0x2002B;

}  // namespace

void MusicClockC::set_music_data(const void* data, uint32_t size) {
  music_data_ = data;
  music_size_ = size;
}

void MusicClockC::set_music_file(const std::string& name) { music_file_ = name; }

bool MusicClockC::open_music() {
  if (!fmodlib::FSOUND_Init(44100, 32, 0)) {
    plat::message_box(fmod_error_text(fmodlib::FSOUND_GetError()), "FMOD Error", plat::Icon::Error);
    return false;
  }
  sound_initialised_ = true;

  if (music_data_) {
    plat::debug_out("load music data from memory\n");
    stream_ =
        fmodlib::FSOUND_Stream_Open(static_cast<const char*>(music_data_),
                                    MUSIC_MODE | FSOUND_MODE_MEMORY, static_cast<int>(music_size_));
    return stream_ != nullptr;
  }
  if (music_file_.empty()) return true;

  if (stream_) fmodlib::FSOUND_Stream_Close(stream_);
  stream_ = fmodlib::FSOUND_Stream_Open(music_file_.c_str(), MUSIC_MODE, 0);
  if (stream_) return true;
  // Names come from the authoring machine; the file may lie in the working directory.
  stream_ =
      fmodlib::FSOUND_Stream_Open(plat::file_part(music_file_).c_str(), MUSIC_MODE_FILE_PART, 0);
  return stream_ != nullptr;
}

void MusicClockC::start_music(double ticks_per_second) {
  if (sound_initialised_ && stream_) {
    fmodlib::FSOUND_Stream_SetTime(stream_, 0);
    channel_ = fmodlib::FSOUND_Stream_Play(-1, stream_);
    fmodlib::FSOUND_SetPan(channel_, -1);
    // A stream that does not play would hold the composition at its first frame.
    if (channel_ >= 0) return;
  }
  timer_start_tick_ = 0;
  ticks_per_second_ = ticks_per_second;
  const int32_t start_offset =
      ticks_per_second_ > 0.0 ? static_cast<int32_t>(timer_start_tick_ * 1000 / ticks_per_second_)
                              : 0;
  timer_start_ = plat::query_timer_ms() - start_offset;
}

void MusicClockC::stop_music() {
  if (stream_) fmodlib::FSOUND_Stream_Stop(stream_);
}

int32_t MusicClockC::get_music_time() const {
  if (playing_stream()) return fmodlib::FSOUND_Stream_GetTime(stream_);
  return plat::query_timer_ms() - timer_start_;
}

void MusicClockC::close_music() {
  if (!sound_initialised_) return;
  if (stream_) fmodlib::FSOUND_Stream_Close(stream_);
  fmodlib::FSOUND_Close();
  stream_ = nullptr;
  sound_initialised_ = false;
}
