/*
 * Rewrites text so that a terminal shows control characters and broken UTF-8 instead of acting on
 * them. EscapedForTerminal walks the text one sequence at a time, and EscapedLinesForTerminal cuts
 * it at line ends first and passes it each piece. ForStream escapes only when IsTerminal says so.
 */
#include "platform/base/TerminalText.h"

#include <unistd.h>

#include "platform/base/Utf.h"

namespace vnr {
namespace {

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (char c : bytes) {
        // Made unsigned first, since a plain char may be negative from 0x80 up and could not index
        // the digits.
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
        const std::size_t length = Utf8SequenceAt(utf8, code);
        if (length == 0) {
            // Only one byte is given up, so that reading resumes at the very next one and a valid
            // character after a broken byte is kept.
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
            // Every byte of the sequence is written: U+009B is shown as \xc2\x9b.
            AppendHex(out, utf8.substr(0, length));
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

std::string EscapedLinesForTerminal(std::string_view text) {
    std::string shown;
    std::size_t start = 0;
    // With start equal to the size, one last empty piece is taken, which ends the loop for empty
    // text and for text that ends in a line break.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        shown += EscapedForTerminal(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        shown += '\n';
        // compare clips at the end of the text, so a final CR counts as one. In "a\r\nb" the break
        // is at 1 and the next line starts at 3.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return shown;
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::string ForStream(std::FILE* stream, std::string_view utf8) {
    return IsTerminal(stream) ? EscapedForTerminal(utf8) : std::string(utf8);
}

}  // namespace vnr
