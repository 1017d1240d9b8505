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

// A decoder reading `reader`, asked for 16-bit stereo at `rate` only (it resamples and doubles
// mono itself), or, when `rate` is 0, for 16-bit stereo at the stream's own rate. Null, with
// an FSOUND error in `error`, when it cannot be set up.
mpg123_handle* open_block(BlockReader* reader, int rate, long flags, int* error) {
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    *error = err == MPG123_OUT_OF_MEM ? FSOUND_ERROR_MEMORY : FSOUND_ERROR_FILE_LOAD;
    return nullptr;
  }
  const bool ready =
      mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | flags, 0) ==
          MPG123_OK &&
      (rate == 0 || (mpg123_format_none(mh) == MPG123_OK &&
                     mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK)) &&
      mpg123_replace_reader_handle(mh, read_block, seek_block, nullptr) == MPG123_OK &&
      mpg123_open_handle(mh, reader) == MPG123_OK;
  if (!ready) {
    mpg123_delete(mh);
    *error = FSOUND_ERROR_FILE_LOAD;
    return nullptr;
  }
  return mh;
}

enum class FirstFrame { NONE, TRUSTED_INFO, FORGED_INFO };

// Reads the first frame at the stream's own rate, which costs next to nothing. When resampling,
// the decoder's work on the first frame grows with the frame count of the info frame, so a
// forged count holds it for minutes: a count above the block's size in bytes (every frame
// takes more than a byte) marks the info frame as forged.
FirstFrame probe_first_frame(const uint8_t* data, size_t size) {
  BlockReader reader{data, size, 0};
  int error = FSOUND_ERROR_NONE;
  mpg123_handle* mh = open_block(&reader, 0, 0, &error);
  if (!mh) return FirstFrame::TRUSTED_INFO;  // the real decoder reports the failure
  long rate = 0;
  int channels = 0, encoding = 0;
  FirstFrame first = FirstFrame::NONE;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
    first = mpg123_framelength(mh) > static_cast<off_t>(size) ? FirstFrame::FORGED_INFO
                                                              : FirstFrame::TRUSTED_INFO;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return first;
}

}  // namespace

int decode_mp3(const uint8_t* data, size_t size, int rate, PcmBuffer& out) {
  const FirstFrame first = probe_first_frame(data, size);
  if (first == FirstFrame::NONE) return FSOUND_ERROR_UNKNOWN_FORMAT;
  BlockReader reader{data, size, 0};
  int error = FSOUND_ERROR_NONE;
  mpg123_handle* mh = open_block(
      &reader, rate, first == FirstFrame::FORGED_INFO ? MPG123_IGNORE_INFOFRAME : 0, &error);
  if (!mh) return error;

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
