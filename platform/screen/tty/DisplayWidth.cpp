/*
 * Works out cell widths from ICU's character properties, for one character in CellWidth and for a
 * line, cluster by cluster, in TextWidth.
 */
#include "platform/screen/tty/DisplayWidth.h"

#include <unicode/uchar.h>

#include "platform/screen/tty/GraphemeWidth.h"

namespace vnr::screen::tty {

int CellWidth(char32_t c) {
    if (c == 0) return 0;
    const UChar32 ch = static_cast<UChar32>(c);
    switch (u_charType(ch)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:  // zero-width joiner, direction marks
            return 0;
        default:
            break;
    }
    // Hangul vowels and final consonants join the syllable before them.
    const int block = u_getIntPropertyValue(ch, UCHAR_HANGUL_SYLLABLE_TYPE);
    // The leading consonant is wide and carries the syllable: U+1112 U+1161 U+11AB counts 2 + 0 +
    // 0.
    if (block == U_HST_VOWEL_JAMO || block == U_HST_TRAILING_JAMO) return 0;
    const int width = u_getIntPropertyValue(ch, UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return 2;
    return 1;
}

int TextWidth(std::u32string_view text) {
    int width = 0;
    // Adding CellWidth instead would give man, joiner, woman 4 cells even where they are drawn
    // joined in 2.
    for (const Grapheme& grapheme : GraphemesOf(text)) width += grapheme.width;
    return width;
}

}  // namespace vnr::screen::tty
