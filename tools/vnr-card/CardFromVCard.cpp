/*
 * Maps the properties of a read vCard onto the named values of a card. CardReading wraps the vCard
 * and does the lookups and the conversion to UTF-16, and one Read function per group of values
 * picks properties through it and stores them. Extensions and certifications that travel attached
 * to a number or to the note are separated again with the help of their own properties. The card's
 * display name is settled last, since its final fallback is built from the values already stored.
 */
#include "tools/vnr-card/CardFromVCard.h"

#include <functional>

#include "platform/base/AsciiCase.h"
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
            // Steps over the LF of a CR LF pair, which would otherwise count as a second line
            // break.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    return result;
}

// Keeps a reference to the vCard, which therefore has to outlive this object and the property
// pointers that Find returns.
class CardReading {
public:
    explicit CardReading(const VCardData& card) : m_card(card) {}

    // The first property of that name that passes the test, a work one
    // before the others when preferWork is set.
    const VCardProperty* Find(std::string_view name, bool preferWork,
                              const std::function<bool(const VCardProperty&)>& accept = nullptr) const {
        // Remembers the earliest match as a fallback while the search for a work property goes on.
        // With a home TEL followed by a work TEL, preferWork returns the second; without
        // preferWork the first is returned at once.
        const VCardProperty* first = nullptr;
        for (const VCardProperty& property : m_card.properties) {
            if (property.name != name || (accept && !accept(property))) {
                continue;
            }
            if (!preferWork || HasType(property, "WORK")) {
                return &property;
            }
            if (first == nullptr) {
                first = &property;
            }
        }
        return first;
    }

    // Accepts the null that Find returns for an absent property and gives an empty text, so
    // callers can chain the two without a test.
    std::u16string Text(const VCardProperty* property) const {
        return property != nullptr ? Card16(TextValue(*property, m_card.version)) : std::u16string();
    }

    std::vector<std::u16string> Components(const VCardProperty* property) const {
        std::vector<std::u16string> components;
        if (property != nullptr) {
            // The qualification is needed because this method hides the namespace's function of
            // the same name.
            for (const std::string& component : vnr::cardtool::Components(*property, m_card.version)) {
                components.push_back(Card16(component));
            }
        }
        return components;
    }

    std::u16string Text(std::string_view name) const { return Text(Find(name, false)); }

    VCardVersion Version() const { return m_card.version; }

private:
    const VCardData& m_card;
};

// A vCard may leave out trailing components, so an index past the end reads as empty.
std::u16string At(const std::vector<std::u16string>& components, std::size_t index) {
    return index < components.size() ? components[index] : std::u16string();
}

// The text before the suffix that the writer added, when it is there.
std::u16string WithoutSuffix(const std::u16string& text, const std::u16string& suffix) {
    // The sizes are compared first because the subtraction is unsigned: with a longer suffix it
    // would wrap, and compare would throw for a position past the end.
    if (suffix.size() <= text.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return text.substr(0, text.size() - suffix.size());
    }
    return text;
}

enum class PhoneKind { Telephone, Mobile, Fax, Pager };

// The order decides for a number with several types: one marked both CELL and FAX is a fax. A
// number with none of the three types counts as a telephone.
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
    // Drops the four characters of "tel:". From "tel:+1-555-0100;ext=12" this leaves
    // "+1-555-0100;ext=12" with the semicolon at 11, so the number is "+1-555-0100". Without a
    // semicolon substr takes the whole value.
    value.erase(0, 4);
    const std::size_t semicolon = value.find(';');
    phone.number = Card16(value.substr(0, semicolon));
    std::string_view rest =
        semicolon == std::string::npos ? std::string_view() : std::string_view(value).substr(semicolon);
    // On each pass rest begins with a semicolon, which is removed before the parameter is cut out.
    // In the example rest goes from ";ext=12" to the parameter "ext=12", and the extension becomes
    // "12". Other parameters are skipped, and a later ext= replaces an earlier one.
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

void ReadName(const CardReading& reading, ImportedCard& imported) {
    CardValues& card = imported.values;
    const VCardProperty* n = reading.Find("N", false);
    // The presence of N decides, not its content: when N exists but is empty, the name parts stay
    // empty and FN is not consulted here.
    if (n != nullptr) {
        const std::vector<std::u16string> parts = reading.Components(n);
        card[u"LName"] = At(parts, 0);
        card[u"FName"] = At(parts, 1);
        card[u"MName"] = At(parts, 2);
        card[u"Title"] = At(parts, 3);
        card[u"Suffix"] = At(parts, 4);
    } else {
        card[u"FName"] = reading.Text("FN");
    }
}

