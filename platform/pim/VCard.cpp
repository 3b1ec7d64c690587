#include "platform/pim/VCard.h"

#include <initializer_list>
#include <string_view>

#include "platform/base/Utf.h"

namespace vnr::pim {

namespace {

constexpr std::size_t kMaxLine = 76;
constexpr std::string_view kQuotedPrintable = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";

using P = ContactProperty;

// Every line break, whether CR LF, a lone CR or a lone LF, becomes CR LF.
std::u16string NormalisedBreaks(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            result += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else if (text[i] == u'\n') {
            result += u"\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

// A component of N, ADR or ORG: its own ';' and '\' must not read as structure.
std::u16string EscapedComponent(std::u16string_view text) {
    std::u16string result;
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u';') {
            result += u'\\';
        }
        result += unit;
    }
    return result;
}

std::u16string Compound(std::initializer_list<std::u16string_view> components) {
    std::u16string result;
    bool first = true;
    for (std::u16string_view component : components) {
        if (!first) {
            result += u';';
        }
        result += EscapedComponent(component);
        first = false;
    }
    return result;
}

bool AnyNonEmpty(std::initializer_list<std::u16string_view> components) {
    for (std::u16string_view component : components) {
        if (!component.empty()) {
            return true;
        }
    }
    return false;
}

bool NeedsQuotedPrintable(std::string_view name, std::string_view utf8) {
    if (name.size() + 1 + utf8.size() > kMaxLine) {
        return true;
    }
    // Some readers take a '=' at the end of a line as a soft line break, and
    // transports drop trailing blanks.
    if (!utf8.empty() && (utf8.back() == '=' || utf8.back() == ' ')) {
        return true;
    }
    for (unsigned char byte : utf8) {
        if (byte < 0x20 || byte >= 0x7F) {
            return true;
        }
    }
    return false;
}

std::string Hex(unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'=', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

// Soft breaks fall between whole characters or =XX triplets, never after a
// literal space (transports strip trailing blanks), and every continuation
// line starts with a =XX, so that no line of the value can pass for a
// property, the card's end or a folded line.
void AppendQuotedPrintable(std::string& out, std::string_view name, std::string_view utf8) {
    std::string line(name);
    line += kQuotedPrintable;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        bool literal = byte > 0x20 && byte < 0x7F && byte != '=';
        if (byte == ' ') {
            // A space is literal only when the worst next token and a soft
            // break still fit on this line behind it.
            literal = i + 1 < utf8.size() && line.size() + 1 + 3 + 1 <= kMaxLine;
        }
        std::string token = literal ? std::string(1, static_cast<char>(byte)) : Hex(byte);
        if (line.size() + token.size() + 1 > kMaxLine) {
            out += line;
            out += "=\r\n";
            line.clear();
            token = Hex(byte);  // the continuation line starts with a triplet
        }
        line += token;
    }
    out += line;
    out += "\r\n";
}

void AppendProperty(std::string& out, std::string_view name, std::u16string_view value) {
    const std::string utf8 = Utf16ToUtf8(NormalisedBreaks(value));
    if (NeedsQuotedPrintable(name, utf8)) {
        AppendQuotedPrintable(out, name, utf8);
        return;
    }
    out += name;
    out += ':';
    out += utf8;
    out += "\r\n";
}

void AppendIfNotEmpty(std::string& out, std::string_view name, std::u16string_view value) {
    if (!value.empty()) {
        AppendProperty(out, name, value);
    }
}

}  // namespace

void AppendVCard21Property(std::string& out, std::string_view nameAndParams, std::u16string_view value) {
    AppendProperty(out, nameAndParams, value);
}

std::u16string VCard21Compound(std::initializer_list<std::u16string_view> components) {
    return Compound(components);
}

std::u16string FormattedName(const ContactRecord& contact) {
    std::u16string result;
    for (P part : {P::Title, P::FirstName, P::MiddleName, P::LastName, P::Suffix}) {
        if (contact[part].empty()) {
            continue;
        }
        if (!result.empty()) {
            result += u' ';
        }
        result += contact[part];
    }
    return result;
}

std::string ComposeVCard(const ContactRecord& contact) {
    std::string out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    AppendProperty(out, "N",
                   Compound({contact[P::LastName], contact[P::FirstName], contact[P::MiddleName],
                             contact[P::Title], contact[P::Suffix]}));
    AppendProperty(out, "FN", FormattedName(contact));
    const std::u16string& company = contact[P::CompanyName];
    const std::u16string& department = contact[P::Department];
    if (!department.empty()) {
        AppendProperty(out, "ORG", Compound({company, department}));
    } else if (!company.empty()) {
        AppendProperty(out, "ORG", Compound({company}));
    }
    AppendIfNotEmpty(out, "TITLE", contact[P::JobTitle]);
    AppendIfNotEmpty(out, "TEL;WORK;VOICE", contact[P::BusinessTelephoneNumber]);
    AppendIfNotEmpty(out, "TEL;WORK;FAX", contact[P::BusinessFaxNumber]);
    AppendIfNotEmpty(out, "TEL;CELL", contact[P::MobileTelephoneNumber]);
    AppendIfNotEmpty(out, "TEL;PAGER", contact[P::PagerNumber]);
    AppendIfNotEmpty(out, "EMAIL;INTERNET", contact[P::Email1Address]);
    AppendIfNotEmpty(out, "URL", contact[P::WebPage]);
    const std::initializer_list<std::u16string_view> address = {u"",
                                                                u"",
                                                                contact[P::BusinessAddressStreet],
                                                                contact[P::BusinessAddressCity],
                                                                contact[P::BusinessAddressState],
                                                                contact[P::BusinessAddressPostalCode],
                                                                contact[P::BusinessAddressCountry]};
    if (AnyNonEmpty(address)) {
        AppendProperty(out, "ADR;WORK", Compound(address));
    }
    AppendIfNotEmpty(out, "NOTE", contact[P::Body]);
    AppendIfNotEmpty(out, "CATEGORIES", contact[P::Categories]);
    out += "END:VCARD\r\n";
    return out;
}

}  // namespace vnr::pim
