// The vCard writer on any contact: the result is one card, with CR LF line
// ends only and no line over 76 characters, and every property read back
// (quoted-printable decoded, components unescaped) gives the contact's text,
// with its line breaks as CR LF.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/pim/VCard.h"

namespace {

using vnr::pim::ContactProperty;
using vnr::pim::ContactRecord;
using P = ContactProperty;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_vcard: %s\n", what);
    std::abort();
}

// The first byte chooses how the rest is read: UTF-8 text or raw UTF-16
// units; fields are separated by zero, which no contact's text can hold.
ContactRecord ContactFrom(const std::uint8_t* data, std::size_t size) {
    ContactRecord contact;
    if (size == 0) {
        return contact;
    }
    std::u16string units;
    if (data[0] % 2 == 0) {
        units = vnr::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        // Two bytes make one unit, low byte first: 41 00 gives u'A'. An odd byte at the end is
        // dropped. Units are taken as they come, so surrogates without a partner reach the writer
        // by this way.
        for (std::size_t i = 1; i + 1 < size; i += 2) {
            units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        }
    }
    std::size_t field = 0;
    for (char16_t unit : units) {
        // A zero moves on to the next field, and two in a row leave a field empty. Reaching the
        // property count ends the reading, which keeps the index inside values; whatever input is
        // left goes unused.
        if (unit == 0) {
            if (++field == vnr::pim::kContactPropertyCount) {
                break;
            }
            continue;
        }
        contact.values[field] += unit;
    }
    return contact;
}

// What a reader should get for a text: UTF-8, every kind of line break CR LF.
std::string Expected(std::u16string_view text) {
    std::u16string breaks;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            breaks += u"\r\n";
            // CR LF is one break, so its LF is skipped; CR CR is two breaks, and so is LF CR.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                i++;
            }
        } else {
            breaks += text[i];
        }
    }
    return vnr::Utf16ToUtf8(breaks);
}

// Only digits and upper-case A to F are taken, so a card with lower-case hex pairs fails the check
// in Read.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

struct Property {
    std::string name;  // with its parameters, less the encoding ones
    std::string value;
    bool operator==(const Property&) const = default;
};

std::vector<std::string> Lines(const std::string& card) {
    for (std::size_t i = 0; i < card.size(); i++) {
        // A CR needs an LF after it and an LF needs a CR before it; other characters pass.
        const bool crlf = card[i] == '\r' ? i + 1 < card.size() && card[i + 1] == '\n'
                                          : card[i] != '\n' || (i > 0 && card[i - 1] == '\r');
        if (!crlf) {
            Fault("a line break that is not CR LF");
        }
    }
    if (card.size() < 2 || card.substr(card.size() - 2) != "\r\n") {
        Fault("the card does not end with a line end");
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < card.size();) {
        // The card is known to end with CR LF, so this search succeeds for each start inside it
        // and end is never npos.
        const std::size_t end = card.find("\r\n", start);
        lines.push_back(card.substr(start, end - start));
        // The size leaves out the CR LF but counts the = of a soft line break.
        if (lines.back().size() > 76) {
            Fault("a line is longer than 76 characters");
        }
        start = end + 2;
    }
    return lines;
}

std::vector<Property> Read(const std::string& card) {
    constexpr std::string_view kQp = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE";
    const std::vector<std::string> lines = Lines(card);
    std::vector<Property> properties;
    for (std::size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        // The loop below consumes the continuation lines, so a line that gets here must start a
        // property and have a name before its colon.
        if (colon == std::string::npos || colon == 0) {
            Fault("a line is neither a property nor a continuation");
        }
        Property property{line.substr(0, colon), line.substr(colon + 1)};
        if (property.name.ends_with(kQp)) {
            // With the encoding parameters cut off, a property has the same name whether or not
            // its value needed encoding, and the caller can compare it with one fixed name.
            property.name.resize(property.name.size() - kQp.size());
            std::string encoded = property.value;
            // An = at the end of a line joins the next line on, as a literal one is written =3D.
            // Moving i here also moves the outer loop, so a continuation is not read as a
            // property. For example "caf=C3=" followed by "=A9" becomes "caf=C3=A9".
            while (!encoded.empty() && encoded.back() == '=') {
                encoded.pop_back();
                if (++i >= lines.size()) {
                    Fault("a soft line break at the end of the card");
                }
                encoded += lines[i];
            }
            property.value.clear();
            for (std::size_t k = 0; k < encoded.size(); k++) {
                if (encoded[k] != '=') {
                    property.value += encoded[k];
                    continue;
                }
                // Both digits must lie inside the text before either is read; low is looked up
                // only if high was good. For =3D they are 3 and 13, and 3 * 16 + 13 is 61, the =
                // sign.
                const int high = k + 2 < encoded.size() ? HexValue(encoded[k + 1]) : -1;
                const int low = high < 0 ? -1 : HexValue(encoded[k + 2]);
                if (low < 0) {
                    Fault("a = that is not a soft break or a hex pair");
                }
                property.value += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own step passes the = sign.
                k += 2;
            }
        }
        properties.push_back(std::move(property));
    }
    return properties;
}

