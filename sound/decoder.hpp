#pragma once
// MP3 decoding into the output format: interleaved 16-bit stereo at the device's rate.
#include <cstddef>
#include <sys/types.h>

#include <cstdint>

struct mpg123_handle_struct;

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

// One MP3 stream decoded piece by piece, from a memory block read in place or from an open
// file, resampled to the output rate when the stream's rate differs and made stereo when it
// is mono. Positions count output frames from the stream's first one. Not thread-safe: its
// owner serialises the calls.
class Mp3DecoderC {
 public:
  Mp3DecoderC() = default;
  ~Mp3DecoderC();
  Mp3DecoderC(const Mp3DecoderC&) = delete;
  Mp3DecoderC& operator=(const Mp3DecoderC&) = delete;

  // Opens the `size` bytes at `data` (the caller keeps them alive while the decoder lives),
  // or the file open for reading as `fd` (the decoder closes it, also on failure). Returns
  // FSOUND_ERROR_NONE, or FSOUND_ERROR_UNKNOWN_FORMAT when no audio frame can be found,
  // FSOUND_ERROR_MEMORY or FSOUND_ERROR_FILE_LOAD.
  int open_memory(const uint8_t* data, size_t size, int rate);
  int open_file(int fd, int rate);

  // Decodes up to `frames` frames at the decoding position into `out`, and gives how many it
  // wrote: 0 only at the end, or where the stream is damaged past repair (ended() is then
  // true, and stays so until a seek succeeds).
  size_t decode(int16_t* out, size_t frames);
  // Moves the decoding position to `frame`, sample-exact. False past the end or where the
  // stream cannot be read (ended() is then true).
  bool seek(int64_t frame);
  // Where the frames start in the bytes, for seeks that go straight to their frame.
  struct SeekIndexC {
    SeekIndexC() = default;
    ~SeekIndexC();
    SeekIndexC(const SeekIndexC&) = delete;
    SeekIndexC& operator=(const SeekIndexC&) = delete;
    off_t* offsets = nullptr;  // of every step-th frame
    off_t step = 0;
    size_t fill = 0;
  };
  // Reads every frame header once into `index`, on a decoder of its own: it touches nothing
  // the decoding uses, so it may run beside decode() and seek(). False when nothing was found.
  bool scan(SeekIndexC& index) const;
  // Seeks from now on go through `index`. The decoding position stays, and so does the
  // length the stream's info frame gives.
  void use_index(const SeekIndexC& index);
  bool ended() const { return ended_; }

  // How the bytes are read, shared with the decoder library's reader callbacks.
  struct SourceC {
    const uint8_t* data = nullptr;  // a memory block, or
    int fd = -1;                    // a file
    size_t size = 0;
    size_t pos = 0;
  };

 private:
  int open(int rate);

  int rate_ = 0;
  long flags_ = 0;

  SourceC source_;
  mpg123_handle_struct* mh_ = nullptr;
  bool ended_ = false;
};

// Decodes the whole MP3 in `data` (read in place) into `out`, as Mp3DecoderC does piece by
// piece. Returns FSOUND_ERROR_NONE, or FSOUND_ERROR_UNKNOWN_FORMAT when no audio frame could
// be decoded, FSOUND_ERROR_MEMORY or FSOUND_ERROR_FILE_LOAD. A stream damaged after its first
// frames keeps what was decoded.
int decode_mp3(const uint8_t* data, size_t size, int rate, PcmBuffer& out);

}  // namespace fsound
