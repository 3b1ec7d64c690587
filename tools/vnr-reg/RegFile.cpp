/*
 * Converts registry keys to the bytes of a .reg file and such bytes back to a list of operations.
 * Write builds the whole text in UTF-16, one ValueLine per value, and turns it into bytes at the
 * end. Parse runs three stages: Decode yields UTF-16 text, SplitLines numbers its lines, and
 * Parser walks them. From line to line the parser carries the key that value lines belong to and
 * the index of the next unread line, which wrapped hex data moves forward. The first error ends
 * the parse and discards the operations gathered so far.
 */
#include "tools/vnr-reg/RegFile.h"

#include <cstdio>
#include <optional>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "tools/vnr-reg/KeyPath.h"

namespace vnr::regfile {
namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kOldHeader = u"REGEDIT4";
// Hex data is wrapped as the desktop's registry editor wraps it.
constexpr std::size_t kHexLineWidth = 78;

// ---- writing ----

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// C:\a becomes "C:\\a" in the file. ParseQuoted undoes exactly these two escapes, so another one
// added here would need its counterpart there.
std::u16string Quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'"') {
            out += u'\\';
        }
        out += unit;
    }
    out += u'"';
    return out;
}

// The text of data that is exactly a text and one terminator, if it is one.
std::optional<std::u16string> PlainText(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data.size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string text;
    // Stops before the last unit, which must be the terminator and is checked below. The bytes 41
    // 00 00 00 give the text A, and 00 00 alone gives an empty text. A null before the end cannot
    // stand between quotation marks, so that data goes out as hex.
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            return std::nullopt;
        }
        text += unit;
    }
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0 || HasLineBreak(text)) {
        return std::nullopt;
    }
    return text;
}

std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string HexDigits(unsigned value, int width) {
    // A width of 0 means no padding: 7 gives 7, while 255 with a width of 8 gives 000000ff.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
    return Ascii(buffer);
}

// Continues line, which already holds the name and the type prefix. The comma belongs to the
// token, so a wrapped line ends in a comma and a backslash, which ParseHex accepts. After the 8
// characters of "a"=hex: there is room for 23 bytes (8 + 23 * 3 = 77); each later line starts with
// two blanks and takes up to 25.
std::u16string HexData(std::u16string line, const std::vector<BYTE>& data) {
    std::u16string out;
    for (std::size_t i = 0; i < data.size(); i++) {
        std::u16string token = HexDigits(data[i], 2);
        if (i + 1 < data.size()) {
            token += u',';
        }
        if (line.size() + token.size() > kHexLineWidth) {
            // A long name can fill the first line by itself. The backslash then follows the prefix
            // directly and the bytes start on the next line.
            out += line + u"\\\r\n";
            line = u"  ";
        }
        line += token;
    }
    return out + line;
}

// Text and dword: are used only when they can give back the same type and bytes. A REG_SZ without
// its terminator becomes hex(1): and a REG_DWORD of three bytes becomes hex(4):, with the type
// itself in hex.
std::u16string ValueLine(const Value& value) {
    std::u16string line = value.name.empty() ? std::u16string(u"@") : Quoted(value.name);
    line += u'=';
    if (value.type == REG_SZ) {
        if (const std::optional<std::u16string> text = PlainText(value.data)) {
            return line + Quoted(*text);
        }
    }
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // Lowest byte first: 01 02 00 00 becomes dword:00000201. The top byte is made unsigned
        // before the shift, because 0x80 or more moved up 24 bits would reach the sign bit of an
        // int.
        const unsigned number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<unsigned>(value.data[3]) << 24);
        return line + u"dword:" + HexDigits(number, 8);
    }
    line += value.type == REG_BINARY ? std::u16string(u"hex:") : u"hex(" + HexDigits(value.type, 0) + u"):";
    return HexData(line, value.data);
}

// ---- reading ----

struct Line {
    std::u16string text;
    int number;
};

bool IsSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

