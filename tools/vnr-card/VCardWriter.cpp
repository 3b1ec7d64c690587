/*
 * Turns the values of one card into the text of one vCard. ComposeCardVCard picks the Dialect of
 * the wanted version, then feeds the properties in their final order to a Composer, which appends
 * each to one string and hands that string over at the end. The versions part ways inside the
 * Composer: 2.1 values go to the platform's pim functions, while 3.0 and 4.0 values are escaped
 * and folded here. The small helpers before ComposeCardVCard merge two card values into one
 * property value or decide whether a property is written at all.
 */
#include "tools/vnr-card/VCardWriter.h"

#include <initializer_list>

#include "platform/base/Utf.h"
#include "platform/pim/VCard.h"
#include "tools/vnr-card/CardVCardLayout.h"

namespace vnr::cardtool {

namespace {

// Counts bytes, not characters, and leaves out the CR LF; a line of exactly 75 bytes is not
// folded.
constexpr std::size_t kMaxLineBytes = 75;

// The names and parameters of the properties that differ between versions.
struct Dialect {
    const char* version;
    // From here on each string is all that stands before the ':' of a content line, parameters
    // included, so the Composer takes it as a property name and does not escape it.
    const char* workVoice;
    const char* workFax;
    const char* cell;
    const char* pager;
    const char* email;
    const char* address;
};

constexpr Dialect kVCard21 = {"2.1",       "TEL;WORK;VOICE", "TEL;WORK;FAX", "TEL;CELL",
                              "TEL;PAGER", "EMAIL;INTERNET", "ADR;WORK"};
constexpr Dialect kVCard30 = {"3.0",           "TEL;TYPE=WORK,VOICE", "TEL;TYPE=WORK,FAX",
                              "TEL;TYPE=CELL", "TEL;TYPE=PAGER",      "EMAIL;TYPE=INTERNET",
                              "ADR;TYPE=WORK"};
// The quotes hold the list of two types together as one parameter value; HasType finds both types
// in this form and in the unquoted one of 3.0.
constexpr Dialect kVCard40 = {"4.0",           "TEL;TYPE=\"work,voice\"", "TEL;TYPE=\"work,fax\"",
                              "TEL;TYPE=cell", "TEL;TYPE=pager",          "EMAIL;TYPE=work",
                              "ADR;TYPE=work"};

const Dialect& DialectOf(VCardVersion version) {
    // There is no default label, so a compiler can warn when a new version has no case here.
    switch (version) {
        case VCardVersion::V21:
            return kVCard21;
        case VCardVersion::V30:
            return kVCard30;
        case VCardVersion::V40:
            break;
    }
    return kVCard40;
}

// Text escaped as 3.0 and 4.0 want it; every kind of line break is one \n.
std::string EscapedText(std::u16string_view text) {
    std::u16string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The characters looked for are single UTF-16 units, so half of a surrogate pair never
        // matches and both halves are copied in turn.
        if (unit == u'\\' || unit == u',' || unit == u';') {
            escaped += u'\\';
            escaped += unit;
        } else if (unit == u'\r' || unit == u'\n') {
            escaped += u"\\n";
            // CR LF is one break: without the skip, "a", CR LF, "b" would come out as a\n\nb
            // instead of a\nb.
            if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            escaped += unit;
        }
    }
    return Utf16ToUtf8(escaped);
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// One content line folded into lines of at most 75 bytes; each continued
// line starts with one blank, and no character is split.
void AppendFolded(std::string& out, std::string_view line) {
    std::size_t limit = kMaxLineBytes;
    // 160 ASCII bytes come out as pieces of 75, 74 and 11 bytes.
    while (line.size() > limit) {
        std::size_t cut = limit;
        // line[cut] would be the first byte of the next piece, so a continuation byte there means
        // the cut falls inside a character. With a two-byte character at offsets 74 and 75, the
        // cut moves from 75 to 74. In valid UTF-8 it moves back three bytes at most.
        while (cut > 0 && IsContinuationByte(line[cut])) {
            --cut;
        }
        out += line.substr(0, cut);
        out += "\r\n ";
        line.remove_prefix(cut);
        // The blank that starts a continued line counts towards its 75 bytes.
        limit = kMaxLineBytes - 1;
    }
    out += line;
    out += "\r\n";
}

// Properties come out in the order of the calls, and nothing checks that BEGIN, VERSION and END
// are among them; that is up to the caller.
class Composer {
public:
    explicit Composer(VCardVersion version) : m_version(version) {}

    void Text(std::string_view name, std::u16string_view value) {
        if (m_version == VCardVersion::V21) {
            vnr::pim::AppendVCard21Property(m_out, name, value);
        } else {
            AppendFolded(m_out, std::string(name) + ":" + EscapedText(value));
        }
    }

    // FN goes through Text instead, which writes the line even for an empty value.
    void TextIfAny(std::string_view name, std::u16string_view value) {
        if (!value.empty()) {
            Text(name, value);
        }
    }

