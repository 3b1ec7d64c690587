// UnicodeFont: the glyphs of every script for the screen's text, drawn
// through FreeType as one-bit bitmaps like the built-in font: DejaVu Sans at
// the built-in font's size for the alphabets it has (accented Latin, Greek,
// Cyrillic, combining marks, ...), then GNU Unifont at the height of a line
// for the rest of the basic plane (CJK and others) and, from its second
// file, the upper planes (emoji and others). Glyphs are made once and kept.
//
// The built-in font (PixelFont.h) draws printable ASCII, which the dialogs are
// laid out for; the screen takes everything else from here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct hb_font_t;

namespace vnr::pixels {

// The row of a 13-pixel cell just below the letters: the built-in font's
// capitals end on the row above it, and so do DejaVu's; Unifont's glyphs,
// which fill the whole line, stand lower (see UnicodeFont.cpp).
inline constexpr int kUnicodeBaseline = 9;

struct UnicodeGlyph {
    int advance = 0;  // 0 for a combining mark, which sits on the character before it
    int left = 0;     // from the pen to the bitmap's first column
    int top = 0;      // rows of the bitmap above the baseline of the cell (kUnicodeBaseline)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // width * rows, 0 (paper) to 255 (ink)
};

// The font files, in the order they are asked for a glyph.
std::vector<std::filesystem::path> UnicodeFontFiles();

// The glyph of a code point, or null when no file of the font has one (or
// the font could not be loaded).
const UnicodeGlyph* UnicodeGlyphFor(char32_t codePoint);

// For shaping: the first file (an index into UnicodeFontFiles) with a glyph
// for the code point, or -1; a glyph of that file by its index; and the file
// as HarfBuzz reads it, scaled so that positions come in 64ths of a pixel
// (null when it could not be loaded).
int UnicodeFaceFor(char32_t codePoint);
bool UnicodeFaceHas(int face, char32_t codePoint);
const UnicodeGlyph* UnicodeGlyphAt(int face, unsigned glyphIndex);
hb_font_t* UnicodeShapingFont(int face);

}  // namespace vnr::pixels
