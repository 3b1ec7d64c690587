#include "tools/vnr-card/VCardReader.h"

#include <algorithm>
#include <optional>

#include "platform/base/AsciiCase.h"
#include "platform/base/Utf.h"
#include "tools/vnr-card/CharacterSet.h"

namespace vnr::cardtool {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsValidName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (!IsNameCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool IsFolded(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// Physical lines, without their line ends: CR LF, LF, a lone CR, or the
// CR CR LF that some phones write.
std::vector<std::string_view> PhysicalLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        std::size_t next = end + 1;
        if (bytes[end] == '\r') {
            if (bytes.compare(next, 1, "\n") == 0) {
                next += 1;
            } else if (bytes.compare(next, 2, "\r\n") == 0) {
                next += 2;
            }
        }
        start = next;
    }
    return lines;
}

// The position of the ':' that ends the property's name and parameters
// (one inside a quoted parameter value does not count).
std::size_t ValueColon(std::string_view line) {
    // In TEL;X="a:b":1 the colon between a and b is skipped, and the one before 1 is returned.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Splits at each ';' outside quotes. There is at least one part, even for an empty head, so
// ParseHead can take parts[0] without a check.
std::vector<std::string_view> SplitParams(std::string_view head) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    // Runs one step past the end, so that the last part is pushed by the same branch, even when a
    // quote was left open.
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') {
            quoted = !quoted;
        } else if (i == head.size() || (head[i] == ';' && !quoted)) {
            parts.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string WithoutQuotes(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c != '"') {
            result += c;
        }
    }
    return result;
}

struct Fault {
    int line;
    std::string message;
};

// Splits "group.NAME;PARAM=a;BARE:value" into the property's parts.
std::optional<Fault> ParseHead(std::string_view logical, int line, VCardProperty& property,
                               std::string& raw) {
    // For item1.tel;home;type="a;b":x the group is item1, the name TEL, the parameters TYPE=home
    // and TYPE=a;b, and raw is x. Property and parameter names are put in upper case, which later
    // comparisons such as the one with "VERSION" count on; the group and ordinary parameter values
    // keep their case.
    const std::size_t colon = ValueColon(logical);
    if (colon == std::string_view::npos) {
        return Fault{line, "a property needs a ':' between its name and its value"};
    }
    const std::vector<std::string_view> parts = SplitParams(logical.substr(0, colon));
    std::string_view name = Trimmed(parts[0]);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        property.group = std::string(name.substr(0, dot));
        name.remove_prefix(dot + 1);
        if (!IsValidName(property.group)) {
            return Fault{line, "the group name \"" + property.group + "\" is not valid"};
        }
    }
    if (!IsValidName(name)) {
        return Fault{line, name.empty() ? std::string("a property without a name")
                                        : "the property name \"" + std::string(name) + "\" is not valid"};
    }
    property.name = AsciiUpper(name);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view param = Trimmed(parts[i]);
        // A doubled or trailing ';' leaves an empty part, which is tolerated.
        if (param.empty()) {
            continue;
        }
        const std::size_t equals = param.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view paramName = Trimmed(param.substr(0, equals));
            if (!IsValidName(paramName)) {
                return Fault{line, "the parameter \"" + std::string(param) + "\" is not valid"};
            }
            // Quotes are removed only here, after the splitting that needed them.
            property.params.emplace_back(AsciiUpper(paramName),
                                         WithoutQuotes(Trimmed(param.substr(equals + 1))));
            continue;
        }
        const std::string bare = AsciiUpper(param);
        // 2.1 allows a parameter value without its name. These four are encodings, and any other
        // bare word is filed as a TYPE.
        if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT") {
            property.params.emplace_back("ENCODING", bare);
        } else {
            property.params.emplace_back("TYPE", WithoutQuotes(param));
        }
    }
    raw = std::string(logical.substr(colon + 1));
    return std::nullopt;
}

