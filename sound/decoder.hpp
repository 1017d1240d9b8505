#pragma once
// MP3 decoding into the output format: interleaved 16-bit stereo at the device's rate.
#include <cstddef>
#include <cstdint>

namespace fsound {

// A growing block of interleaved stereo frames, freed by its owner with release().
struct PcmBuffer {
  int16_t* samples = nullptr;  // 2 per frame
  size_t frames = 0;
  size_t capacity_frames = 0;

  // False when memory runs out (the buffer keeps what it had).
  bool append(const int16_t* stereo, size_t frame_count);
  void release();
};

// Decodes the whole MP3 in `data` (read in place) into `out`, resampled to `rate` Hz when
// the stream's rate differs and made stereo when it is mono. Returns FSOUND_ERROR_NONE, or
// FSOUND_ERROR_UNKNOWN_FORMAT when no audio frame could be decoded, FSOUND_ERROR_MEMORY or
// FSOUND_ERROR_FILE_LOAD. A stream damaged after its first frames keeps what was decoded.
int decode_mp3(const uint8_t* data, size_t size, int rate, PcmBuffer& out);

}  // namespace fsound
