#include "sound/decoder.hpp"

#include <mpg123.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/fsound.hpp"

namespace fsound {

bool PcmBuffer::append(const int16_t* stereo, size_t frame_count) {
  if (frame_count > capacity_frames - frames) {
    size_t want = capacity_frames ? capacity_frames * 2 : 65536;
    while (want - frames < frame_count) want *= 2;
    void* grown = std::realloc(samples, want * 2 * sizeof(int16_t));
    if (!grown) return false;
    samples = static_cast<int16_t*>(grown);
    capacity_frames = want;
  }
  std::memcpy(samples + frames * 2, stereo, frame_count * 2 * sizeof(int16_t));
  frames += frame_count;
  return true;
}

void PcmBuffer::release() {
  std::free(samples);
  *this = PcmBuffer{};
}

namespace {

// mpg123 reads the block through these, so it is never copied.
struct BlockReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

ssize_t read_block(void* handle, void* buf, size_t count) {
  auto* r = static_cast<BlockReader*>(handle);
  size_t n = count < r->size - r->pos ? count : r->size - r->pos;
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return static_cast<ssize_t>(n);
}

off_t seek_block(void* handle, off_t offset, int whence) {
  auto* r = static_cast<BlockReader*>(handle);
  const off_t size = static_cast<off_t>(r->size);
  off_t base = 0;
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: base = static_cast<off_t>(r->pos); break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  if (offset < -base || offset > size - base) return -1;
  r->pos = static_cast<size_t>(base + offset);
  return base + offset;
}

// Asks for 16-bit stereo at `rate` only: the decoder resamples and doubles mono itself.
bool ask_output_format(mpg123_handle* mh, int rate) {
  return mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0) == MPG123_OK &&
         mpg123_format_none(mh) == MPG123_OK &&
         mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

}  // namespace

int decode_mp3(const uint8_t* data, size_t size, int rate, PcmBuffer& out) {
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return err == MPG123_OUT_OF_MEM ? FSOUND_ERROR_MEMORY : FSOUND_ERROR_FILE_LOAD;
  BlockReader reader{data, size, 0};
  if (!ask_output_format(mh, rate) ||
      mpg123_replace_reader_handle(mh, read_block, seek_block, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, &reader) != MPG123_OK) {
    mpg123_delete(mh);
    return FSOUND_ERROR_FILE_LOAD;
  }

  int result = FSOUND_ERROR_NONE;
  alignas(int16_t) unsigned char block[16384];
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(mh, block, sizeof block, &done);
    if (done > 0 && !out.append(reinterpret_cast<const int16_t*>(block), done / 4)) {
      result = FSOUND_ERROR_MEMORY;
      break;
    }
    // MPG123_NEW_FORMAT can only announce the one format allowed.
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;  // the end, or damage past repair
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  if (result == FSOUND_ERROR_NONE && out.frames == 0) result = FSOUND_ERROR_UNKNOWN_FORMAT;
  if (result != FSOUND_ERROR_NONE) out.release();
  return result;
}

}  // namespace fsound
