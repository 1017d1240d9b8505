#include "sound/stream_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/fsound.hpp"

namespace fsound {

namespace {
constexpr size_t FRAME_BYTES = 2 * sizeof(int16_t);
}

StreamBufferC::~StreamBufferC() {
  if (has_thread_) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    pthread_join(thread_, nullptr);
  }
  std::free(ring_);
}

int StreamBufferC::start(Mp3DecoderC* decoder, size_t ahead_frames) {
  decoder_ = decoder;
  capacity_ = ahead_frames + HISTORY_FRAMES + STEP_FRAMES;
  ring_ = static_cast<int16_t*>(std::malloc(capacity_ * FRAME_BYTES));
  if (!ring_) return FSOUND_ERROR_MEMORY;
  // No thread yet: nothing else touches the ring.
  if (!decode_step()) return FSOUND_ERROR_UNKNOWN_FORMAT;
  has_thread_ = pthread_create(&thread_, nullptr, thread_main, this) == 0;
  return FSOUND_ERROR_NONE;
}

void* StreamBufferC::thread_main(void* self) {
  static_cast<StreamBufferC*>(self)->fill_ahead();
  return nullptr;
}

void StreamBufferC::fill_ahead() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!quit_) {
    if (!scanned_) {
      // Once, before filling, and without the lock (the reads go on meanwhile): later seeks
      // then find their frame in the index.
      scanned_ = true;
      hold.unlock();
      Mp3DecoderC::SeekIndexC index;
      const bool found = decoder_->scan(index);
      hold.lock();
      if (found) decoder_->use_index(index);
      continue;
    }
    make_room();
    const bool full = count_ == static_cast<int64_t>(capacity_);
    if (full || first_ + count_ >= end_ || !decode_step()) wake_.wait(hold);
  }
}

void StreamBufferC::reposition(int64_t at) {
  first_ = at;
  count_ = 0;
  if (at < end_ && !decoder_->seek(at)) end_ = at;  // past the end, or unreadable there
}

// Lets go of frames the reader has left behind, beyond the history.
void StreamBufferC::make_room() {
  if (count_ < static_cast<int64_t>(capacity_)) return;
  const int64_t keep_from = reader_ - static_cast<int64_t>(HISTORY_FRAMES);
  const int64_t drop = std::clamp<int64_t>(keep_from - first_, 0, count_);
  first_ += drop;
  count_ -= drop;
}

// Decodes the next frames into the ring's free space. False at the end of the music.
bool StreamBufferC::decode_step() {
  const int64_t next = first_ + count_;
  const size_t at = static_cast<size_t>(next % static_cast<int64_t>(capacity_));
  const size_t room = std::min(capacity_ - static_cast<size_t>(count_), capacity_ - at);
  if (room == 0) return false;
  const size_t got = decoder_->decode(ring_ + at * 2, std::min(room, STEP_FRAMES));
  count_ += static_cast<int64_t>(got);
  if (got == 0) end_ = std::min(end_, next);
  return got > 0;
}

void StreamBufferC::read(int64_t at, int16_t* out, size_t count) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    reader_ = at;
    int64_t pos = at;
    size_t written = 0;
    while (written < count) {
      if (pos >= end_) break;
      if (!holds(pos)) {
        reposition(pos);
        continue;
      }
      const int64_t held = first_ + count_ - pos;
      if (held == 0) {
        reader_ = pos;
        make_room();
        if (!decode_step()) break;
        continue;
      }
      // Up to the ring's wrap, at most.
      const size_t from = static_cast<size_t>(pos % static_cast<int64_t>(capacity_));
      const size_t n = std::min({count - written, static_cast<size_t>(held), capacity_ - from});
      std::memcpy(out + written * 2, ring_ + from * 2, n * FRAME_BYTES);
      written += n;
      pos += static_cast<int64_t>(n);
    }
    std::memset(out + written * 2, 0, (count - written) * FRAME_BYTES);
    reader_ = at + static_cast<int64_t>(count);
  }
  wake_.notify_one();
}

void StreamBufferC::move_to(int64_t at) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    reader_ = at;
    if (!holds(at)) reposition(at);
  }
  wake_.notify_one();
}

}  // namespace fsound
