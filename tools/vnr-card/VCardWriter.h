// A card as a vCard 2.1, 3.0 or 4.0 (see CardVCardLayout.h for where each
// value goes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {

// BEGIN:VCARD to END:VCARD with CR LF line ends, N and FN always, other
// properties when they have something to say. 2.1 is written as the beam
// writes it (quoted-printable UTF-8 where needed); 3.0 and 4.0 are UTF-8
// with ',' ';' '\' and line breaks escaped, folded at 75 bytes between whole
// characters. An empty card name (the default card) writes no X-VELNORA-CARD.
// A UID, when given, follows FN: the one identity a card keeps in an address
// book that others share.
// Further content lines (unfolded, as a vCard of the same version writes
// them) go last, folded as the others.
std::string ComposeCardVCard(const CardValues& card, std::u16string_view cardName, VCardVersion version,
                             std::u16string_view uid = {}, const std::vector<std::string>& furtherLines = {});

// The card's FN: the name parts that are not empty, joined by blanks, else
// the company.
std::u16string CardFormattedName(const CardValues& card);

}  // namespace vnr::cardtool
