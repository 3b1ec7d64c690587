/*
 * Compares and raises text one unit at a time without a locale, so results never depend on the
 * user's settings. The char functions share AsciiUpper; the UTF-16 one folds with its own lambda.
 */
#include "platform/base/AsciiCase.h"

namespace vnr {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = AsciiUpper(c);
    }
    return result;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    // With equal lengths, the prefix test covers the whole of both.
    return a.size() == b.size() && StartsWithNoCaseAscii(a, b);
}

bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool EndsWithNoCaseAscii(std::u16string_view text, std::u16string_view end) {
    if (text.size() < end.size()) {
        return false;
    }
    const auto upper = [](char16_t unit) {
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    };
    // Leaves the last end.size() units, so one index serves both: for "photo.jpg" and ".JPG" five
    // units go and four are compared.
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (upper(text[i]) != upper(end[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace vnr
