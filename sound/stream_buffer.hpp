#pragma once
// The decoded frames of one stream around its play position: a ring that a decoder thread
// keeps a few seconds ahead of the reader. A read that finds its frames missing (the thread
// fell behind, or the reader moved) decodes them itself, so every read gets exactly the
// stream's frames; past the end of the music it gets silence.
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "sound/decoder.hpp"

namespace fsound {

class StreamBufferC {
 public:
  StreamBufferC() = default;
  ~StreamBufferC();  // stops the thread
  StreamBufferC(const StreamBufferC&) = delete;
  StreamBufferC& operator=(const StreamBufferC&) = delete;

  // Takes frames from `decoder` (opened, at its first frame, kept by the caller while this
  // lives) into a ring holding `ahead_frames` beyond the reader plus a short history behind
  // it, decodes the first frames and starts the thread that fills the rest. Returns
  // FSOUND_ERROR_NONE, FSOUND_ERROR_MEMORY, or FSOUND_ERROR_UNKNOWN_FORMAT when the stream
  // gives no frame at all. Without a thread (none could be made) the reads decode what they
  // need.
  int start(Mp3DecoderC* decoder, size_t ahead_frames);

  // Writes frames [at, at + count) of the stream to `out`, silence where there is no music.
  void read(int64_t at, int16_t* out, size_t count);
  // The reader goes on from `at` next: the thread fills ahead from there.
  void move_to(int64_t at);

  // Frames kept behind the reader, for a reader that steps back a little (a pause gives back
  // the frames the device had not played yet).
  static constexpr size_t HISTORY_FRAMES = 16384;
  // At most this many frames are decoded in one step, the lock held.
  static constexpr size_t STEP_FRAMES = 4096;

 private:
  static void* thread_main(void* self);
  void fill_ahead();
  // Lock held for all of these.
  bool holds(int64_t at) const { return at >= first_ && at <= first_ + count_; }
  void reposition(int64_t at);
  void make_room();
  bool decode_step();

  Mp3DecoderC* decoder_ = nullptr;
  int16_t* ring_ = nullptr;  // capacity_ frames; frame f sits at f % capacity_
  size_t capacity_ = 0;

  std::mutex lock_;
  std::condition_variable wake_;
  int64_t first_ = 0;           // the first frame held
  int64_t count_ = 0;           // frames held, from first_ on; the decoder is at first_ + count_
  int64_t reader_ = 0;          // where the reader is, so that what lies behind can go
  int64_t end_ = INT64_MAX;     // no music from here on: decoding stopped here
  bool scanned_ = false;
  bool quit_ = false;
  bool has_thread_ = false;
  pthread_t thread_{};
};

}  // namespace fsound
