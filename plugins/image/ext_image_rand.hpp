#pragma once
// The random generator of the image effect's blur trails. It is our own, not the C library's,
// so that a stored document draws the same trail everywhere: a linear congruential generator
// with 15-bit results (0 .. EXT_RAND_MAX); seeding with 1 gives 41, 18467, 6334, ...
// The module keeps one state.
#include <cstdint>

inline constexpr int32_t EXT_RAND_MAX = 32767;

void ext_srand(uint32_t seed);
int32_t ext_rand();
