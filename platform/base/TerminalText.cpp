#include "platform/base/TerminalText.h"

#include <unistd.h>

namespace vnr {
namespace {

// Reads the valid UTF-8 sequence at the front of text into its code point and
// length; false when the front is not one.
bool DecodeFront(std::string_view text, char32_t& code, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[0]);
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead, length = 1;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() < length) {
        return false;
    }
    for (std::size_t i = 1; i < length; i++) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
}

}  // namespace

std::string EscapedForTerminal(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t code = 0;
        std::size_t length = 0;
        if (!DecodeFront(utf8, code, length)) {
            AppendHex(out, utf8.substr(0, 1));
            utf8.remove_prefix(1);
            continue;
        }
        if (code == U'\t') {
            out += "\\t";
        } else if (code == U'\r') {
            out += "\\r";
        } else if (code == U'\n') {
            out += "\\n";
        } else if (IsControl(code)) {
            AppendHex(out, utf8.substr(0, length));
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::string ForStream(std::FILE* stream, std::string_view utf8) {
    return IsTerminal(stream) ? EscapedForTerminal(utf8) : std::string(utf8);
}

}  // namespace vnr