// Decides whether a '=' at the end of a line is a soft break, so it has to work on the first
// physical line, before ParseHead can run. Searching the whole head finds both the bare word and
// ENCODING=QUOTED-PRINTABLE. A line without a colon has no head and gives false.
bool IsQuotedPrintableHead(std::string_view logical) {
    const std::size_t colon = ValueColon(logical);
    const std::string head = AsciiUpper(logical.substr(0, colon == std::string_view::npos ? 0 : colon));
    return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

// Gives 0 to 15, or -1 for any other character; both cases of the letters are accepted.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = AsciiUpper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Soft line breaks are gone by now; a '=' at the very end is one too.
std::optional<std::string> DecodedQuotedPrintable(std::string_view raw) {
    std::string bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '=') {
            bytes += raw[i];
            continue;
        }
        if (i + 1 == raw.size()) {
            break;
        }
        // Both digits must lie inside the text: "=E9" becomes the byte 0xE9, while "=E" at the end
        // is refused.
        const int high = i + 2 < raw.size() ? HexDigit(raw[i + 1]) : -1;
        const int low = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::u16string text;
    for (char c : bytes) {
        // The step through unsigned char matters where char is signed: 0xE9 has to become U+00E9,
        // not 0xFFE9.
        text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return Utf16ToUtf8(text);
}

// A value's bytes as UTF-8 text, or why they cannot be.
struct DecodedText {
    std::string text;
    std::string problem;
    bool guessed = false;
};

DecodedText DecodeText(std::string_view bytes, const std::string& charset, bool fromUnicodeFile,
                       const VCardReadOptions& options) {
    DecodedText decoded;
    // US-ASCII names no more than plain text without a character set does.
    const bool named = !charset.empty() && charset != "US-ASCII" && charset != "ASCII";
    if ((charset == "ISO-8859-1" || charset == "LATIN1") && !fromUnicodeFile) {
        decoded.text = Latin1ToUtf8(bytes);  // every byte is the character of its number, no converter needed
        return decoded;
    }
    if (named && charset != "UTF-8" && charset != "UTF8" && !fromUnicodeFile) {
        std::optional<std::string> text = Utf8FromCharacterSet(bytes, charset.c_str());
        if (!text) {
            decoded.problem = KnowsCharacterSet(charset.c_str())
                                  ? "the value is not valid " + charset
                                  : "the character set " + charset + " is not known";
        } else {
            decoded.text = std::move(*text);
        }
        return decoded;
    }
    if (IsValidUtf8(bytes)) {
        decoded.text = std::string(bytes);
        return decoded;
    }
    if (named) {
        decoded.problem = "the value is not valid UTF-8";
        return decoded;
    }
    if (!options.charset.empty()) {
        std::optional<std::string> text = Utf8FromCharacterSet(bytes, options.charset.c_str());
        if (!text) {
            decoded.problem = "the value is not valid " + options.charset;
        } else {
            decoded.text = std::move(*text);
        }
        return decoded;
    }
    // Old desktop address books write their code page and name none; the
    // five bytes that page leaves out are taken as Latin-1 does.
    std::optional<std::string> text = Utf8FromCharacterSet(bytes, "WINDOWS-1252");
    decoded.text = text ? std::move(*text) : Latin1ToUtf8(bytes);
    decoded.guessed = true;
    return decoded;
}

// Fills the property's value from its raw text. A value that cannot be
// decoded is no fault of the file: the property keeps the reason, and only
// a card that gives it a place is refused for it.
void DecodeValue(const std::string& raw, bool fromUnicodeFile, const VCardReadOptions& options,
                 VCardProperty& property) {
    const std::string encoding = AsciiUpper(ParamValue(property, "ENCODING"));
    if (encoding == "BASE64" || encoding == "B") {
        property.value = raw;  // binary data (a photo, a sound): never text
        return;
    }
    std::string bytes = raw;
    if (encoding == "QUOTED-PRINTABLE") {
        std::optional<std::string> decoded = DecodedQuotedPrintable(raw);
        if (!decoded) {
            property.problem = "the quoted-printable value has a '=' without two hex digits";
            return;
        }
        bytes = std::move(*decoded);
        // Quoted-printable bytes were never part of the file's own encoding.
        fromUnicodeFile = false;
    }
    DecodedText decoded =
        DecodeText(bytes, AsciiUpper(ParamValue(property, "CHARSET")), fromUnicodeFile, options);
    // A NUL (a quoted-printable =00) would end the stored text there and lose
    // the rest of it: it is dropped.
    std::erase(decoded.text, '\0');
    property.value = std::move(decoded.text);
    property.problem = std::move(decoded.problem);
    property.guessedCharacterSet = decoded.guessed;
}

bool IsBeginLine(std::string_view line) {
    return EqualsNoCaseAscii(Trimmed(line), "BEGIN:VCARD");
}

bool IsEndLine(std::string_view line) {
    return EqualsNoCaseAscii(Trimmed(line), "END:VCARD");
}

// An AGENT card of 2.1 writers sits on the lines after an AGENT property
// with no value of its own; such a card may hold an agent of its own.
constexpr int kMaxAgentDepth = 8;

// Both passes use this test to tell a nested card from a stray BEGIN:VCARD.
bool IsAgentWithoutValue(std::string_view logical) {
    const std::size_t colon = ValueColon(logical);
    if (colon == std::string_view::npos || !Trimmed(logical.substr(colon + 1)).empty()) {
        return false;
    }
    // find gives npos, the largest value, when there is no ';', so min then picks the colon.
    std::string_view name = Trimmed(logical.substr(0, std::min(colon, logical.find(';'))));
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    return EqualsNoCaseAscii(name, "AGENT");
}

// The card's version, from its VERSION line, read before the card's other
// lines because unfolding and escapes depend on it. The lines of an AGENT
// card are passed over, and end is the card's own END:VCARD.
std::optional<Fault> FindVersion(const std::vector<std::string_view>& lines, std::size_t begin,
                                 VCardVersion& version, std::size_t& end, int depth = 0) {
    // The first VERSION line counts, and later ones are ignored.
    std::optional<std::size_t> versionLine;
    // Only a line that starts a property can begin or end a card or give its
    // version: a folded line, or one after a quoted-printable soft break, is
    // part of a value ("END:VCARD" may well be text of a note).
    std::string logical;
    // logical holds the property being read, with its continued lines joined on. It is kept only
    // to recognise a soft break and an AGENT without a value, so the blank of a folded line need
    // not be removed here.
    for (end = begin + 1; end < lines.size(); ++end) {
        // Tested before the END and BEGIN checks, because after a soft break the next line belongs
        // to the value whatever it says.
        const bool softBreak = !logical.empty() && logical.back() == '=' && IsQuotedPrintableHead(logical);
        if (softBreak || IsFolded(lines[end])) {
            if (softBreak) {
                logical.pop_back();
            }
            logical += lines[end];
            continue;
        }
        if (IsEndLine(lines[end])) {
            break;
        }
        if (IsBeginLine(lines[end]) && IsAgentWithoutValue(logical)) {
            // The outermost card has depth 0, so eight agents may nest inside each other and the
            // ninth is refused. This bounds the recursion here and in ReadCard, which runs only on
            // cards that passed this check.
            if (depth == kMaxAgentDepth) {
                return Fault{static_cast<int>(end) + 1, "AGENT cards are nested too deeply"};
            }
            VCardVersion agentVersion = VCardVersion::V21;
            // end is both the start and the result: begin is taken by value, so the inner call can
            // move end to the agent's END:VCARD, and the loop goes on after that line.
            if (std::optional<Fault> fault = FindVersion(lines, end, agentVersion, end, depth + 1)) {
                return fault;
            }
            // The AGENT property has now had its card; a second BEGIN:VCARD right after it is a
            // fault.
            logical.clear();
            continue;
        }
        if (IsBeginLine(lines[end])) {
            return Fault{static_cast<int>(end) + 1, "a card begins inside another card"};
        }
        logical = std::string(lines[end]);
        const std::string_view line = Trimmed(lines[end]);
        if (!versionLine && StartsWithNoCaseAscii(line, "VERSION:")) {
            versionLine = end;
        }
    }
    if (end == lines.size()) {
        return Fault{static_cast<int>(begin) + 1, "the card that begins here has no END:VCARD"};
    }
    if (!versionLine) {
        return Fault{static_cast<int>(begin) + 1, "the card that begins here has no VERSION"};
    }
    // "VERSION:" is 8 characters long, so " version: 3.0 " leaves "3.0".
    const std::string_view number = Trimmed(Trimmed(lines[*versionLine]).substr(8));
    if (number == "2.1") {
        version = VCardVersion::V21;
    } else if (number == "3.0") {
        version = VCardVersion::V30;
    } else if (number == "4.0") {
        version = VCardVersion::V40;
    } else {
        return Fault{static_cast<int>(*versionLine) + 1,
                     "vCard version " + std::string(number) + " is not known (2.1, 3.0 and 4.0 are)"};
    }
    return std::nullopt;
}

bool IsBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=' || c == ' ' || c == '\t';
}

