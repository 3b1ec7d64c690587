/*
 * Lays out one line of UTF-16 text as glyphs placed from left to right, and records for each text
 * unit the span of pixels it covers. A line is taken run by run; PiecesOfRun cuts a run into
 * pieces by the source that draws them, and a Placer puts the pieces down in visual order, moving
 * one shared pen. Shaped pieces go through HarfBuzz, or character by character when it or the font
 * can't be had. Glyphs and text units are tied together by cluster, the index of a cluster's first
 * unit, from which Finish works out the spans that CaretX reads. Finished layouts are cached per
 * thread.
 */
#include "platform/screen/pixels/TextLayout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/base/Utf.h"
#include "platform/screen/pixels/HarfBuzzLibrary.h"
#include "platform/screen/pixels/PixelFont.h"
#include "platform/window/BidiText.h"

namespace vnr::pixels {
namespace {

// 0x7F is left out on purpose: its advance serves as the width of the replacement box.
bool IsBuiltIn(char32_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// Control characters have no picture of their own: they show as the box.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// All three mark categories count, so that a mark can stay in the piece of the letter before it.
bool IsMark(char32_t c) {
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Joiners, direction marks and variation selectors draw nothing themselves.
bool IsIgnorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

// A piece of one run drawn from one source: printable ASCII by the built-in
// font, the rest shaped over one Unicode font file, the box alone.
enum class PieceKind { BuiltIn, Shaped, Replacement, Hidden };

// A half-open range of UTF-16 units, [start, end). The face is set only for Shaped pieces and
// stays -1 for the others.
struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    PieceKind kind = PieceKind::BuiltIn;
    int face = -1;
};

struct Character {
    std::size_t start;
    std::size_t end;
    char32_t codePoint;
    bool whole;  // false for half a surrogate pair
};

// Reads the character that begins at a unit, which must lie inside the text. A surrogate pair
// comes back two units long; a lone half is one unit long with whole false, so that it is shown as
// a box and not looked up in a font.
Character CharacterAt(std::u16string_view text, std::size_t at) {
    const CodePointAt point = CodePointOf(text, at);
    const bool whole = !(point.length == 1 && (IsHighSurrogate(text[at]) || IsLowSurrogate(text[at])));
    return Character{at, at + point.length, point.code, whole};
}

// Returns the pieces in text order, even for a right-to-left run; LayOutLine reverses them. The
// order of the tests matters: printable ASCII is taken out before any Unicode face is asked, so it
// ends a shaped piece even if that face has the character.
std::vector<Piece> PiecesOfRun(std::u16string_view text, const win::BidiRun& run) {
    std::vector<Piece> pieces;
    const std::size_t end = run.start + run.length;
    for (std::size_t at = run.start; at < end;) {
        const Character ch = CharacterAt(text, at);
        at = ch.end;
        Piece piece{ch.start, ch.end, PieceKind::Replacement, -1};
        if (!ch.whole || IsControl(ch.codePoint)) {
            piece.kind = PieceKind::Replacement;
        } else if (IsBuiltIn(ch.codePoint)) {
            piece.kind = PieceKind::BuiltIn;
        } else if (!pieces.empty() && pieces.back().kind == PieceKind::Shaped &&
                   (IsIgnorable(ch.codePoint) ||
                    (IsMark(ch.codePoint) && UnicodeFaceHas(pieces.back().face, ch.codePoint)) ||
                    UnicodeFaceFor(ch.codePoint) == pieces.back().face)) {
            // Extending the shaped piece keeps joiners and marks in the same shaping call as their
            // letters. A mark stays with its base's face whenever that face has it, even if
            // UnicodeFaceFor would choose another.
            pieces.back().end = ch.end;
            continue;
        } else if (IsIgnorable(ch.codePoint)) {
            // Reached only when no shaped piece stands directly before, for example for a joiner
            // after an ASCII letter.
            piece.kind = PieceKind::Hidden;
        } else if (const int face = UnicodeFaceFor(ch.codePoint);
                   face >= 0 && UnicodeGlyphFor(ch.codePoint)) {
            piece.kind = PieceKind::Shaped;
            piece.face = face;
        }
        // Neighbours of the same kind merge, so "abc" is one piece. A Shaped piece that gets here
        // has another face than a shaped piece before it, so it must start anew.
        if (!pieces.empty() && pieces.back().kind == piece.kind && piece.kind != PieceKind::Shaped) {
            pieces.back().end = ch.end;
        } else {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Runs only for a buffer that Shape created, which is after Shape has found the library.
struct BufferCloser {
    void operator()(hb_buffer_t* buffer) const { HarfBuzz()->BufferDestroy(buffer); }
};

// Collects the glyphs of one line. Place must be called for the pieces from left to right, as each
// starts where the pen stopped, and Finish once at the end, because it moves the glyphs out. The
// text is only viewed, so it must outlive the Placer.
class Placer {
public:
    explicit Placer(std::u16string_view text)
        : m_text(text), m_clusterOf(text.size(), 0), m_rightToLeft(text.size(), false) {}

    void Place(const Piece& piece, bool rightToLeft) {
        // Kept before the pen moves, as AssignClusters needs the piece's left edge after its
        // glyphs are placed.
        m_pieceLeft = m_pen;
        std::fill(m_rightToLeft.begin() + static_cast<std::ptrdiff_t>(piece.start),
                  m_rightToLeft.begin() + static_cast<std::ptrdiff_t>(piece.end), rightToLeft);
        switch (piece.kind) {
            case PieceKind::BuiltIn:
            case PieceKind::Replacement:
                PlaceCharacters(piece, rightToLeft);
                break;
            case PieceKind::Shaped:
                Shape(piece, rightToLeft);
                break;
            case PieceKind::Hidden:
                // The whole piece becomes one cluster without glyphs; Finish gives it an empty
                // span at the pen's place.
                for (std::size_t u = piece.start; u < piece.end; ++u) m_clusterOf[u] = piece.start;
                m_hidden.emplace(piece.start, m_pen);
                break;
        }
    }

    TextLayout Finish() {
        TextLayout layout;
        layout.width = m_pen;
        // Each cluster's pixels: from its leftmost glyph to the right of its rightmost.
        std::vector<CharacterSpan> extents(m_text.size());
        // Tells clusters with glyphs from those without, since an extent's starting value can't
        // show it.
        std::vector<bool> drawn(m_text.size(), false);
        for (const PlacedGlyph& glyph : m_glyphs) {
            CharacterSpan& extent = extents[glyph.cluster];
            if (!drawn[glyph.cluster]) {
                extent = CharacterSpan{glyph.x, glyph.x + glyph.advance};
                drawn[glyph.cluster] = true;
            } else {
                // A cluster may have several glyphs: a letter at 10 with advance 8 and a mark at
                // 12 with advance 0 give the span 10 to 18.
                extent.left = std::min(extent.left, glyph.x);
                extent.right = std::max(extent.right, glyph.x + glyph.advance);
            }
        }
        layout.spans.resize(m_text.size());
        for (std::size_t u = 0; u < m_text.size(); ++u) {
            const std::size_t cluster = m_clusterOf[u];
            CharacterSpan span;
            if (drawn[cluster]) {
                // Every unit of a cluster gets the cluster's full span, so both halves of a
                // surrogate pair cover the same pixels.
                span = extents[cluster];
            } else if (auto hidden = m_hidden.find(cluster); hidden != m_hidden.end()) {
                span = CharacterSpan{hidden->second, hidden->second};
            }
            span.rightToLeft = m_rightToLeft[u];
            layout.spans[u] = span;
        }
        layout.glyphs = std::move(m_glyphs);
        return layout;
    }

private:
    // The piece's characters in the order they are shown.
    std::vector<Character> CharactersOf(const Piece& piece, bool rightToLeft) const {
        std::vector<Character> characters;
        for (std::size_t at = piece.start; at < piece.end;) {
            characters.push_back(CharacterAt(m_text, at));
            at = characters.back().end;
        }
        // Whole characters are reversed, not units, which keeps surrogate pairs in order.
        if (rightToLeft) std::reverse(characters.begin(), characters.end());
        return characters;
    }

    void PlaceCharacters(const Piece& piece, bool rightToLeft) {
        const std::vector<Character> characters = CharactersOf(piece, rightToLeft);
        for (const Character& ch : characters) {
            PlacedGlyph glyph;
            glyph.cluster = ch.start;
            glyph.x = m_pen;
            if (piece.kind == PieceKind::BuiltIn) {
                glyph.source = GlyphSource::BuiltIn;
                // Brackets turn round in a right-to-left run.
                glyph.codePoint =
                    rightToLeft ? static_cast<char32_t>(u_charMirror(static_cast<UChar32>(ch.codePoint)))
                                : ch.codePoint;
            } else {
                glyph.source = GlyphSource::Replacement;
                glyph.codePoint = ch.whole ? ch.codePoint : m_text[ch.start];
            }
            // Mirroring turns an ASCII bracket into another ASCII bracket, so the cast to one unit
            // loses nothing.
            glyph.advance = Advance(
                glyph.source == GlyphSource::BuiltIn ? static_cast<char16_t>(glyph.codePoint) : u'\x7F');
            for (std::size_t u = ch.start; u < ch.end; ++u) m_clusterOf[u] = ch.start;
            m_pen += glyph.advance;
            m_glyphs.push_back(glyph);
        }
    }

    void Shape(const Piece& piece, bool rightToLeft) {
        const HarfBuzzLibrary* hb = HarfBuzz();
        hb_font_t* font = UnicodeShapingFont(piece.face);
        if (hb == nullptr || font == nullptr) {
            PlaceUnshaped(piece, rightToLeft);
            return;
        }
        // Passing the whole text with an offset also makes HarfBuzz number clusters from the start
        // of the line, so they index m_text directly.
        std::unique_ptr<hb_buffer_t, BufferCloser> buffer(hb->BufferCreate());
        // The whole line is the context, so that letters join across pieces.
        hb->BufferAddUtf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(m_text.data()),
                           static_cast<int>(m_text.size()), static_cast<unsigned>(piece.start),
                           static_cast<int>(piece.end - piece.start));
        // Set before the guess, which fills in only what is still unset: the run's direction
        // stands, and script and language are derived from the text.
        hb->BufferSetDirection(buffer.get(), rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb->BufferGuessSegmentProperties(buffer.get());
        hb->BufferSetFlags(buffer.get(), HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE);
        hb->Shape(font, buffer.get(), nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb->BufferGetGlyphInfos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb->BufferGetGlyphPositions(buffer.get(), &count);
        std::vector<std::size_t> clusters;
        // HarfBuzz gives the glyphs of a right-to-left buffer in visual order already, so the pen
        // moves rightwards here without any reversing.
        for (unsigned i = 0; i < count; ++i) {
            const UnicodeGlyph* bitmap = UnicodeGlyphAt(piece.face, infos[i].codepoint);
            PlacedGlyph glyph;
            glyph.source = GlyphSource::Unicode;
            glyph.face = piece.face;
            // After shaping, this field holds a glyph index in the face, no longer a character.
            glyph.index = infos[i].codepoint;
            glyph.glyph = bitmap;
            glyph.cluster = infos[i].cluster;
            glyph.x = m_pen + (positions[i].x_offset + 32) / 64;
            glyph.raise = (positions[i].y_offset + 32) / 64;
            // The glyph's own width as drawn (its bitmap is hinted); a glyph
            // the shaper gives no advance (a mark) takes none.
            glyph.advance = positions[i].x_advance == 0 || bitmap == nullptr ? 0 : bitmap->advance;
            m_pen += glyph.advance;
            clusters.push_back(glyph.cluster);
            m_glyphs.push_back(glyph);
        }
        AssignClusters(piece, clusters);
    }

    // Without the shaper: each character's own glyph, in the run's order.
    void PlaceUnshaped(const Piece& piece, bool rightToLeft) {
        const std::vector<Character> characters = CharactersOf(piece, rightToLeft);
        std::vector<std::size_t> clusters;
        for (const Character& ch : characters) {
            const UnicodeGlyph* bitmap = IsIgnorable(ch.codePoint) ? nullptr : UnicodeGlyphFor(ch.codePoint);
            // A skipped character adds no cluster, so AssignClusters puts its units with the
            // nearest cluster before it in the text.
            if (bitmap == nullptr) continue;
            PlacedGlyph glyph;
            glyph.source = GlyphSource::Unicode;
            glyph.face = UnicodeFaceFor(ch.codePoint);
            glyph.glyph = bitmap;
            glyph.cluster = ch.start;
            glyph.x = m_pen;
            glyph.advance = bitmap->advance;
            m_pen += glyph.advance;
            clusters.push_back(ch.start);
            m_glyphs.push_back(glyph);
        }
        AssignClusters(piece, clusters);
    }

    // Gives each unit the last cluster that starts at or before it. For a piece 4 to 9 with
    // clusters 4, 4 and 7, units 4 to 6 get 4, and units 7 and 8 get 7. The sort is needed because
    // right-to-left glyphs arrive with falling clusters.
    void AssignClusters(const Piece& piece, std::vector<std::size_t> clusters) {
        std::sort(clusters.begin(), clusters.end());
        for (std::size_t u = piece.start; u < piece.end; ++u) {
            auto at = std::upper_bound(clusters.begin(), clusters.end(), u);
            m_clusterOf[u] = at == clusters.begin() ? piece.start : *(at - 1);
        }
        // Units ahead of the first cluster, or all of them when nothing was drawn, fall to
        // piece.start, which then needs a place of its own for Finish to find.
        if (clusters.empty() || clusters.front() > piece.start) {
            m_hidden.emplace(piece.start, m_pieceLeft);
        }
    }

    std::u16string_view m_text;
    std::vector<std::size_t> m_clusterOf;  // for each unit, the cluster it is drawn in
    std::vector<bool> m_rightToLeft;       // for each unit, whether its run reads right to left
    std::map<std::size_t, int> m_hidden;   // clusters that draw nothing, and where they stand
    std::vector<PlacedGlyph> m_glyphs;
    int m_pen = 0;
    int m_pieceLeft = 0;
};

// Testing single units is enough, as no surrogate half lies in the ASCII range. Empty text passes
// too and yields a run without pieces, so its width is 0.
bool AllBuiltIn(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return IsBuiltIn(c); });
}

}  // namespace

// The caret stands at the edge where reading the character begins, or after the last character for
// an index past the end. For a single right-to-left letter 8 pixels wide, index 0 gives 8 and
// index 1 gives 0.
int TextLayout::CaretX(std::size_t index) const {
    if (spans.empty()) {
        return 0;
    }
    if (index >= spans.size()) {
        const CharacterSpan& last = spans.back();
        return last.rightToLeft ? last.left : last.right;
    }
    const CharacterSpan& span = spans[index];
    return span.rightToLeft ? span.right : span.left;
}

TextLayout LayOutLine(std::u16string_view text) {
    // A paint lays out every line again, and asks for a line's width before
    // it draws it: the layouts of the last few hundred lines are kept.
    constexpr std::size_t kKept = 256;
    // One cache per thread needs no lock. The key is the text alone, so a layout may depend on
    // nothing else that varies between calls, and the glyph bitmaps it points to must live as long
    // as the entry.
    thread_local std::unordered_map<std::u16string, TextLayout> kept;
    const std::u16string key(text);
    if (auto known = kept.find(key); known != kept.end()) {
        return known->second;
    }
    Placer placer(text);
    // Most lines are plain ASCII: one run, no shaping.
    const std::vector<win::BidiRun> runs =
        AllBuiltIn(text) ? std::vector<win::BidiRun>{{0, text.size(), false}} : win::VisualRuns(text);
    for (const win::BidiRun& run : runs) {
        std::vector<Piece> pieces = PiecesOfRun(text, run);
        // Pieces come in text order, but the pen moves rightwards, so the last piece of a
        // right-to-left run is placed first.
        if (run.rightToLeft) std::reverse(pieces.begin(), pieces.end());
        for (const Piece& piece : pieces) placer.Place(piece, run.rightToLeft);
    }
    // A full cache is emptied at once: with 256 lines held, the next new line clears them and
    // becomes the only entry. Clearing before the insertion keeps the new entry valid for the
    // return.
    if (kept.size() >= kKept) {
        kept.clear();
    }
    return kept.emplace(key, placer.Finish()).first->second;
}

}  // namespace vnr::pixels
