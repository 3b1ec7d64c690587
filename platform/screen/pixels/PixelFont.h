// PixelFont: the screen's built-in bitmap font, 13 pixels a line and 6 pixels
// wide at most (the base units of the dialogs' font); narrow letters (i, l, t)
// take less, as in the device's own font, so that labels laid out for it fit.
// Printable ASCII has glyphs of its own; other characters show as an empty box.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vnr::pixels {

inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 13;
// The glyph's rows within the cell: the capitals stand on row kBaseline.
inline constexpr int kGlyphTop = 2;
inline constexpr int kBaseline = 8;
inline constexpr int kGlyphRows = 9;  // seven above the baseline's end, two descending

// Bit 4 of each row is the leftmost pixel of the glyph's art.
using GlyphRows = std::array<std::uint8_t, kGlyphRows>;

struct Glyph {
    GlyphRows rows;
    int left;   // the first column with a pixel
    int width;  // columns from there to the last with a pixel
};

const Glyph& GlyphFor(char16_t c);
// The glyph's width and the one-pixel gap after it.
int Advance(char16_t c);
int TextWidth(std::u16string_view text);

}  // namespace vnr::pixels
