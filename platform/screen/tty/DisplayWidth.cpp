#include "platform/screen/tty/DisplayWidth.h"

#include <unicode/uchar.h>

#include <cwchar>

#include "platform/base/IcuLibrary.h"

namespace vnr::screen::tty {
namespace {

// ICU's character data, loaded when the terminal first measures text.
struct UnicodeData {
    decltype(&u_charType) charType = nullptr;
    decltype(&u_getIntPropertyValue) intProperty = nullptr;

    UnicodeData() {
        void* library = OpenIcuLibrary("icuuc");
        if (library == nullptr || !BindIcu(library, VNR_ICU_NAME(u_charType), charType) ||
            !BindIcu(library, VNR_ICU_NAME(u_getIntPropertyValue), intProperty)) {
            charType = nullptr;
        }
    }
    bool Loaded() const { return charType != nullptr; }
};

const UnicodeData& Data() {
    static const UnicodeData data;
    return data;
}

// Without ICU, the C library's own table (the terminal runs in a UTF-8 locale).
int CellWidthOfLibc(char32_t c) {
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    return width < 0 ? 1 : width;
}

}  // namespace

int CellWidth(char32_t c) {
    if (c == 0) return 0;
    const UnicodeData& icu = Data();
    if (!icu.Loaded()) return CellWidthOfLibc(c);
    const UChar32 ch = static_cast<UChar32>(c);
    switch (icu.charType(ch)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:  // zero-width joiner, direction marks
            return 0;
        default:
            break;
    }
    // Hangul vowels and final consonants join the syllable before them.
    const int block = icu.intProperty(ch, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (block == U_HST_VOWEL_JAMO || block == U_HST_TRAILING_JAMO) return 0;
    const int width = icu.intProperty(ch, UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return 2;
    return 1;
}

int TextWidth(std::u32string_view text) {
    int width = 0;
    for (char32_t c : text) width += CellWidth(c);
    return width;
}

}  // namespace vnr::screen::tty
