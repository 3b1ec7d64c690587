// Reads .vcf files of vCard 2.1, 3.0 and 4.0: content lines unfolded,
// quoted-printable and character sets (UTF-8, US-ASCII, ISO-8859-1,
// WINDOWS-1252) decoded, parameters split, values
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

// Every card of the file, or the first fault with its line. A file without a
// card is a fault too. A card that a 2.1 AGENT property holds on the lines
// after it (BEGIN:VCARD to END:VCARD) is read, so that a malformed one is a
// fault, and then passed over with a note.
VCardReadResult ReadVCards(std::string_view bytes);

// Whether a property carries the type (case-insensitive), written as a bare
// 2.1 type, TYPE=a,b or TYPE="a,b".
bool HasType(const VCardProperty& property, std::string_view type);
// The value of a parameter (case-insensitive name), empty when absent.
std::string ParamValue(const VCardProperty& property, std::string_view name);

// A text value unescaped: 3.0 and 4.0 take \\ \, \; and \n; 2.1 text is
// taken as written.
std::string TextValue(const VCardProperty& property, VCardVersion version);
// A structured value (N, ADR, ORG): its components split on unescaped ';',
// each unescaped as text is (a component's list items keep the ',' between
// them); in 2.1, where text has no escapes, \; and \\ still are.
std::vector<std::string> Components(const VCardProperty& property, VCardVersion version);

}  // namespace vnr::cardtool
