#pragma once
// PNG decoding from memory with libpng.
#include <cstddef>
#include <cstdint>

#include "plugins/image/image_buffer.hpp"

inline constexpr uint8_t PNG_FILE_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Decodes a PNG file given without its 8-byte signature (`data` starts at the first chunk).
// Grey images become RGB, palettes are expanded (to RGBA when they carry transparency),
// 16-bit channels are reduced to 8 bits; rows are stored bottom row first. The PNG colour
// type goes to `colour_type`. False, with `out` left empty, when libpng rejects the data or
// the image passes the size limits.
bool decode_png(const uint8_t* data, size_t size, ImageBufferC* out, int32_t* colour_type,
                uint64_t max_pixels = IMAGE_MAX_PIXELS);
