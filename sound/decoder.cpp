#include "sound/decoder.hpp"

#include <mpg123.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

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

using SourceC = Mp3DecoderC::SourceC;

// mpg123 reads the bytes through these: a memory block in place, never copied, or a file,
// each reader with a position of its own.
ssize_t read_source(void* handle, void* buf, size_t count) {
  auto* s = static_cast<SourceC*>(handle);
  size_t n = count < s->size - s->pos ? count : s->size - s->pos;
  if (s->fd >= 0) {
    ssize_t r;
    while ((r = pread(s->fd, buf, n, static_cast<off_t>(s->pos))) < 0 && errno == EINTR) {
    }
    if (r < 0) return -1;
    n = static_cast<size_t>(r);
  } else {
    std::memcpy(buf, s->data + s->pos, n);
  }
  s->pos += n;
  return static_cast<ssize_t>(n);
}

off_t seek_source(void* handle, off_t offset, int whence) {
  auto* s = static_cast<SourceC*>(handle);
  const off_t size = static_cast<off_t>(s->size);
  off_t base = 0;
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: base = static_cast<off_t>(s->pos); break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  if (offset < -base || offset > size - base) return -1;
  s->pos = static_cast<size_t>(base + offset);
  return base + offset;
}

// A decoder reading `source`, asked for 16-bit stereo at `rate` only (it resamples and
// doubles mono itself), or, when `rate` is 0, for 16-bit stereo at the stream's own rate.
// Null, with an FSOUND error in `error`, when it cannot be set up.
mpg123_handle* open_source(SourceC* source, int rate, long flags, int* error) {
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
      mpg123_replace_reader_handle(mh, read_source, seek_source, nullptr) == MPG123_OK &&
      mpg123_open_handle(mh, source) == MPG123_OK;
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
// forged count holds it for minutes: a count above the stream's size in bytes (every frame
// takes more than a byte) marks the info frame as forged.
FirstFrame probe_first_frame(SourceC* source) {
  int error = FSOUND_ERROR_NONE;
  mpg123_handle* mh = open_source(source, 0, 0, &error);
  if (!mh) return FirstFrame::TRUSTED_INFO;  // the real decoder reports the failure
  long rate = 0;
  int channels = 0, encoding = 0;
  FirstFrame first = FirstFrame::NONE;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
    first = mpg123_framelength(mh) > static_cast<off_t>(source->size) ? FirstFrame::FORGED_INFO
                                                                      : FirstFrame::TRUSTED_INFO;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return first;
}

}  // namespace

Mp3DecoderC::~Mp3DecoderC() {
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
  if (source_.fd >= 0) ::close(source_.fd);
}

int Mp3DecoderC::open_memory(const uint8_t* data, size_t size, int rate) {
  source_ = SourceC{data, -1, size, 0};
  return open(rate);
}

int Mp3DecoderC::open_file(int fd, int rate) {
  source_ = SourceC{nullptr, fd, 0, 0};
  struct stat st {};
  // A folder opens for reading but cannot be read, nor streamed as bytes; nor can other
  // things that are not files.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FSOUND_ERROR_FILE_LOAD;
  source_.size = static_cast<size_t>(st.st_size);
  return open(rate);
}

int Mp3DecoderC::open(int rate) {
  SourceC probe = source_;
  const FirstFrame first = probe_first_frame(&probe);
  if (first == FirstFrame::NONE) return FSOUND_ERROR_UNKNOWN_FORMAT;
  rate_ = rate;
  flags_ = first == FirstFrame::FORGED_INFO ? MPG123_IGNORE_INFOFRAME : 0;
  int error = FSOUND_ERROR_NONE;
  mh_ = open_source(&source_, rate_, flags_, &error);
  return mh_ ? FSOUND_ERROR_NONE : error;
}

size_t Mp3DecoderC::decode(int16_t* out, size_t frames) {
  if (!mh_ || ended_ || frames == 0) return 0;
  // A format announcement (only ever the one format allowed) decodes nothing; a few in a row
  // mean a stream that gives nothing more.
  for (int tries = 0; tries < 8; ++tries) {
    size_t done = 0;
    const int r = mpg123_read(mh_, out, frames * 2 * sizeof(int16_t), &done);
    const size_t got = done / (2 * sizeof(int16_t));
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) ended_ = true;  // the end, or damage
    if (got > 0 || ended_) return got;
  }
  ended_ = true;
  return 0;
}

bool Mp3DecoderC::seek(int64_t frame) {
  if (!mh_) return false;
  ended_ = mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET) != static_cast<off_t>(frame);
  return !ended_;
}

Mp3DecoderC::SeekIndexC::~SeekIndexC() { std::free(offsets); }

// The scan runs on a decoder of its own, whose index is then handed over: a scan of the
// stream itself would take the length from the frames it finds, and where a damaged tail
// holds fewer frames than the info frame counts, that shifts the samples of every later seek.
bool Mp3DecoderC::scan(SeekIndexC& index) const {
  if (!mh_) return false;
  // Only what stays as it was opened: the position belongs to the decoding.
  SourceC reader{source_.data, source_.fd, source_.size, 0};
  int error = FSOUND_ERROR_NONE;
  mpg123_handle* scanner = open_source(&reader, rate_, flags_, &error);
  if (!scanner) return false;
  off_t* offsets = nullptr;
  off_t step = 0;
  size_t fill = 0;
  bool found = mpg123_scan(scanner) == MPG123_OK &&
               mpg123_index(scanner, &offsets, &step, &fill) == MPG123_OK && fill > 0;
  if (found) {
    std::free(index.offsets);
    index.offsets = static_cast<off_t*>(std::malloc(fill * sizeof(off_t)));
    found = index.offsets != nullptr;
    if (found) std::memcpy(index.offsets, offsets, fill * sizeof(off_t));
    index.step = step;
    index.fill = found ? fill : 0;
  }
  mpg123_close(scanner);
  mpg123_delete(scanner);
  return found;
}

void Mp3DecoderC::use_index(const SeekIndexC& index) {
  if (mh_ && index.fill > 0) mpg123_set_index(mh_, index.offsets, index.step, index.fill);
}

int decode_mp3(const uint8_t* data, size_t size, int rate, PcmBuffer& out) {
  Mp3DecoderC decoder;
  int result = decoder.open_memory(data, size, rate);
  if (result != FSOUND_ERROR_NONE) return result;
  int16_t block[4096 * 2];
  while (size_t got = decoder.decode(block, 4096)) {
    if (!out.append(block, got)) {
      result = FSOUND_ERROR_MEMORY;
      break;
    }
  }
  if (result == FSOUND_ERROR_NONE && out.frames == 0) result = FSOUND_ERROR_UNKNOWN_FORMAT;
  if (result != FSOUND_ERROR_NONE) out.release();
  return result;
}

}  // namespace fsound
