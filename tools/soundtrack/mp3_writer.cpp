/*
 * Encodes PCM in memory with LAME and optionally stores the result as a file. encode_mp3 checks
 * the arguments and owns the encoder handle, encode_with does the work on that handle, and
 * write_mp3 touches the file only after the encoding has succeeded.
 */
#include "tools/soundtrack/mp3_writer.hpp"

#include <lame/lame.h>

#include <climits>

#include "platform/fs.hpp"

namespace {

bool encode_with(lame_t lame, const int16_t* left, const int16_t* right, int frames, int rate,
                 int channels, std::vector<uint8_t>& out) {
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 5);
  // Makes the encoder reserve the first frame for the info tag that is fetched at the end.
  lame_set_bWriteVbrTag(lame, 1);
  // The encoder resamples a rate that MP3 lacks; the caller asked for this one.
  if (lame_init_params(lame) < 0 || lame_get_out_samplerate(lame) != rate) return false;

  // The encoder's own bound on its output: 1.25 bytes a sample and 7200 for its buffers.
  out.resize(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
  const int size = static_cast<int>(out.size());
  int n = lame_encode_buffer(lame, left, channels == 1 ? left : right, frames, out.data(), size);
  if (n < 0) return false;
  // Flushing writes the samples still held in the encoder, directly after the n bytes already
  // produced.
  int m = lame_encode_flush(lame, out.data() + n, size - n);
  if (m < 0) return false;
  out.resize(static_cast<size_t>(n + m));

  // The info frame replaces the placeholder the encoder put first.
  unsigned char tag[2880];
  // Fetched after the flush, when the totals are known. A result larger than the buffer is the
  // size needed, not bytes written, hence the check.
  size_t tag_size = lame_get_lametag_frame(lame, tag, sizeof tag);
  if (tag_size == 0 || tag_size > out.size() || tag_size > sizeof tag) return false;
  for (size_t i = 0; i < tag_size; ++i) out[i] = tag[i];
  return true;
}

}  // namespace

bool encode_mp3(const int16_t* left, const int16_t* right, size_t frames, int rate,
                int channels, std::vector<uint8_t>& out) {
  // The output is emptied here and again on failure, so a false result never leaves partial data.
  out.clear();
  if (!left || (channels == 2 && !right) || (channels != 1 && channels != 2) || rate <= 0 ||
      frames == 0 || frames > INT_MAX / 2)
    return false;
  lame_t lame = lame_init();
  if (!lame) return false;
  bool ok = encode_with(lame, left, right, static_cast<int>(frames), rate, channels, out);
  lame_close(lame);
  if (!ok) out.clear();
  return ok;
}

bool write_mp3(const char* path, const int16_t* left, const int16_t* right, size_t frames,
               int rate, int channels) {
  std::vector<uint8_t> mp3;
  return encode_mp3(left, right, frames, rate, channels, mp3) &&
         plat::write_whole_file(path, mp3.data(), mp3.size());
}
