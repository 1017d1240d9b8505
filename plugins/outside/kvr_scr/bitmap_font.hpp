#pragma once
// The scroller's own font: 5 x 7 pixel glyphs in cells of 6 x 8, compiled into the library.
// Capitals, digits and common punctuation; small letters draw as capitals, and any other
// character as an empty cell.
#include <cstdint>

inline constexpr int32_t GLYPH_WIDTH = 5;
inline constexpr int32_t GLYPH_HEIGHT = 7;
inline constexpr int32_t CELL_WIDTH = 6;
inline constexpr int32_t CELL_HEIGHT = 8;

// Whether pixel (x, y) of the glyph of `c` is lit; y counts from the top row.
// False outside the glyph.
bool glyph_pixel(char c, int32_t x, int32_t y);
