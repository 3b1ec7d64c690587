// TextLayout: one line of UTF-16 text placed as the screen shows it. The
// text stays in logical order; the bidi algorithm (win::VisualRuns) puts its
// runs from the left, each run is cut where the font that draws it changes,
// and each piece is drawn either by the built-in font (printable ASCII, one
// glyph a character, mirrored in a right-to-left run) or shaped by HarfBuzz
// over the Unicode font's file that has its characters, so that Arabic
// letters join and marks sit on their letters. A character no font has is
// the replacement box.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/screen/pixels/UnicodeFont.h"

namespace vnr::pixels {

enum class GlyphSource { BuiltIn, Unicode, Replacement };

struct PlacedGlyph {
    GlyphSource source = GlyphSource::BuiltIn;
    char32_t codePoint = 0;  // BuiltIn and Replacement: the character drawn
    int face = -1;           // Unicode: the font file (UnicodeFontFiles) and the glyph in it
    unsigned index = 0;
    const UnicodeGlyph* glyph = nullptr;
    std::size_t cluster = 0;  // the first UTF-16 unit of the characters it draws
    int x = 0;                // its pen, in pixels from the line's left
    int raise = 0;            // pixels above the line's baseline (a mark's offset)
    int advance = 0;
};

// The pixels a character covers across the line, and the way it reads.
struct CharacterSpan {
    int left = 0;
    int right = 0;
    bool rightToLeft = false;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;   // from the left
    std::vector<CharacterSpan> spans;  // one for each UTF-16 unit of the text
    int width = 0;

    // Where a caret before the unit `index` stands: at the leading edge of
    // that character, or after the last one at the end of the text.
    int CaretX(std::size_t index) const;
};

TextLayout LayOutLine(std::u16string_view text);

}  // namespace vnr::pixels
