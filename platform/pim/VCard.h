// The vCard 2.1 form of a contact, as receivers of an infrared beam take it.
#pragma once

#include <string>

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

}  // namespace vnr::pim