std::u16string_view TrimRight(std::u16string_view text) {
    while (!text.empty() && (IsSpace(text.back()) || text.back() == u'\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::u16string_view TrimLeft(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// A final line feed yields one more, empty line, and empty text yields a single empty line, so
// there is a first line for the header check in either case. Numbers start at 1.
std::vector<Line> SplitLines(std::u16string_view text) {
    std::vector<Line> lines;
    int number = 1;
    for (std::size_t start = 0;; number++) {
        const std::size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == u'\r') {
            line.remove_suffix(1);
        }
        lines.push_back(Line{std::u16string(line), number});
        if (end == std::u16string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Meant for a single Run, which does not reset the result or the current key at its start. The
// views passed between the methods point into m_lines, so that vector must not change while
// parsing.
class Parser {
public:
    explicit Parser(std::vector<Line> lines) : m_lines(std::move(lines)) {}
    ParseResult Run();

private:
    bool Fail(int line, std::string message);
    bool ParseSection(std::u16string_view text, int line);
    bool ParseValue(std::u16string_view text, int line);
    bool ParseHex(std::u16string_view text, int line, std::vector<BYTE>& data);
    // No line after the current one holds anything but blanks.
    bool RestIsBlank() const;
    // Reads a quoted text at the front of text; leaves the rest in text.
    bool ParseQuoted(std::u16string_view& text, int line, std::u16string& out);

    std::vector<Line> m_lines;
    // Run moves this past a line before handling it, so that ParseHex finds the continuation line
    // here and Run later resumes after the last line used.
    std::size_t m_next = 0;
    std::optional<std::u16string> m_currentKey;
    ParseResult m_result;
};

bool Parser::Fail(int line, std::string message) {
    m_result.errorLine = line;
    m_result.error = std::move(message);
    return false;
}

ParseResult Parser::Run() {
    const std::u16string_view first = m_lines.empty() ? std::u16string_view() : TrimRight(m_lines[0].text);
    if (first == kOldHeader) {
        Fail(1,
             "this is a REGEDIT4 file, the older 8-bit format, which is not supported; save it as \"Windows "
             "Registry Editor Version 5.00\"");
        return m_result;
    }
    if (first != kHeader) {
        Fail(1, "not a registry file: the first line must be \"Windows Registry Editor Version 5.00\"");
        return m_result;
    }
    for (m_next = 1; m_next < m_lines.size();) {
        const Line& line = m_lines[m_next++];
        const std::u16string_view text = TrimLeft(TrimRight(line.text));
        bool ok = true;
        // A semicolon starts a comment only at the front of a line; after a value's data it makes
        // the line fail.
        if (text.empty() || text.front() == u';') {
            continue;
        } else if (text.front() == u'[') {
            ok = ParseSection(text, line.number);
        } else if (text.front() == u'@' || text.front() == u'"') {
            ok = ParseValue(text, line.number);
        } else {
            ok = Fail(line.number, "expected a [key] line or a value line");
        }
        if (!ok) {
            m_result.operations.clear();
            return m_result;
        }
    }
    return m_result;
}

bool Parser::ParseSection(std::u16string_view text, int line) {
    // A lone [ fails here too, so from here on the text has at least two characters and the
    // subtraction below cannot wrap around.
    if (text.back() != u']') {
        return Fail(line, "a key line must end with ]");
    }
    std::u16string_view inner = text.substr(1, text.size() - 2);
    if (inner.find(u'\0') != std::u16string_view::npos) {
        return Fail(line, "a key name cannot hold a null character");
    }
    const bool deleting = !inner.empty() && inner.front() == u'-';
    if (deleting) {
        inner.remove_prefix(1);
    }
    std::string error;
    const std::optional<regtool::KeyPath> path = regtool::ParseKeyPath(inner, error);
    if (!path) {
        return Fail(line, error);
    }
    if (deleting && path->IsRoot()) {
        return Fail(line, "a root cannot be deleted");
    }
    Operation operation;
    operation.action = deleting ? Action::DeleteKey : Action::CreateKey;
    operation.keyPath = path->Full();
    operation.line = line;
    m_result.operations.push_back(operation);
    // After a deletion no key is current, and a value line is refused until the next [key] line.
    // Keeping the old key would put such a value under whatever section came before the deletion.
    if (deleting) {
        m_currentKey.reset();
    } else {
        m_currentKey = operation.keyPath;
    }
    return true;
}

bool Parser::ParseQuoted(std::u16string_view& text, int line, std::u16string& out) {
    // text begins with the opening quotation mark
    out.clear();
    for (std::size_t i = 1; i < text.size(); i++) {
        const char16_t unit = text[i];
        if (unit == 0) {
            return Fail(line, "a null character cannot be written between quotation marks; use hex(1):");
        }
        if (unit == u'"') {
            // Text moves on only on success, to just after the closing mark, where ParseValue
            // expects the equals sign or the end of the line.
            text.remove_prefix(i + 1);
            return true;
        }
        if (unit == u'\\') {
            // A backslash before any other character, or at the end of the line, is refused rather
            // than kept. In "C:\\a" the step below adds one backslash, and the ++i skips the
            // second so that it is not taken for the start of a new escape.
            if (i + 1 >= text.size() || (text[i + 1] != u'\\' && text[i + 1] != u'"')) {
                return Fail(line,
                            "a backslash inside quotation marks must be written \\\\ (or \\\" for a quote)");
            }
            out += text[++i];
            continue;
        }
        out += unit;
    }
    return Fail(line, "missing closing quotation mark");
}

// The digit limit also prevents overflow: callers allow at most eight digits, and ffffffff just
// fits. Fewer digits are accepted, so dword:1 is 1, but an empty text is not.
std::optional<unsigned> HexNumber(std::u16string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char16_t unit : text) {
        unsigned digit = 0;
        if (unit >= u'0' && unit <= u'9') {
            digit = unit - u'0';
        } else if (unit >= u'a' && unit <= u'f') {
            digit = unit - u'a' + 10;
        } else if (unit >= u'A' && unit <= u'F') {
            digit = unit - u'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// With no lines left the loop does not run and the answer is true. ParseHex relies on this: once
// the answer is false, m_lines[m_next] exists.
bool Parser::RestIsBlank() const {
    for (std::size_t i = m_next; i < m_lines.size(); i++) {
        if (!TrimLeft(TrimRight(m_lines[i].text)).empty()) {
            return false;
        }
    }
    return true;
}

bool Parser::ParseHex(std::u16string_view text, int line, std::vector<BYTE>& data) {
    // Each line holds whole bytes; one that ends with a backslash goes on in the next.
    std::u16string_view part = TrimRight(text);
    for (;;) {
        const bool goesOn = !part.empty() && part.back() == u'\\';
        if (goesOn) {
            part.remove_suffix(1);
        }
        while (!part.empty()) {
            const std::size_t comma = part.find(u',');
            const std::u16string_view token = TrimLeft(TrimRight(part.substr(0, comma)));
            // HexNumber would accept a single digit, so the length is checked here. The empty
            // token in 01,,02 fails the same way.
            const std::optional<unsigned> byte = token.size() == 2 ? HexNumber(token, 2) : std::nullopt;
            if (!byte) {
                return Fail(line, "hex data must be bytes of two hex digits separated by commas");
            }
            data.push_back(static_cast<BYTE>(*byte));
            part =
                comma == std::u16string_view::npos ? std::u16string_view() : TrimLeft(part.substr(comma + 1));
            // A comma with no byte after it on the value's last line: the
            // file was cut inside the value.
            if (comma != std::u16string_view::npos && part.empty() && !goesOn) {
                return Fail(line, "the hex data ends with a comma; the file may have been cut short");
            }
        }
        // A bare hex: arrives here without a byte and gives a value of zero length, which is how
        // ValueLine writes empty data.
        if (!goesOn) {
            return true;
        }
        if (RestIsBlank()) {
            return Fail(line, "the hex data goes on past the end of the file");
        }
        // Errors now name the continuation line. This is the method's own copy, so the operation
        // keeps the number of the line its value began on.
        line = m_lines[m_next].number;
        part = TrimLeft(TrimRight(m_lines[m_next++].text));
        if (part.empty()) {
            return Fail(line, "the hex data goes on into a blank line");
        }
    }
}

bool Parser::ParseValue(std::u16string_view text, int line) {
    if (!m_currentKey) {
        return Fail(line, "a value line must follow a [key] line");
    }
    Operation operation;
    operation.keyPath = *m_currentKey;
    operation.line = line;
    Value& value = operation.value;
    // The name stays empty for @, which stands for the key's default value.
    if (text.front() == u'@') {
        text.remove_prefix(1);
    } else if (!ParseQuoted(text, line, value.name)) {
        return false;
    }
    if (!regtool::FitsOneLine(value.name)) {
        return Fail(line, "a value name cannot hold a line break");
    }
    if (value.name.size() > regtool::kMaxValueNameUnits) {
        return Fail(line, "a value name is longer than " + std::to_string(regtool::kMaxValueNameUnits) +
                              " characters");
    }
    // No blank may stand on either side of the equals sign.
    if (text.empty() || text.front() != u'=') {
        return Fail(line, "expected = after the value name");
    }
    text.remove_prefix(1);
    operation.action = Action::SetValue;
    if (text == u"-") {
        operation.action = Action::DeleteValue;
    } else if (!text.empty() && text.front() == u'"') {
        std::u16string content;
        if (!ParseQuoted(text, line, content)) {
            return false;
        }
        if (!text.empty()) {
            return Fail(line, "unexpected text after the closing quotation mark");
        }
        value.type = REG_SZ;
        // The terminator is part of the stored data: "A" becomes 41 00 00 00, the same form that
        // PlainText recognises when writing.
        content += u'\0';
        for (char16_t unit : content) {
            value.data.push_back(static_cast<BYTE>(unit & 0xFF));
            value.data.push_back(static_cast<BYTE>(unit >> 8));
        }
    } else if (text.starts_with(u"dword:")) {
        const std::optional<unsigned> number = HexNumber(text.substr(6), 8);
        if (!number) {
            return Fail(line, "dword: must be followed by at most eight hex digits");
        }
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(*number), static_cast<BYTE>(*number >> 8),
                      static_cast<BYTE>(*number >> 16), static_cast<BYTE>(*number >> 24)};
    } else if (text.starts_with(u"hex:")) {
        value.type = REG_BINARY;
        if (!ParseHex(text.substr(4), line, value.data)) {
            return false;
        }
    } else if (text.starts_with(u"hex(")) {
        const std::size_t close = text.find(u"):");
        // The text begins with hex(, so a bracket that is found lies at index 4 or later and close
        // - 4 cannot wrap around. hex(7): gives type 7, and hex(): is refused for its empty type.
        const std::optional<unsigned> type =
            close == std::u16string_view::npos ? std::nullopt : HexNumber(text.substr(4, close - 4), 8);
        if (!type) {
            return Fail(line, "hex(TYPE): needs the type as hex digits");
        }
        value.type = *type;
        if (!ParseHex(text.substr(close + 2), line, value.data)) {
            return false;
        }
    } else {
        return Fail(line, "the data must be \"text\", dword:, hex:, hex(TYPE): or -");
    }
    if (value.data.size() > regtool::kMaxValueDataBytes) {
        return Fail(line, "the value's data is larger than 1 MiB");
    }
    m_result.operations.push_back(std::move(operation));
    return true;
}

// The file's text, or an error for the first line that is not valid text.
std::optional<std::u16string> Decode(std::string_view bytes, ParseResult& result) {
    const auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    if (starts("\xFF\xFE")) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) {
            result.errorLine = 1;
            result.error = "the UTF-16 file ends in the middle of a character";
            return std::nullopt;
        }
        std::u16string text;
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            // Each char goes through BYTE first, because char may be signed and a byte such as
            // 0xE9 would then set the upper bits as well.
            text +=
                static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
        }
        return text;
    }
    if (starts("\xFE\xFF")) {
        result.errorLine = 1;
        result.error = "big-endian UTF-16 is not supported; use UTF-16LE or UTF-8";
        return std::nullopt;
    }
    if (starts("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Checked line by line, so that the error can say where.
    std::u16string text;
    int number = 1;
    for (std::size_t start = 0;; number++) {
        const std::size_t end = bytes.find('\n', start);
        // Cutting at line feeds cannot split a character, since UTF-8 builds its longer sequences
        // only from bytes of 0x80 and above. The line feed is put back after the conversion, so
        // SplitLines arrives at the same line numbers.
        const std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
        if (!IsValidUtf8(line)) {
            result.errorLine = number;
            result.error = "this line is not valid UTF-8";
            return std::nullopt;
        }
        text += Utf8ToUtf16(line);
        if (end == std::string_view::npos) {
            break;
        }
        text += u'\n';
        start = end + 1;
    }
    return text;
}

}  // namespace

// The previous content of out is replaced, while leftOut is only added to.
void Write(const std::vector<Key>& keys, std::string& out, std::vector<std::string>& leftOut) {
    std::u16string text(kHeader);
    text += u"\r\n\r\n";
    for (const Key& key : keys) {
        if (HasLineBreak(key.path)) {
            // The keys below it carry the same name in their paths.
            leftOut.push_back("the key \"" + Utf16ToUtf8(key.path) + "\" has a line break in its name");
            continue;
        }
        text += u"[" + key.path + u"]\r\n";
        for (const Value& value : key.values) {
            if (HasLineBreak(value.name)) {
                leftOut.push_back("the value \"" + Utf16ToUtf8(value.name) + "\" of \"" +
                                  Utf16ToUtf8(key.path) + "\" has a line break in its name");
                continue;
            }
            text += ValueLine(value) + u"\r\n";
        }
        text += u"\r\n";
    }
    out.assign("\xFF\xFE");
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

ParseResult Parse(std::string_view bytes) {
    ParseResult result;
    // This result is returned only when decoding fails; otherwise the parser returns its own.
    const std::optional<std::u16string> text = Decode(bytes, result);
    if (!text) {
        return result;
    }
    return Parser(SplitLines(*text)).Run();
}

}  // namespace vnr::regfile