bool IsBase64Line(std::string_view line) {
    for (char c : line) {
        if (!IsBase64Character(c)) {
            return false;
        }
    }
    return true;
}

// Reads the lines between BEGIN:VCARD (at begin) and END:VCARD (at end), as
// FindVersion found them.
struct ReadContext {
    const std::vector<std::string_view>& lines;
    const VCardReadOptions& options;
    bool fromUnicodeFile;
    std::vector<VCardNote>& notes;
};

std::optional<Fault> ReadCard(const ReadContext& context, std::size_t begin, std::size_t end, VCardData& card,
                              int depth = 0) {
    const std::vector<std::string_view>& lines = context.lines;
    for (std::size_t i = begin + 1; i < end;) {
        if (Trimmed(lines[i]).empty()) {
            ++i;
            continue;
        }
        const int lineNumber = static_cast<int>(i) + 1;
        if (IsFolded(lines[i])) {
            return Fault{lineNumber, "a continued line follows no property"};
        }
        std::string logical(lines[i++]);
        const bool quotedPrintable = IsQuotedPrintableHead(logical);
        while (i < end) {
            if (quotedPrintable && !logical.empty() && logical.back() == '=') {
                logical.pop_back();  // a soft line break: the value goes on
                logical += lines[i++];
            } else if (IsFolded(lines[i])) {
                // 2.1 folds at white space that belongs to the value; 3.0 and
                // 4.0 insert the blank that starts the continued line.
                logical += card.version == VCardVersion::V21 ? lines[i] : lines[i].substr(1);
                ++i;
            } else {
                break;
            }
        }
        VCardProperty property;
        property.line = lineNumber;
        std::string raw;
        if (std::optional<Fault> fault = ParseHead(logical, lineNumber, property, raw)) {
            return fault;
        }
        if (card.version == VCardVersion::V21 &&
            EqualsNoCaseAscii(ParamValue(property, "ENCODING"), "BASE64")) {
            // 2.1 writers put base64 data on lines of their own, up to an
            // empty line.
            while (i < end && !Trimmed(lines[i]).empty() && IsBase64Line(lines[i])) {
                raw += Trimmed(lines[i++]);
            }
        }
        if (i < end && IsBeginLine(lines[i]) && IsAgentWithoutValue(logical)) {
            // Read whole, so that a malformed agent refuses the file as any
            // other fault does, then left out: a card has no place for it.
            VCardData agent;
            agent.line = static_cast<int>(i) + 1;
            std::size_t agentEnd = i;
            if (std::optional<Fault> fault = FindVersion(lines, i, agent.version, agentEnd, depth + 1)) {
                return fault;
            }
            if (std::optional<Fault> fault = ReadCard(context, i, agentEnd, agent, depth + 1)) {
                return fault;
            }
            if (depth == 0) {
                context.notes.push_back({lineNumber, "the AGENT card of lines " + std::to_string(i + 1) +
                                                         " to " + std::to_string(agentEnd + 1) +
                                                         " is left out"});
            }
            i = agentEnd + 1;
            continue;
        }
        DecodeValue(raw, context.fromUnicodeFile, context.options, property);
        if (property.name != "VERSION") {
            card.properties.push_back(std::move(property));
        }
    }
    return std::nullopt;
}

