// Reads .vcf files of vCard 2.1, 3.0 and 4.0: UTF-8 or UTF-16 with a byte
// order mark, any line ends, content lines unfolded, quoted-printable and
// every character set that iconv knows decoded, parameters split, values
// unescaped by the rules of the card's own version.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnr::cardtool {

enum class VCardVersion { V21, V30, V40 };

struct VCardProperty {
    int line = 0;       // the first line of the property in the file
    std::string group;  // "item1" of "item1.TEL", as written
    std::string name;   // upper case
    // Parameters in order; a bare 2.1 type ("TEL;WORK") is ("TYPE", "WORK"),
    // a bare encoding or character set gets its name. Names upper case,
    // values as written, without quotes.
    std::vector<std::pair<std::string, std::string>> params;
    std::string value;  // UTF-8, decoded but still escaped
    // Why the value could not be decoded (a bad quoted-printable escape, a
    // byte that is no character of its CHARSET); value is then empty. The
    // file is read all the same: only a card that keeps the value fails.
    std::string problem;
    // The value named no character set, was not UTF-8 and no fallback was
    // given: it was read as WINDOWS-1252.
    bool guessedCharacterSet = false;
};

struct VCardData {
    int line = 0;  // the BEGIN:VCARD line
    VCardVersion version = VCardVersion::V30;
    std::vector<VCardProperty> properties;
};

// Something the reader passed over without refusing the file, at its line.
struct VCardNote {
    int line = 0;
    std::string message;
};

struct VCardReadResult {
    std::vector<VCardData> cards;
    std::vector<VCardNote> notes;  // only when the file was read
    int errorLine = 0;             // 0 when the file was read
    std::string error;
    bool Ok() const { return errorLine == 0; }
};

struct VCardReadOptions {
    // The iconv name of the character set of text that names none and is
    // not UTF-8; empty: WINDOWS-1252, marked as guessed.
    std::string charset;
};

// Every card of the file, or the first fault with its line: broken structure
// (no END:VCARD, a line that is no property, a file of NUL bytes or UTF-16
// without a byte order mark), never a value. A file without a
// card is a fault too. A card that a 2.1 AGENT property holds on the lines
// after it (BEGIN:VCARD to END:VCARD) is read, so that a malformed one is a
// fault, and then passed over with a note.
VCardReadResult ReadVCards(std::string_view bytes, const VCardReadOptions& options = {});

// Whether a property carries the type (case-insensitive), written as a bare
// 2.1 type, TYPE=a,b or TYPE="a,b".
bool HasType(const VCardProperty& property, std::string_view type);
// The value of a parameter (case-insensitive name), empty when absent.
std::string ParamValue(const VCardProperty& property, std::string_view name);

// A text value unescaped: 3.0 and 4.0 take \\ \, \; and \n, and any other
// backslash pair as its character; 2.1 text is taken as written.
std::string TextValue(const VCardProperty& property, VCardVersion version);
// A structured value (N, ADR, ORG): its components split on unescaped ';',
// each unescaped as text is (a component's list items keep the ',' between
// them); in 2.1, where text has no escapes, \; and \\ still are.
std::vector<std::string> Components(const VCardProperty& property, VCardVersion version);

}  // namespace vnr::cardtool
