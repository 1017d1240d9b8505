#pragma once
// MP3 encoding of 16-bit PCM at 128 kbit/s, with the encoder's info frame first so that
// decoders know the exact sample count.
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes `frames` samples per channel: `left` alone when `channels` is 1, `left` and
// `right` when it is 2, at `rate` Hz (one of MP3's rates, 8000 to 48000). Returns false on
// bad arguments or when the encoder fails.
bool encode_mp3(const int16_t* left, const int16_t* right, size_t frames, int rate,
                int channels, std::vector<uint8_t>& out);

// encode_mp3 into the file at `path`.
bool write_mp3(const char* path, const int16_t* left, const int16_t* right, size_t frames,
               int rate, int channels);
