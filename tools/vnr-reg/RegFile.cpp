#include "tools/vnr-reg/RegFile.h"

#include <cstdio>
#include <optional>

#include "platform/base/NameRule.h"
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

// Why a name read from the registry cannot be written so that it is read
// back, or null: the rules the reader holds names to.
const char* NameRefusal(std::u16string_view name) {
    switch (FaultOfName(name)) {
        case NameFault::LineBreak:
            return "has a line break in its name";
        case NameFault::BlanksOnly:
            return "has a name of blanks only";
        case NameFault::None:
            break;
    }
    return nullptr;
}

const char* KeyPathRefusal(std::u16string_view path) {
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(u'\\', start);
        if (const char* refusal =
                NameRefusal(path.substr(start, end == std::u16string_view::npos ? end : end - start))) {
            return refusal;
        }
        if (end == std::u16string_view::npos) {
            return nullptr;
        }
        start = end + 1;
    }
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

std::u16string HexData(std::u16string line, const std::vector<BYTE>& data) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(line.size() + data.size() * 3 + data.size() / 8);
    for (std::size_t i = 0; i < data.size(); i++) {
        const bool last = i + 1 == data.size();
        if (line.size() + (last ? 2 : 3) > kHexLineWidth) {
            out += line;
            out += u"\\\r\n";
            line.assign(u"  ");
        }
        line += kDigits[data[i] >> 4];
        line += kDigits[data[i] & 0xF];
        if (!last) {
            line += u',';
        }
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
    int number = 0;
    bool ended = false;  // a line end followed it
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

bool IsBlank(std::u16string_view text) {
    return TrimLeft(TrimRight(text)).empty();
}

// The lines of a file as its bytes arrive: decoded one at a time, each byte
// looked at once, and no more held than the line being read.
class LineSource {
public:
    explicit LineSource(const ReadPiece& read) : m_read(read) {}

    enum class Outcome { Line, End, Failed };
    Outcome Next(Line& line);
    // Why Next failed, and on which line.
    const std::string& Error() const { return m_error; }
    int ErrorLine() const { return m_number; }

private:
    bool Fill();  // false at the end or on failure (m_error says which)
    bool Detect();
    Outcome Fail(std::string message);

    const ReadPiece& m_read;
    enum class Encoding { Unknown, Utf16, Utf8 } m_encoding = Encoding::Unknown;
    std::string m_bytes;        // not yet made into lines
    std::size_t m_start = 0;    // where the next line begins in m_bytes
    std::size_t m_scanned = 0;  // from m_start, no line end before this
    bool m_atEnd = false;
    int m_number = 0;
    std::string m_error;
};

LineSource::Outcome LineSource::Fail(std::string message) {
    m_error = std::move(message);
    return Outcome::Failed;
}

bool LineSource::Fill() {
    if (m_atEnd) {
        return false;
    }
    // Lines taken are dropped before more bytes come, so that the buffer
    // holds one line and one piece.
    if (m_start > 0) {
        m_bytes.erase(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    std::string piece;
    std::string error;
    if (!m_read(piece, error)) {
        m_error = error.empty() ? std::string("the file cannot be read") : error;
        return false;
    }
    if (piece.empty()) {
        m_atEnd = true;
        return false;
    }
    m_bytes += piece;
    return true;
}

// The byte order mark (or its absence) decides how the lines are read.
bool LineSource::Detect() {
    while (m_bytes.size() < 3 && Fill()) {
    }
    if (!m_error.empty()) {
        return false;
    }
    const std::string_view bytes = m_bytes;
    if (bytes.starts_with("\xFF\xFE")) {
        m_encoding = Encoding::Utf16;
        m_start = m_scanned = 2;
    } else if (bytes.starts_with("\xFE\xFF")) {
        m_number = 1;
        m_error = "big-endian UTF-16 is not supported; use UTF-16LE or UTF-8";
        return false;
    } else {
        m_encoding = Encoding::Utf8;
        m_start = m_scanned = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    }
    return true;
}

LineSource::Outcome LineSource::Next(Line& line) {
    if (m_encoding == Encoding::Unknown && !Detect()) {
        return Outcome::Failed;
    }
    const bool wide = m_encoding == Encoding::Utf16;
    const std::size_t unitBytes = wide ? 2 : 1;
    // Longer than any line a file of the registry's limits needs: a value of
    // 1 MiB as one quoted text, every character escaped, with its name.
    const std::size_t maxLineBytes = kMaxLineUnits * (wide ? 2 : 3);
    std::size_t end = std::string::npos;
    for (;;) {
        for (std::size_t at = m_scanned; at + unitBytes <= m_bytes.size(); at += unitBytes) {
            if (m_bytes[at] == '\n' && (!wide || m_bytes[at + 1] == '\0')) {
                end = at;
                break;
            }
        }
        if (end != std::string::npos) {
            break;
        }
        m_scanned = m_bytes.size() - (m_bytes.size() - m_start) % unitBytes;
        if (m_scanned - m_start > maxLineBytes) {
            m_number++;
            return Fail("the line is longer than " + std::to_string(kMaxLineUnits) + " characters");
        }
        if (!Fill()) {
            if (!m_error.empty()) {
                m_number++;
                return Outcome::Failed;
            }
            break;
        }
    }
    if (end == std::string::npos && m_start == m_bytes.size()) {
        return Outcome::End;
    }
    line.number = ++m_number;
    line.ended = end != std::string::npos;
    const std::size_t stop = line.ended ? end : m_bytes.size();
    std::string_view bytes(m_bytes.data() + m_start, stop - m_start);
    if (stop - m_start > maxLineBytes) {
        return Fail("the line is longer than " + std::to_string(kMaxLineUnits) + " characters");
    }
    line.text.clear();
    if (wide) {
        if (bytes.size() % 2 != 0) {
            return Fail("the UTF-16 file ends in the middle of a character");
        }
        line.text.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            line.text +=
                static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
        }
    } else {
        if (!IsValidUtf8(bytes)) {
            return Fail("this line is not valid UTF-8");
        }
        line.text = Utf8ToUtf16(bytes);
    }
    if (!line.text.empty() && line.text.back() == u'\r') {
        line.text.pop_back();
    }
    m_start = m_scanned = line.ended ? stop + unitBytes : stop;
    return Outcome::Line;
}

class Parser {
public:
    explicit Parser(const ReadPiece& read) : m_source(read) {}
    ParseResult Run();

private:
    bool Fail(int line, std::string message);
    // The next line into m_line; false at the end of the file or on failure.
    bool NextLine();
    bool ParseSection(std::u16string_view text, int line);
    bool ParseValue(std::u16string_view text, int line);
    bool ParseHex(std::u16string_view text, int line, std::vector<BYTE>& data);
    // Reads a quoted text at the front of text; leaves the rest in text.
    bool ParseQuoted(std::u16string_view& text, int line, std::u16string& out);
    bool Keep(Operation operation);

    LineSource m_source;
    Line m_line;
    bool m_sourceFailed = false;
    std::optional<std::u16string> m_currentKey;
    std::size_t m_heldBytes = 0;
    ParseResult m_result;
};

bool Parser::Fail(int line, std::string message) {
    if (m_result.error.empty()) {
        m_result.errorLine = line;
        m_result.error = std::move(message);
    }
    return false;
}

bool Parser::NextLine() {
    switch (m_source.Next(m_line)) {
        case LineSource::Outcome::Line:
            return true;
        case LineSource::Outcome::End:
            return false;
        case LineSource::Outcome::Failed:
            break;
    }
    m_sourceFailed = true;
    return Fail(m_source.ErrorLine(), m_source.Error());
}

// Every operation is held until the whole file has been checked; past this,
// a file is refused rather than read until memory runs out.
constexpr std::size_t kMaxHeldBytes = std::size_t{1} << 30;

bool Parser::Keep(Operation operation) {
    m_heldBytes += sizeof operation + 2 * (operation.keyPath.size() + operation.value.name.size()) +
                   operation.value.data.size();
    if (m_heldBytes > kMaxHeldBytes) {
        return Fail(operation.line, "the file holds more than 1 GiB of keys and values; import it in parts");
    }
    m_result.operations.push_back(std::move(operation));
    return true;
}

ParseResult Parser::Run() {
    const bool any = NextLine();
    if (m_sourceFailed) {
        return m_result;
    }
    const std::u16string_view first = any ? TrimRight(m_line.text) : std::u16string_view();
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
    for (bool more = m_line.ended && NextLine(); more; more = m_line.ended && NextLine()) {
        const std::u16string_view text = TrimLeft(TrimRight(m_line.text));
        const int number = m_line.number;
        bool ok = true;
        if (text.empty() || text.front() == u';') {
        } else if (text.front() == u'[') {
            ok = ParseSection(text, number);
        } else if (text.front() == u'@' || text.front() == u'"') {
            ok = ParseValue(text, number);
        } else {
            ok = Fail(number, "expected a [key] line or a value line");
        }
        if (!ok) {
            break;
        }
    }
    // A file cut short mid-line (by head -c, or a full disk) may end in
    // what looks like a whole line; a whole file ends with a line end.
    if (m_result.Ok() && !m_line.ended && !IsBlank(m_line.text)) {
        Fail(m_line.number,
             "this line goes on to the end of the file without a line end; the file may have been cut short");
    }
    if (!m_result.Ok()) {
        m_result.operations.clear();
    }
    return m_result;
}

bool Parser::ParseSection(std::u16string_view text, int line) {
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
    const std::optional<regtool::KeyPath> path =
        regtool::ParseKeyPath(inner, error, deleting ? regtool::NameUse::Find : regtool::NameUse::Make);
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
    if (deleting) {
        m_currentKey.reset();
    } else {
        m_currentKey = operation.keyPath;
    }
    return Keep(std::move(operation));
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
        if (data.size() > regtool::kMaxValueDataBytes) {
            return Fail(line, "the value's data is larger than 1 MiB");
        }
        if (!goesOn) {
            return true;
        }
        const int continued = line;
        if (!m_line.ended || !NextLine()) {
            return Fail(continued, "the hex data goes on past the end of the file");
        }
        line = m_line.number;
        if (IsBlank(m_line.text)) {
            // Only blanks to the end: the file ends inside the value.
            while (m_line.ended && NextLine() && IsBlank(m_line.text)) {
            }
            if (m_sourceFailed) {
                return false;
            }
            return IsBlank(m_line.text) ? Fail(continued, "the hex data goes on past the end of the file")
                                        : Fail(line, "the hex data goes on into a blank line");
        }
        part = TrimLeft(TrimRight(m_line.text));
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
    if (operation.action == Action::SetValue && IsBlanksOnly(value.name)) {
        return Fail(line, "a value name cannot be blanks only");
    }
    return Keep(std::move(operation));
}

}  // namespace

void Write(const std::vector<Key>& keys, std::string& out, std::vector<std::string>& leftOut) {
    // Written out key by key, so that a large tree is held once as text.
    const auto append = [&out](std::u16string_view text) {
        for (char16_t unit : text) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
    };
    out.assign("\xFF\xFE");
    append(kHeader);
    append(u"\r\n\r\n");
    std::u16string text;
    for (const Key& key : keys) {
        if (const char* refusal = KeyPathRefusal(key.path)) {
            // The keys below it carry the same name in their paths.
            leftOut.push_back("the key \"" + Utf16ToUtf8(key.path) + "\" " + refusal);
            continue;
        }
        text = u"[" + key.path + u"]\r\n";
        for (const Value& value : key.values) {
            if (const char* refusal = NameRefusal(value.name)) {
                leftOut.push_back("the value \"" + Utf16ToUtf8(value.name) + "\" of \"" +
                                  Utf16ToUtf8(key.path) + "\" " + refusal);
                continue;
            }
            text += ValueLine(value) + u"\r\n";
        }
        text += u"\r\n";
        append(text);
    }
}

std::u16string TextOf(std::string_view written) {
    std::u16string text;
    text.reserve(written.size() / 2);
    for (std::size_t i = 2; i + 1 < written.size(); i += 2) {
        text +=
            static_cast<char16_t>(static_cast<BYTE>(written[i]) | (static_cast<BYTE>(written[i + 1]) << 8));
    }
    return text;
}

ParseResult Parse(const ReadPiece& read) {
    return Parser(read).Run();
}

ParseResult Parse(std::string_view bytes) {
    bool given = false;
    const ReadPiece all = [&](std::string& piece, std::string&) {
        piece.assign(given ? std::string_view() : bytes);
        given = true;
        return true;
    };
    return Parse(all);
}

}  // namespace vnr::regfile
