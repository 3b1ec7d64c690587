// The vCard 2.1 form of a contact, as receivers of an infrared beam take it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/pim/ContactRecord.h"

namespace vnr::pim {

// Title, first, middle and last name and suffix, the non-empty ones joined by
// single spaces.
std::u16string FormattedName(const ContactRecord& contact);

// BEGIN:VCARD ... END:VCARD with CRLF line ends. N and FN are always there,
// every other property only when its text is not empty. A value that holds
// anything but printable ASCII, or that would make its line longer than 76
// characters, goes out as UTF-8 in quoted-printable, so that no value can
// break a line, end the card or start a property of its own.
std::string ComposeVCard(const ContactRecord& contact);

// One property as ComposeVCard writes it: "NAME;PARAMS:value" and CR LF, or
// the value in UTF-8 quoted-printable over as many lines as it needs. Line
// breaks in the value, of any kind, are written as CR LF.
void AppendVCard21Property(std::string& out, std::string_view nameAndParams, std::u16string_view value);

// The components of an N, ADR or ORG value joined by ';', each one's ';' and
// '\' escaped.
std::u16string VCard21Compound(std::initializer_list<std::u16string_view> components);

}  // namespace vnr::pim
