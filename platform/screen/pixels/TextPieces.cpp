/*
 * Splits a line of text into code points and settles for each what draws it and how far the pen
 * moves. PiecesOf walks the text once, trying the built-in font, then the Unicode font, then the
 * box. WidthOf adds up the advances of those same pieces, so measuring and placing a line cannot
 * disagree.
 */
#include "platform/screen/pixels/TextPieces.h"

#include "platform/base/Utf.h"
#include "platform/screen/pixels/PixelFont.h"

namespace vnr::pixels {
namespace {

bool IsBuiltIn(char32_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// Control characters have no picture of their own: they show as the box.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::vector<TextPiece> PiecesOf(std::u16string_view text) {
    std::vector<TextPiece> pieces;
    // Each piece takes at least one unit, so the unit count is an upper bound.
    pieces.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        TextPiece piece;
        piece.start = i;
        const char16_t unit = text[i];
        const CodePointAt at = CodePointOf(text, i);
        piece.codePoint = at.code;
        piece.length = at.length;
        const bool halfPair = piece.length == 1 && (IsHighSurrogate(unit) || IsLowSurrogate(unit));
        if (halfPair) {
            // Half a pair stands for no character: the box shows it.
            piece.source = GlyphSource::Replacement;
            piece.advance = Advance(u'\x7F');
        } else if (IsBuiltIn(piece.codePoint)) {
            piece.source = GlyphSource::BuiltIn;
            piece.advance = Advance(static_cast<char16_t>(piece.codePoint));
        } else if (const UnicodeGlyph* glyph =
                       IsControl(piece.codePoint) ? nullptr : UnicodeGlyphFor(piece.codePoint)) {
            piece.source = GlyphSource::Unicode;
            piece.glyph = glyph;
            piece.advance = glyph->advance;
        } else {
            piece.source = GlyphSource::Replacement;
            piece.advance = Advance(u'\x7F');
        }
        // For "a" followed by the pair D83D DE00, the pieces start at 0 and 1 with lengths 1 and
        // 2.
        i += piece.length;
        pieces.push_back(piece);
    }
    return pieces;
}

int WidthOf(std::u16string_view text) {
    int width = 0;
    for (const TextPiece& piece : PiecesOf(text)) {
        width += piece.advance;
    }
    return width;
}

}  // namespace vnr::pixels