std::string Unescaped(std::string_view text, VCardVersion version, bool structured) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (version == VCardVersion::V21) {
            if (structured && (next == ';' || next == '\\')) {
                result += next;
                ++i;
            } else {
                result += text[i];
            }
        } else if (next == '\\' || next == ',' || next == ';') {
            result += next;
            ++i;
        } else if (next == 'n' || next == 'N') {
            result += '\n';
            ++i;
        } else {
            // Writers escape more than the standards ask ("http\://"): the
            // character itself is meant, so that links work.
            result += next;
            ++i;
        }
    }
    return result;
}

// The file's text as UTF-8 bytes: a UTF-8 byte order mark dropped, UTF-16
// with one converted. Nothing, with the reason, for what cannot be vCards.
std::optional<std::string> FileText(std::string_view bytes, bool& converted, std::string& problem) {
    converted = false;
    const bool utf8Mark = bytes.starts_with("\xEF\xBB\xBF");
    if (utf8Mark) {
        bytes.remove_prefix(3);
    }
    const bool little = !utf8Mark && bytes.starts_with("\xFF\xFE");
    if (little || (!utf8Mark && bytes.starts_with("\xFE\xFF"))) {
        std::optional<std::string> text =
            Utf8FromCharacterSet(bytes.substr(2), little ? "UTF-16LE" : "UTF-16BE");
        if (!text) {
            problem = std::string("the file is UTF-16 (") + (little ? "little" : "big") +
                      "-endian) but holds a byte pair that is no character";
            return std::nullopt;
        }
        if (text->find('\0') != std::string::npos) {
            problem = "the file holds NUL characters, which no vCard has";
            return std::nullopt;
        }
        converted = true;
        return text;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        // "B\0E\0G\0" or "\0B\0E\0G": text of two bytes a character.
        const bool utf16 = bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
        problem =
            utf16 ? "the file is UTF-16 without a byte order mark; save it as UTF-8, or as UTF-16 with one"
                  : "the file holds NUL bytes, which no vCard has";
        return std::nullopt;
    }
    return std::string(bytes);
}

}  // namespace