// A value of N, ORG or ADR cut at its unescaped semicolons, the escapes removed.
std::vector<std::string> Components(const std::string& value) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); i++) {
        // A backslash counts as an escape only before another backslash or a semicolon, and
        // otherwise stays as text. So a\;b;c gives "a;b" and "c", and an empty value gives one
        // empty part.
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '\\' || value[i + 1] == ';')) {
            parts.back() += value[++i];
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

void ExpectComponents(const Property& property, const std::vector<std::u16string>& texts) {
    std::vector<std::string> expected;
    for (const std::u16string& text : texts) {
        expected.push_back(Expected(text));
    }
    // The number of parts is compared too, so empty components must keep their semicolons.
    if (Components(property.value) != expected) {
        Fault("a compound value does not come back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ContactRecord c = ContactFrom(data, size);
    const std::vector<Property> read = Read(vnr::pim::ComposeVCard(c));

    std::vector<Property> expected = {{"BEGIN", "VCARD"}, {"VERSION", "2.1"}};
    // Each entry holds a place in expected and the texts of its components. The value stored at
    // that place stays empty, because compound values are compared part by part, after unescaping.
    std::vector<std::pair<std::size_t, std::vector<std::u16string>>> compounds;
    auto compound = [&](const char* name, std::vector<std::u16string> parts) {
        compounds.emplace_back(expected.size(), std::move(parts));
        expected.push_back({name, ""});
    };
    auto text = [&](const char* name, const std::u16string& value) {
        // A simple property with no text must be absent from the card, not present with an empty
        // value.
        if (!value.empty()) {
            expected.push_back({name, Expected(value)});
        }
    };
    compound("N", {c[P::LastName], c[P::FirstName], c[P::MiddleName], c[P::Title], c[P::Suffix]});
    // FN is expected to match the library's own FormattedName, so this tests how the name is
    // written, not how it is put together.
    expected.push_back({"FN", Expected(vnr::pim::FormattedName(c))});
    // A department alone still gives two components, the first of them empty, so that it is not
    // taken for the company.
    if (!c[P::Department].empty()) {
        compound("ORG", {c[P::CompanyName], c[P::Department]});
    } else if (!c[P::CompanyName].empty()) {
        compound("ORG", {c[P::CompanyName]});
    }
    text("TITLE", c[P::JobTitle]);
    text("TEL;WORK;VOICE", c[P::BusinessTelephoneNumber]);
    text("TEL;WORK;FAX", c[P::BusinessFaxNumber]);
    text("TEL;CELL", c[P::MobileTelephoneNumber]);
    text("TEL;PAGER", c[P::PagerNumber]);
    text("EMAIL;INTERNET", c[P::Email1Address]);
    text("URL", c[P::WebPage]);
    // The first two components of ADR are the post office box and the extended address; a contact
    // has neither, but their places must be kept.
    const std::vector<std::u16string> address = {u"",
                                                 u"",
                                                 c[P::BusinessAddressStreet],
                                                 c[P::BusinessAddressCity],
                                                 c[P::BusinessAddressState],
                                                 c[P::BusinessAddressPostalCode],
                                                 c[P::BusinessAddressCountry]};
    bool anyAddress = false;
    for (const std::u16string& part : address) {
        anyAddress = anyAddress || !part.empty();
    }
    if (anyAddress) {
        compound("ADR;WORK", address);
    }
    text("NOTE", c[P::Body]);
    text("CATEGORIES", c[P::Categories]);
    expected.push_back({"END", "VCARD"});

    // Equal sizes are settled first, since the loops below use one index for both lists.
    if (read.size() != expected.size()) {
        Fault("the card holds other properties than the contact's, or is not one card");
    }
    for (std::size_t i = 0; i < read.size(); i++) {
        if (read[i].name != expected[i].name) {
            Fault("a property is out of place or misnamed");
        }
    }
    for (const auto& [index, parts] : compounds) {
        ExpectComponents(read[index], parts);
    }
    for (std::size_t i = 0; i < read.size(); i++) {
        const bool isCompound = std::any_of(compounds.begin(), compounds.end(),
                                            [&](const auto& entry) { return entry.first == i; });
        if (!isCompound && read[i].value != expected[i].value) {
            Fault("a value does not come back");
        }
    }
    return 0;
}
