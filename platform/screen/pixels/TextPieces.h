// TextPieces: how a line of UTF-16 text goes onto the screen. Each code point
// (a surrogate pair joined into one) is one piece, drawn by the built-in font
// when it is printable ASCII, else by the Unicode font, and by the
// replacement box only where neither has a glyph. Wide characters take their
// glyph's width; combining marks take none and sit on the piece before them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/screen/pixels/UnicodeFont.h"

namespace vnr::pixels {

enum class GlyphSource { BuiltIn, Unicode, Replacement };

struct TextPiece {
    std::size_t start = 0;   // in UTF-16 units of the text
    std::size_t length = 1;  // 2 for a surrogate pair
    char32_t codePoint = 0;
    GlyphSource source = GlyphSource::BuiltIn;
    const UnicodeGlyph* glyph = nullptr;  // the Unicode font's, for GlyphSource::Unicode
    int advance = 0;                      // pixels, the gap after a built-in glyph included
};

std::vector<TextPiece> PiecesOf(std::u16string_view text);
// The pixels the text advances.
int WidthOf(std::u16string_view text);

}  // namespace vnr::pixels
