/*
 * Releases decoded pixels and vets image sizes before anything is allocated for them.
 */
#include "plugins/image/image_buffer.hpp"

#include <cstdlib>

// Resetting the record makes a second call harmless, as `std::free` accepts null.
void free_image_buffer(ImageBufferC* image) {
  std::free(image->pixels);
  *image = ImageBufferC{};
}

bool image_size_ok(uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                   uint64_t max_pixels, size_t* bytes) {
  if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return false;
  if (bytes_per_pixel < 1 || bytes_per_pixel > 64) return false;
  // The sides are bounded by now, so the product cannot wrap. 16384 × 16384 passes the side check
  // but is 2^28 pixels, above IMAGE_MAX_PIXELS.
  if (width * height > max_pixels) return false;
  // Sides of at most 2^14 and 64 bytes per pixel cannot overflow 64 bits.
  if (bytes) *bytes = size_t(width * height * bytes_per_pixel);
  return true;
}
