/*
 * Turns a parsed vCard into the handheld's card values, with a display name, a list of values that
 * found no place and the first problem met. CardFromVCard runs one reader per group of fields, and
 * these pull properties through a shared CardReading, which ranks rivals and notes what is left
 * out. IsBeamed is settled first, because a card beamed by the handheld packs extensions, street
 * lines and certifications into other fields, and the readers must take them apart again.
 * FinishLeftOut has to come after the last Take.
 */
#include "tools/vnr-card/CardFromVCard.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/base/AsciiCase.h"
#include "platform/base/NameRule.h"
#include "platform/base/Utf.h"
#include "tools/vnr-card/CardVCardLayout.h"
#include "tools/vnr-card/VCardWriter.h"

namespace vnr::cardtool {

namespace {

// CR LF, a lone CR and a lone LF all become CR LF, the line break of the
// handheld's text.
std::u16string Card16(std::string_view utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    std::u16string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            result += u"\r\n";
            // CR LF is one line break: without skipping the LF, "a\r\nb" would come out with two.
            // "\n\r" does count as two.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    return result;
}

// Lower comes first: PREF=1 before PREF=2, any PREF before none.
int PrefRank(const VCardProperty& property) {
    const std::string pref = ParamValue(property, "PREF");
    if (!pref.empty()) {
        int rank = 0;
        for (char c : pref) {
            // rank is tested before another digit is added, which keeps a long run of digits from
            // overflowing the int. "25" goes through 2 to 25.
            if (c < '0' || c > '9' || rank > 100) {
                return 1;  // a bare 2.1 PREF given a value, or a number out of range
            }
            rank = rank * 10 + (c - '0');
        }
        return rank;
    }
    // A bare PREF type ranks like PREF=1. 1000 puts a value without PREF behind the whole vCard
    // range of 1 to 100.
    return HasType(property, "PREF") ? 1 : 1000;
}

// A value as a short line for the list of what was left out.
std::string Summary(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    constexpr std::size_t kMaxBytes = 60;
    if (text.size() > kMaxBytes) {
        std::size_t cut = kMaxBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where
        // that character starts. With a two-byte letter at bytes 59 and 60, cut goes from 60 to 59
        // and the letter is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

// The types that tell one value of a kind from another ("home", "cell"),
// lower case; PREF and the types every value of the kind has are left off.
std::string TypeSummary(const VCardProperty& property) {
    std::string types;
    for (const auto& [name, value] : property.params) {
        if (name != "TYPE") {
            continue;
        }
        // A property may have several TYPE parameters, and one may hold a list: "HOME,VOICE,Cell"
        // gives "home, cell".
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            std::string type(rest.substr(0, comma));
            for (char& c : type) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            if (!type.empty() && type != "pref" && type != "voice" && type != "internet") {
                types += (types.empty() ? "" : ", ") + type;
            }
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return types;
}

// Reads properties from one vCard and keeps the books on them: Take and First report the problem
// of a property they use, and Take lists the rivals it passes over. Both constructor arguments are
// held by reference and must outlive the object.
class CardReading {
public:
    CardReading(const VCardData& card, ImportedCard& imported) : m_card(card), m_imported(imported) {}

    // The value of that kind that the card takes: the best by PREF, then a
    // work one (when preferWork is set), then the first. The others are
    // listed as left out when the card keeps that kind.
    const VCardProperty* Take(std::string_view name, bool preferWork,
                              const std::function<bool(const VCardProperty&)>& accept = nullptr) {
        // Pointers into m_card.properties are enough, as the card is const here and its list does
        // not change while they are in use.
        std::vector<const VCardProperty*> ranked;
        for (const VCardProperty& property : m_card.properties) {
            if (property.name == name && (!accept || accept(property))) {
                ranked.push_back(&property);
            }
        }
        // The stable sort keeps file order between equals. Of a home number, a work number and a
        // home number with PREF=1, the third wins; without the PREF it would be the work one when
        // preferWork is set.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [preferWork](const VCardProperty* a, const VCardProperty* b) {
                             const int prefA = PrefRank(*a);
                             const int prefB = PrefRank(*b);
                             if (prefA != prefB) {
                                 return prefA < prefB;
                             }
                             return preferWork && HasType(*a, "WORK") && !HasType(*b, "WORK");
                         });
        if (ranked.empty()) {
            // Text, Components and PhoneOf accept this nullptr and give empty results, so callers
            // pass the outcome of Take straight on.
            return nullptr;
        }
        for (std::size_t i = 1; i < ranked.size(); ++i) {
            LeaveOut(*ranked[i]);
        }
        Use(*ranked.front());
        return ranked.front();
    }

    // The first of that name, with no ranking and no list of the others.
    const VCardProperty* First(std::string_view name) {
        for (const VCardProperty& property : m_card.properties) {
            if (property.name == name) {
                Use(property);
                return &property;
            }
        }
        return nullptr;
    }

    std::u16string Text(const VCardProperty* property) const {
        return property != nullptr ? Card16(TextValue(*property, m_card.version)) : std::u16string();
    }

    // Splits a structured value and brings line breaks in each part to CR LF. The call inside is
    // qualified because this member's name hides the free function.
    std::vector<std::u16string> Components(const VCardProperty* property) const {
        std::vector<std::u16string> components;
        if (property != nullptr) {
            for (const std::string& component : vnr::cardtool::Components(*property, m_card.version)) {
                components.push_back(Card16(component));
            }
        }
        return components;
    }

    std::u16string FirstText(std::string_view name) { return Text(First(name)); }

    VCardVersion Version() const { return m_card.version; }

    // The left-out values in the order of the file.
    void FinishLeftOut() {
        // Take is called kind by kind, so the entries arrive grouped by kind; the line number
        // stored with each restores the order. The texts are moved out, so this is to be called
        // once.
        std::stable_sort(m_leftOut.begin(), m_leftOut.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [line, text] : m_leftOut) {
            m_imported.leftOut.push_back(std::move(text));
        }
    }

private:
    // The first problem noted stays, in the order the fields are read and not that of the file.
    // The guessed character set flag, once true, remains true.
    void Use(const VCardProperty& property) {
        if (!property.problem.empty() && m_imported.problem.empty()) {
            m_imported.problem =
                property.name + " on line " + std::to_string(property.line) + ": " + property.problem;
        }
        m_imported.guessedCharacterSet = m_imported.guessedCharacterSet || property.guessedCharacterSet;
    }

    void LeaveOut(const VCardProperty& property) {
        std::string value;
        // A value that could not be read properly is replaced by its problem in brackets, which is
        // also spared the shortening by Summary below.
        if (!property.problem.empty()) {
            value = "(" + property.problem + ")";
        } else if (property.name == "ADR" || property.name == "ORG" || property.name == "N") {
            for (const std::string& component : vnr::cardtool::Components(property, m_card.version)) {
                if (!component.empty()) {
                    value += (value.empty() ? "" : ", ") + component;
                }
            }
        } else {
            value = TextValue(property, m_card.version);
        }
        std::string text = property.name + " " + (property.problem.empty() ? Summary(value) : value);
        const std::string types = TypeSummary(property);
        if (!types.empty()) {
            text += " (" + types + ")";
        }
        m_leftOut.emplace_back(property.line, std::move(text));
    }

    const VCardData& m_card;
    ImportedCard& m_imported;
    // Line number and finished text of the values passed over, held back until FinishLeftOut sorts
    // them.
    std::vector<std::pair<int, std::string>> m_leftOut;
};

// A vCard may leave off trailing components, so an index past the end reads as empty text.
std::u16string At(const std::vector<std::u16string>& components, std::size_t index) {
    return index < components.size() ? components[index] : std::u16string();
}

// The text before the suffix that the writer added, when it is there.
std::u16string WithoutSuffix(const std::u16string& text, const std::u16string& suffix) {
    // The sizes are compared first because the subtraction is unsigned and would wrap for a suffix
    // longer than the text.
    if (suffix.size() <= text.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return text.substr(0, text.size() - suffix.size());
    }
    return text;
}

enum class PhoneKind { Telephone, Mobile, Fax, Pager };

// Gives a number exactly one kind, so it competes for a single slot in ReadPhones. The order
// decides for mixed types: CELL with FAX is a fax. No type, or one such as VOICE, means Telephone.
PhoneKind KindOf(const VCardProperty& property) {
    if (HasType(property, "FAX")) {
        return PhoneKind::Fax;
    }
    if (HasType(property, "CELL")) {
        return PhoneKind::Mobile;
    }
    if (HasType(property, "PAGER")) {
        return PhoneKind::Pager;
    }
    return PhoneKind::Telephone;
}

struct Phone {
    std::u16string number;
    std::u16string extension;  // from a tel: URI's ;ext=
};

// A number as text, or a tel: URI ("tel:+1-555-0100;ext=12") taken apart.
Phone PhoneOf(const CardReading& reading, const VCardProperty* property) {
    Phone phone;
    if (property == nullptr) {
        return phone;
    }
    std::string value = TextValue(*property, reading.Version());
    if (!StartsWithNoCaseAscii(value, "tel:")) {
        phone.number = Card16(value);
        return phone;
    }
    // For "tel:+1-555-0100;ext=12" this leaves "+1-555-0100;ext=12". The semicolon is at 11, so
    // the number is the first 11 characters and rest becomes ";ext=12".
    value.erase(0, 4);
    const std::size_t semicolon = value.find(';');
    phone.number = Card16(value.substr(0, semicolon));
    std::string_view rest =
        semicolon == std::string::npos ? std::string_view() : std::string_view(value).substr(semicolon);
    // rest starts with a semicolon on each pass, which is why one character is dropped first.
    // Parameters other than ext are passed over, and of several ext the last stays. The views
    // point into value, which must not change from here on.
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t next = rest.find(';');
        const std::string_view parameter = rest.substr(0, next);
        if (StartsWithNoCaseAscii(parameter, "ext=")) {
            phone.extension = Card16(parameter.substr(4));
        }
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    return phone;
}

// The beam writes "NUMBER x EXT", " x" even without an extension.
void SplitExtension(std::u16string text, std::u16string& number, std::u16string& extension) {
    const std::size_t separator = text.rfind(kExtensionSeparator);
    if (separator == std::u16string::npos) {
        number = text;
        extension.clear();
        return;
    }
    // text is taken by value because ReadPhones passes the same string as text and number. With a
    // reference, this line would shorten text before the extension is cut from it.
    number = text.substr(0, separator);
    extension = text.substr(separator + std::char_traits<char16_t>::length(kExtensionSeparator));
}

// Recognises a vCard 2.1 with the category "Velnora", in any letter case and anywhere in the list:
// "Business,velnora" counts. Other cards are read by the general rules.
bool IsBeamed(const VCardData& data) {
    if (data.version != VCardVersion::V21) {
        return false;
    }
    for (const VCardProperty& property : data.properties) {
        if (property.name == "CATEGORIES" && property.problem.empty()) {
            const std::string categories = TextValue(property, data.version);
            std::string_view rest = categories;
            while (true) {
                const std::size_t comma = rest.find_first_of(",;");
                if (EqualsNoCaseAscii(rest.substr(0, comma), "Velnora")) {
                    return true;
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(comma + 1);
            }
        }
    }
    return false;
}

void ReadName(CardReading& reading, ImportedCard& imported) {
    CardValues& card = imported.values;
    const VCardProperty* n = reading.First("N");
    // An N that is present decides the name fields even if parts of it are empty. Without one, the
    // whole FN goes into FName undivided, as there is no telling which word is which.
    if (n != nullptr) {
        const std::vector<std::u16string> parts = reading.Components(n);
        card[u"LName"] = At(parts, 0);
        card[u"FName"] = At(parts, 1);
        card[u"MName"] = At(parts, 2);
        // Part 3 is the prefix, such as "Dr.". The job title comes from TITLE and goes into
        // Position.
        card[u"Title"] = At(parts, 3);
        card[u"Suffix"] = At(parts, 4);
    } else {
        card[u"FName"] = reading.FirstText("FN");
    }
}

void ReadOrganisation(CardReading& reading, CardValues& card) {
    const std::vector<std::u16string> units = reading.Components(reading.Take("ORG", true));
    card[u"Company"] = At(units, 0);
    std::u16string department;
    // The first unit is the company and the rest make up the department: "Firm;Sales;East" gives
    // "Firm" and "Sales; East".
    for (std::size_t i = 1; i < units.size(); ++i) {
        department += (i > 1 ? u"; " : u"") + units[i];
    }
    card[u"Department"] = department;
}

// Fills four number fields, each from the best TEL of its kind. An extension can come from three
// places: the beamed text, the writer's extra property, or a tel: URI.
void ReadPhones(CardReading& reading, CardValues& card, bool beamed) {
    const struct {
        PhoneKind kind;
        const char16_t* number;
        const char16_t* extension;  // nullptr: the value has none
        const char* extensionProperty;
    } slots[] = {
        {PhoneKind::Telephone, u"Telephone", u"TelephoneExt", kTelephoneExtProperty},
        {PhoneKind::Mobile, u"Mobile", nullptr, nullptr},
        {PhoneKind::Fax, u"Fax", u"FaxExt", kFaxExtProperty},
        {PhoneKind::Pager, u"Pager", nullptr, nullptr},
    };
    for (const auto& slot : slots) {
        const PhoneKind kind = slot.kind;
        Phone phone = PhoneOf(
            reading, reading.Take("TEL", true, [kind](const VCardProperty& p) { return KindOf(p) == kind; }));
        // Mobile and Pager have no extension field on the card, so the number is stored and the
        // splitting below is passed by.
        if (slot.extension == nullptr) {
            card[slot.number] = phone.number;
            continue;
        }
        if (beamed) {
            // This also overwrites the extension from PhoneOf, clearing it when the text holds no
            // separator.
            SplitExtension(phone.number, phone.number, phone.extension);
        } else if (const std::u16string written = reading.FirstText(slot.extensionProperty);
                   !written.empty()) {
            // The writer puts the extension behind the number as well as in its own property, so
            // it is taken off here. If the number no longer ends that way it stays whole. Without
            // the property, an extension from a tel: URI remains.
            phone.number = WithoutSuffix(phone.number, kExtensionSeparator + written);
            phone.extension = written;
        }
        card[slot.number] = phone.number;
        card[slot.extension] = phone.extension;
    }
}

void ReadAddress(CardReading& reading, CardValues& card, bool beamed) {
    const std::vector<std::u16string> parts = reading.Components(reading.Take("ADR", true));
    const std::u16string box = At(parts, 0);
    const std::u16string extended = At(parts, 1);
    card[u"StreetAddr1"] = At(parts, 2);
    // Extended address and post office box share the second line: "Suite 4" and "PO Box 9" become
    // "Suite 4, PO Box 9", and one alone stands without a comma.
    card[u"StreetAddr2"] = box.empty() ? extended : extended.empty() ? box : extended + u", " + box;
    if (beamed) {
        // The beam sends the two street lines as one street, a line break
        // between them.
        const std::u16string street = card[u"StreetAddr1"];
        // Card16 has made all line breaks CR LF, so one search is enough. "1 Main St\r\nSuite 4"
        // splits at 9, and the second line starts at 9 + 2. Further breaks stay in StreetAddr2.
        const std::size_t lineBreak = street.find(u"\r\n");
        if (lineBreak != std::u16string::npos) {
            card[u"StreetAddr1"] = street.substr(0, lineBreak);
            card[u"StreetAddr2"] = street.substr(lineBreak + 2);
        }
    }
    card[u"City"] = At(parts, 3);
    card[u"State"] = At(parts, 4);
    card[u"Zip"] = At(parts, 5);
    card[u"Country"] = At(parts, 6);
}

void ReadNote(CardReading& reading, CardValues& card, bool beamed) {
    const std::u16string note = reading.Text(reading.Take("NOTE", false));
    if (beamed) {
        // The beam's note is the slogans in quotes, a line break, and the
        // certifications.
        const std::size_t end = note.rfind(u"\"\r\n");
        // In "\"Fast\"\r\nISO" end is 5: the slogans are the 4 characters from 1, the
        // certifications start at 5 + 3. The test of end >= 1 matters when the opening quote is
        // itself followed by the line break: end - 1 would wrap round.
        if (note.starts_with(u'"') && end != std::u16string::npos && end >= 1) {
            card[u"Slogans"] = note.substr(1, end - 1);
            card[u"Certifications"] = note.substr(end + 3);
        } else {
            card[u"Slogans"] = note;
        }
        return;
    }
    const std::u16string certifications = reading.FirstText(kCertificationsProperty);
    card[u"Certifications"] = certifications;
    // Three forms of note: slogans alone, certifications alone, or both with the separator between
    // them. The writer's own property tells which, since the note by itself does not show where
    // the certifications begin.
    if (certifications.empty()) {
        card[u"Slogans"] = note;
    } else if (note == certifications) {
        card[u"Slogans"].clear();
    } else {
        // If the note was edited and no longer ends with the certifications, WithoutSuffix keeps
        // it whole, so no text is lost.
        card[u"Slogans"] = WithoutSuffix(note, kNoteSeparator + certifications);
    }
}

}  // namespace

ImportedCard CardFromVCard(const VCardData& data) {
    ImportedCard imported;
    // reading writes problems and left-out values into imported, while card below refers to the
    // values in the same object.
    CardReading reading(data, imported);
    const bool beamed = IsBeamed(data);
    CardValues& card = imported.values;
    ReadName(reading, imported);
    ReadOrganisation(reading, card);
    // TITLE is the job title and belongs in Position; the card's own Title field was filled from
    // the prefix in N.
    card[u"Position"] = reading.Text(reading.Take("TITLE", true));
    ReadPhones(reading, card, beamed);
    card[u"Email"] = reading.Text(reading.Take("EMAIL", true));
    card[u"Website"] = reading.Text(reading.Take("URL", true));
    ReadAddress(reading, card, beamed);
    ReadNote(reading, card, beamed);
    // All calls of Take are done by now; the FirstText calls below can still note a problem but
    // add nothing to the left-out list.
    reading.FinishLeftOut();

    // A contact without a name is shown by what it has: its company, else
    // its e-mail address, else its number.
    const std::u16string candidates[] = {
        reading.FirstText(kCardNameProperty),
        reading.FirstText("FN"),
        CardFormattedName(card),
        card[u"Company"],
        card[u"Email"],
        card[u"Telephone"],
        card[u"Mobile"],
        card[u"Fax"],
        card[u"Pager"],
    };
    // The first candidate with something visible in it wins, so a name of blanks does not hide the
    // company. If all are blank, imported.name stays as it was.
    for (const std::u16string& candidate : candidates) {
        if (!candidate.empty() && !vnr::IsBlanksOnly(candidate)) {
            imported.name = candidate;
            break;
        }
    }
    return imported;
}

}  // namespace vnr::cardtool
