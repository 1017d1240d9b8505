#pragma once
// Power-of-two texture sizes and the 16.16 fixed-point bilinear resampler that scales decoded
// images to them.
#include <cstdint>

#include "plugins/image/image_buffer.hpp"

// The power of two an image side is scaled to: the smallest power of two b not below n, or
// b / 2 when n lies closer to it than half the way up to b (84 gives 64, 85 gives 128).
uint32_t pow2(uint32_t n);

// Scales `source` (sw × sh pixels) into `destination` (dw × dh pixels, packed). Handles 8, 24
// and 32 bits per pixel and leaves the destination untouched for any other value. The weights
// of two neighbours add up to 65535, so a uniform 255 comes out as 253. A destination side of
// 1 samples the first source row or column. Sides must be 1 .. IMAGE_MAX_SIDE.
void resample(int32_t bits_per_pixel, const uint8_t* source, int32_t sw, int32_t sh,
              uint8_t* destination, int32_t dw, int32_t dh);

// Replaces the decoded pixels of `image` by their power-of-two scaling; an image whose sides
// are powers of two already keeps its pixels. False (the image unchanged) when the scaled
// buffer would pass IMAGE_MAX_TEXTURE_BYTES or cannot be allocated.
bool scale_to_pow2(ImageBufferC* image);
