// A read vCard as the 24 values of a card.
#pragma once

#include <string>

#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {

struct ImportedCard {
    CardValues values;
    // The name the card asks for: its X-VELNORA-CARD, else its FN, else its
    // name parts; empty when it has none.
    std::u16string name;
};

// N gives the five name parts (or FN the first name, when there is no N),
// ORG the company and the department (further units joined by "; "), TITLE
// the position, TEL by type the telephone, mobile, fax and pager numbers (a
// work number before others), EMAIL, URL and ADR (a work address before
// others) their values, NOTE the slogans. Every line break becomes CR LF.
// Properties not named here (photos, birthdays, ...) are passed over. The
// texts are not cut: the card store cuts them as it writes them.
ImportedCard CardFromVCard(const VCardData& card);

}  // namespace vnr::cardtool
