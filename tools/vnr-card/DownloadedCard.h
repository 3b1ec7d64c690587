// A card that a sync brings down from an address book, read by the rules of
// vnr-card import (CardImport.h): ReadVCards and CardFromVCard, since the
// sync places the cards by rules of its own. The one place where a sync
// reads a vCard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/vnr-card/CardFromVCard.h"

namespace vnr::cardtool {

struct DownloadedCard {
    bool ok = false;
    std::string problem;  // why it cannot be taken, when !ok
    ImportedCard card;    // its values and the name it asks for
    std::u16string uid;   // its UID, empty when it has none
    // The content lines of the properties that no card value comes from
    // (BDAY, PHOTO, NICKNAME, X-...), as written, for a 3.0 or 4.0 card: an
    // upload of the card's change carries them on.
    std::vector<std::string> furtherLines;
};

// The one vCard of a downloaded resource.
DownloadedCard ReadDownloadedCard(std::string_view vcard);

}  // namespace vnr::cardtool
