/*
 * Converts between UTF-8, UTF-16 and code points, and folds case for comparing names.
 * Utf8SequenceAt alone decides what well-formed UTF-8 is, and both the decoder and IsValidUtf8
 * rest on it. AppendUtf16 is the common way out to UTF-16, so bad code points are replaced there.
 * FoldCase answers ASCII directly and takes other units from one shared table that is filled block
 * by block on demand.
 */
#include "platform/base/Utf.h"

#include <locale.h>

#include <array>
#include <clocale>
#include <cwctype>
#include <mutex>

namespace vnr {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// Splits a code point above U+FFFF into two units of ten bits each. U+1F600 less 0x10000 is
// 0xF600; its upper bits 0x3D give D83D and its lower bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (IsSurrogate(cp) || cp > 0x10FFFF) {
        out += static_cast<char16_t>(kReplacement);
    } else if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Does not check its input: callers must replace surrogates first and pass nothing above U+10FFFF.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one sequence at text[i]; advances i past it (one byte when ill-formed).
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    char32_t cp = 0;
    const std::size_t length = Utf8SequenceAt(text.substr(i), cp);
    if (length == 0) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// The simple upper case of every UTF-16 unit, as the C library's UTF-8
// locale gives it. Each block of 256 units is made when a unit of it is first
// folded: making all 65,536 at once took a third of a short program's run,
// and most programs fold nothing outside ASCII.
class UpperTable {
public:
    char16_t Map(char16_t unit) {
        const std::size_t block = unit >> 8;
        // Threads that need the same block wait until it is filled, so the read below never meets
        // a half-made block.
        std::call_once(m_filled[block], [this, block] { Fill(block); });
        return m_map[unit];
    }

private:
    void Fill(std::size_t block) {
        // Blocks can be filled by several threads at once, so the locale they share has a flag of
        // its own.
        std::call_once(m_localeMade, [this] {
            m_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        });
        const char32_t first = static_cast<char32_t>(block << 8);
        for (char32_t unit = first; unit < first + 0x100; ++unit) {
            char32_t upper = unit;
            if (IsSurrogate(unit)) {
                upper = unit;
            } else if (m_utf8 != static_cast<locale_t>(nullptr)) {
                // If the locale could not be made, the branch below still folds a to z and every
                // other unit maps to itself.
                upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(unit), m_utf8));
            } else if (unit >= u'a' && unit <= u'z') {
                upper = unit - (u'a' - u'A');
            }
            // Only mappings that stay one UTF-16 unit are simple mappings.
            m_map[unit] = static_cast<char16_t>(upper < 0x10000 ? upper : unit);
        }
    }

    // Left as allocated: a block is written when it is made, and the pages of
    // blocks never made are never touched.
    std::array<char16_t, 0x10000> m_map;
    std::array<std::once_flag, 0x100> m_filled;
    std::once_flag m_localeMade;
    locale_t m_utf8 = static_cast<locale_t>(nullptr);
};

// Never destroyed: names may be folded while static objects go away at exit.
UpperTable& Upper() {
    // Without parentheses after the type, new leaves m_map unset; with them the whole map would be
    // zeroed first, touching all its pages.
    static UpperTable* table = new UpperTable;
    return *table;
}

}  // namespace

std::size_t Utf8SequenceAt(std::string_view bytes, char32_t& code) {
    if (bytes.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything lower is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above begins no sequence.
        return 0;
    }
    // A sequence cut off by the end of the bytes is refused before the loop could read past them.
    if (length > bytes.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) {
        return 0;
    }
    // Written only on success; a caller that gets 0 finds its own value unchanged.
    code = cp;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8SequenceAt(bytes, code);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no sequence gives more units than it has bytes, and a bad byte gives
    // one.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        AppendUtf16(out, DecodeUtf8(utf8, i));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // For D83D DE00, 0x10000 + (0x3D << 10) + 0x200 is 0x1F600. The low half is then
            // skipped so that it is not taken for an unpaired one.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (IsSurrogate(unit)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

char16_t FoldCase(char16_t unit) {
    // ASCII never reaches the table, so folding plain names makes neither the table nor its
    // locale.
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
    }
    return Upper().Map(unit);
}

// Works unit by unit, so the length stays the same and indexes into the text stay valid.
// Surrogates map to themselves, so letters above U+FFFF keep their case.
std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) {
        unit = FoldCase(unit);
    }
    return out;
}

void AppendCodePoint(std::u16string& out, char32_t code) {
    AppendUtf16(out, code);
}

CodePointAt CodePointOf(std::u16string_view text, std::size_t i) {
    // Not range-checked: i must be below text.size(). An i on the low half of a pair gives that
    // half alone, so step by the returned length.
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                    (static_cast<char32_t>(text[i + 1]) - 0xDC00),
                2};
    }
    return {unit, 1};
}

std::u32string Utf16ToUtf32(std::u16string_view utf16) {
    std::u32string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) {
        const CodePointAt at = CodePointOf(utf16, i);
        // CodePointOf hands an unpaired surrogate back as it is; it is replaced here so that the
        // result holds none.
        out += at.length == 1 && IsSurrogate(at.code) ? kReplacement : at.code;
        i += at.length;
    }
    return out;
}

std::u16string Utf32ToUtf16(std::u32string_view utf32) {
    std::u16string out;
    // A lower bound only, as a code point above U+FFFF adds two units.
    out.reserve(utf32.size());
    for (char32_t code : utf32) AppendUtf16(out, code);
    return out;
}

}  // namespace vnr