void ReadOrganisation(const CardReading& reading, CardValues& card) {
    const std::vector<std::u16string> units = reading.Components(reading.Find("ORG", false));
    card[u"Company"] = At(units, 0);
    std::u16string department;
    // Starts at 1 because unit 0 is the company: "Acme;Sales;North" gives the company "Acme" and
    // the department "Sales; North".
    for (std::size_t i = 1; i < units.size(); ++i) {
        department += (i > 1 ? u"; " : u"") + units[i];
    }
    card[u"Department"] = department;
}

void ReadPhones(const CardReading& reading, CardValues& card) {
    // The kind is tested before the work preference applies, so a home fax still fills the fax
    // slot when there is no work fax, and a work fax never lands in the telephone slot.
    const auto find = [&reading](PhoneKind kind) {
        return reading.Find("TEL", true, [kind](const VCardProperty& p) { return KindOf(p) == kind; });
    };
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
        Phone phone = PhoneOf(reading, find(slot.kind));
        // Has to leave before the lookup below, as these slots carry a null extensionProperty that
        // cannot become a string_view.
        if (slot.extension == nullptr) {
            card[slot.number] = phone.number;
            continue;
        }
        const std::u16string written = reading.Text(slot.extensionProperty);
        // The separate property wins over an extension found in a tel: URI. With the number
        // "555-0100 x12" and the property "12", the suffix " x12" is cut off and leaves
        // "555-0100"; a number without that suffix is kept whole.
        if (!written.empty()) {
            phone.number = WithoutSuffix(phone.number, kExtensionSeparator + written);
            phone.extension = written;
        }
        card[slot.number] = phone.number;
        card[slot.extension] = phone.extension;
    }
}

// ADR lists the post office box, extended address, street, city, region, postal code and country
// in that order, hence the street at index 2.
void ReadAddress(const CardReading& reading, CardValues& card) {
    const std::vector<std::u16string> parts = reading.Components(reading.Find("ADR", true));
    const std::u16string box = At(parts, 0);
    const std::u16string extended = At(parts, 1);
    card[u"StreetAddr1"] = At(parts, 2);
    // Box and extended address share the second line: "Suite 5" and "PO Box 9" become "Suite 5, PO
    // Box 9", while one alone stands without a comma.
    card[u"StreetAddr2"] = box.empty() ? extended : extended.empty() ? box : extended + u", " + box;
    card[u"City"] = At(parts, 3);
    card[u"State"] = At(parts, 4);
    card[u"Zip"] = At(parts, 5);
    card[u"Country"] = At(parts, 6);
}

// Both texts have passed through Card16, so their line breaks agree and the comparisons below work
// whichever break the vCard used.
void ReadNote(const CardReading& reading, CardValues& card) {
    const std::u16string note = reading.Text("NOTE");
    const std::u16string certifications = reading.Text(kCertificationsProperty);
    card[u"Certifications"] = certifications;
    if (certifications.empty()) {
        card[u"Slogans"] = note;
    } else if (note == certifications) {
        card[u"Slogans"].clear();
    } else {
        card[u"Slogans"] = WithoutSuffix(note, kNoteSeparator + certifications);
    }
}

}  // namespace

ImportedCard CardFromVCard(const VCardData& data) {
    const CardReading reading(data);
    ImportedCard imported;
    CardValues& card = imported.values;
    ReadName(reading, imported);
    ReadOrganisation(reading, card);
    card[u"Position"] = reading.Text("TITLE");
    ReadPhones(reading, card);
    card[u"Email"] = reading.Text(reading.Find("EMAIL", true));
    card[u"Website"] = reading.Text(reading.Find("URL", true));
    ReadAddress(reading, card);
    ReadNote(reading, card);

    imported.name = reading.Text(kCardNameProperty);
    if (imported.name.empty()) {
        imported.name = reading.Text("FN");
    }
    if (imported.name.empty()) {
        // Works from the stored values, so it has to come after the Read calls above.
        imported.name = CardFormattedName(card);
    }
    return imported;
}

}  // namespace vnr::cardtool