VCardReadResult ReadVCards(std::string_view bytes, const VCardReadOptions& options) {
    VCardReadResult result;
    bool converted = false;
    std::string problem;
    const std::optional<std::string> text = FileText(bytes, converted, problem);
    if (!text) {
        result.errorLine = 1;
        result.error = problem;
        return result;
    }
    const std::vector<std::string_view> lines = PhysicalLines(*text);
    const ReadContext context{lines, options, converted, result.notes};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Trimmed(lines[i]).empty()) {
            continue;
        }
        std::optional<Fault> fault;
        if (!IsBeginLine(lines[i])) {
            fault = Fault{static_cast<int>(i) + 1, "a card begins with BEGIN:VCARD"};
        }
        VCardData card;
        card.line = static_cast<int>(i) + 1;
        std::size_t end = i;
        if (!fault) {
            fault = FindVersion(lines, i, card.version, end);
        }
        if (!fault) {
            fault = ReadCard(context, i, end, card);
        }
        if (fault) {
            result.cards.clear();
            result.notes.clear();
            result.errorLine = fault->line;
            result.error = fault->message;
            return result;
        }
        result.cards.push_back(std::move(card));
        i = end;
    }
    if (result.cards.empty()) {
        result.errorLine = 1;
        result.error = "the file holds no card (BEGIN:VCARD)";
    }
    return result;
}

// Looks through every TYPE parameter and each item of a comma-separated one, without case: both
// TYPE=home;TYPE=pref and TYPE="HOME,PREF" have the type pref.
bool HasType(const VCardProperty& property, std::string_view type) {
    for (const auto& [name, value] : property.params) {
        if (name != "TYPE") {
            continue;
        }
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            // Without a comma the position is npos, and substr then takes all that is left.
            if (EqualsNoCaseAscii(Trimmed(rest.substr(0, comma)), type)) {
                return true;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

// The first parameter of that name wins. An absent parameter and an empty one both give an empty
// string, which DecodeValue treats as not stated.
std::string ParamValue(const VCardProperty& property, std::string_view name) {
    for (const auto& [paramName, value] : property.params) {
        if (EqualsNoCaseAscii(paramName, name)) {
            return value;
        }
    }
    return std::string();
}

std::string TextValue(const VCardProperty& property, VCardVersion version) {
    return Unescaped(property.value, version, false);
}

// Splits before unescaping, as an escaped ';' could not be told from a separator afterwards:
// a\;b;c gives "a;b" and "c". Empty components are kept, so that positions hold their meaning, and
// an empty value gives one empty component.
std::vector<std::string> Components(const VCardProperty& property, VCardVersion version) {
    std::vector<std::string> components;
    const std::string_view value = property.value;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        // A backslash at the very end is not skipped with a following character, as i would then
        // jump over value.size() and the last component would be lost.
        if (i + 1 < value.size() && value[i] == '\\') {
            ++i;  // an escaped character never ends a component
            continue;
        }
        if (i == value.size() || value[i] == ';') {
            components.push_back(Unescaped(value.substr(start, i - start), version, true));
            start = i + 1;
        }
    }
    return components;
}

}  // namespace vnr::cardtool