    void Compound(std::string_view name, std::initializer_list<std::u16string_view> components) {
        if (m_version == VCardVersion::V21) {
            vnr::pim::AppendVCard21Property(m_out, name, vnr::pim::VCard21Compound(components));
            return;
        }
        // Each component is escaped before the bare ';' is put between them, so "A;B" and "C" give
        // A\;B;C and still split into two. Empty components keep their place.
        std::string line = std::string(name) + ":";
        bool first = true;
        for (std::u16string_view component : components) {
            line += first ? "" : ";";
            line += EscapedText(component);
            first = false;
        }
        AppendFolded(m_out, line);
    }

    // Neither escapes nor folds, so it suits short fixed lines alone.
    void Raw(std::string_view line) { m_out += std::string(line) + "\r\n"; }

    // For lines that are escaped already; passing them through Text would double their
    // backslashes.
    void Folded(std::string_view line) { AppendFolded(m_out, line); }

    std::string Take() { return std::move(m_out); }

private:
    VCardVersion m_version;
    std::string m_out;
};

bool AnyNotEmpty(std::initializer_list<std::u16string_view> texts) {
    for (std::u16string_view text : texts) {
        if (!text.empty()) {
            return true;
        }
    }
    return false;
}

std::u16string WithExtension(const std::u16string& number, const std::u16string& extension) {
    return extension.empty() ? number : number + kExtensionSeparator + extension;
}

std::u16string Note(const std::u16string& slogans, const std::u16string& certifications) {
    if (certifications.empty()) {
        return slogans;
    }
    return slogans.empty() ? certifications : slogans + kNoteSeparator + certifications;
}

}  // namespace

std::u16string CardFormattedName(const CardValues& card) {
    using P = vnr::pim::ContactProperty;
    vnr::pim::ContactRecord name;
    name[P::Title] = card[u"Title"];
    name[P::FirstName] = card[u"FName"];
    name[P::MiddleName] = card[u"MName"];
    name[P::LastName] = card[u"LName"];
    name[P::Suffix] = card[u"Suffix"];
    const std::u16string formatted = vnr::pim::FormattedName(name);
    return formatted.empty() ? card[u"Company"] : formatted;
}

std::string ComposeCardVCard(const CardValues& card, std::u16string_view cardName, VCardVersion version,
                             std::u16string_view uid, const std::vector<std::string>& furtherLines) {
    const Dialect& dialect = DialectOf(version);
    Composer out(version);
    out.Raw("BEGIN:VCARD");
    out.Raw(std::string("VERSION:") + dialect.version);
    // N wants family, given, additional, prefix and suffix in this order. The card's Title is thus
    // the prefix of the name, while the TITLE property below takes Position.
    out.Compound("N", {card[u"LName"], card[u"FName"], card[u"MName"], card[u"Title"], card[u"Suffix"]});
    out.Text("FN", CardFormattedName(card));
    out.TextIfAny("UID", uid);
    if (!card[u"Department"].empty()) {
        // The company keeps the first place even when it is empty: a department alone gives
        // ORG:;Sales, not ORG:Sales.
        out.Compound("ORG", {card[u"Company"], card[u"Department"]});
    } else if (!card[u"Company"].empty()) {
        out.Compound("ORG", {card[u"Company"]});
    }
    out.TextIfAny("TITLE", card[u"Position"]);
    out.TextIfAny(dialect.workVoice, WithExtension(card[u"Telephone"], card[u"TelephoneExt"]));
    out.TextIfAny(dialect.cell, card[u"Mobile"]);
    out.TextIfAny(dialect.workFax, WithExtension(card[u"Fax"], card[u"FaxExt"]));
    out.TextIfAny(dialect.pager, card[u"Pager"]);
    out.TextIfAny(dialect.email, card[u"Email"]);
    out.TextIfAny("URL", card[u"Website"]);
    // Without this test a card with no address would get an ADR line of six bare semicolons.
    if (AnyNotEmpty({card[u"StreetAddr1"], card[u"StreetAddr2"], card[u"City"], card[u"State"], card[u"Zip"],
                     card[u"Country"]})) {
        // The first component, the post office box, has no card value. StreetAddr2 goes before
        // StreetAddr1 because ADR puts the extended address ahead of the street.
        out.Compound(dialect.address, {u"", card[u"StreetAddr2"], card[u"StreetAddr1"], card[u"City"],
                                       card[u"State"], card[u"Zip"], card[u"Country"]});
    }
    out.TextIfAny("NOTE", Note(card[u"Slogans"], card[u"Certifications"]));
    // The extensions and certifications are already merged into TEL and NOTE above; these
    // properties carry them once more, each by itself.
    out.TextIfAny(kTelephoneExtProperty, card[u"TelephoneExt"]);
    out.TextIfAny(kFaxExtProperty, card[u"FaxExt"]);
    out.TextIfAny(kCertificationsProperty, card[u"Certifications"]);
    out.TextIfAny(kCardNameProperty, cardName);
    for (const std::string& line : furtherLines) {
        out.Folded(line);
    }
    out.Raw("END:VCARD");
    return out.Take();
}

}  // namespace vnr::cardtool
