// PixelFont: the screen's built-in bitmap font, in cells of 6 x 13 pixels (the
// base units of the dialogs' font). Printable ASCII has glyphs of its own;
// other characters show as an empty box.
#pragma once

#include <array>
#include <cstdint>

namespace vnr::pixels {

inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 13;
// The glyph's rows within the cell: the capitals stand on row kBaseline.
inline constexpr int kGlyphTop = 2;
inline constexpr int kBaseline = 8;
inline constexpr int kGlyphRows = 9;  // seven above the baseline's end, two descending

// Bit 4 of each row is the glyph's leftmost pixel.
using GlyphRows = std::array<std::uint8_t, kGlyphRows>;

const GlyphRows& GlyphFor(char16_t c);

}  // namespace vnr::pixels
