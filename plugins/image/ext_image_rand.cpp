/*
 * Each draw advances one shared 32-bit state, wrapping, and returns its bits 16 to 30.
 */
#include "plugins/image/ext_image_rand.hpp"

namespace {
uint32_t hold_rand = 1;
}

void ext_srand(uint32_t seed) { hold_rand = seed; }

int32_t ext_rand() {
  hold_rand = hold_rand * 214013u + 2531011u;
  return int32_t((hold_rand >> 16) & 0x7FFF);
}
