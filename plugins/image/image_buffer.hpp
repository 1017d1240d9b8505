#pragma once
// Decoded pixels as the image importers pass them around: 8 bits per channel, rows from the
// bottom of the image to its top (as OpenGL takes them), tightly packed. The buffer comes from
// `std::malloc`; whoever holds the record frees it with `free_image_buffer`.
//
// Images come from documents, so every size is checked in 64 bits against the limits below
// before anything is allocated.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t IMAGE_MAX_SIDE = 16384;
// The most decoded pixels an image may have (width × height).
inline constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t(1) << 26;
// The most bytes a power-of-two texture buffer may take.
inline constexpr uint64_t IMAGE_MAX_TEXTURE_BYTES = uint64_t(1) << 29;

struct ImageBufferC {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytes_per_pixel = 0;
};

void free_image_buffer(ImageBufferC* image);

// Whether a width × height image of `bytes_per_pixel` stays within the limits (sides of 1 to
// IMAGE_MAX_SIDE, at most `max_pixels` pixels). Its byte count goes to `bytes` when not null.
bool image_size_ok(uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                   uint64_t max_pixels, size_t* bytes = nullptr);
