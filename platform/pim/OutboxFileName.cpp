#include "platform/pim/OutboxFileName.h"

#include "platform/base/Utf.h"

namespace vnr::pim {

namespace {

bool IsUnsafe(char16_t unit) {
    return unit == u'/' || unit == u'\\' || unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The format characters (general category Cf): invisible, they can reorder
// what a name shows (U+202E turns "gpj.vcf" around) or hide in it, so that a
// name looks like another one or like another extension.
constexpr CodePointRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsFormatCharacter(char32_t codePoint) {
    for (const CodePointRange& range : kFormatCharacters) {
        if (codePoint >= range.first && codePoint <= range.last) {
            return true;
        }
    }
    return false;
}

// The name without its format characters; a surrogate pair counts as the
// character it encodes, an unpaired surrogate stays (the UTF-8 step makes it
// U+FFFD).
std::u16string WithoutFormatCharacters(std::u16string_view text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                       (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            if (!IsFormatCharacter(codePoint)) {
                result += text.substr(i, 2);
            }
            ++i;
            continue;
        }
        if (!IsFormatCharacter(unit)) {
            result += unit;
        }
    }
    return result;
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string OutboxFileStem(std::u16string_view formattedName) {
    std::u16string safe = WithoutFormatCharacters(formattedName);
    for (char16_t& unit : safe) {
        if (IsUnsafe(unit)) {
            unit = u'_';
        }
    }
    std::string stem = Utf16ToUtf8(safe);
    const std::size_t first = stem.find_first_not_of(". ");
    stem.erase(0, first == std::string::npos ? stem.size() : first);
    if (stem.size() > kOutboxStemBytes) {
        std::size_t cut = kOutboxStemBytes;
        while (cut > 0 && IsContinuationByte(stem[cut])) {
            --cut;
        }
        stem.resize(cut);
    }
    const std::size_t last = stem.find_last_not_of(' ');
    stem.resize(last == std::string::npos ? 0 : last + 1);
    return stem.empty() ? std::string("contact") : stem;
}

std::string OutboxFileName(std::string_view stem, unsigned attempt) {
    std::string name(stem);
    if (attempt >= 2) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".vcf";
    return name;
}

}  // namespace vnr::pim
