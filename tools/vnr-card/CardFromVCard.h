// A read vCard as the 24 values of a card.
#pragma once

#include <string>
#include <vector>

#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {

struct ImportedCard {
    CardValues values;
    // The name the card asks for: its X-VELNORA-CARD, else its FN, else its
    // name parts; a contact with none of those is named as phones show it,
    // by its company, else its e-mail address, else its number. Empty when
    // it has none of these either.
    std::u16string name;
    // Values of kinds the card keeps that found no place on it (a second
    // mobile number, a home e-mail beside the work one), each as
    // "TEL 555-0102 (home)", in the order of the file.
    std::vector<std::string> leftOut;
    // Why the card cannot be taken ("line 7: TEL: the value is not valid
    // SHIFT_JIS"); empty when it can.
    std::string problem;
    // A value that went onto the card named no character set and was not
    // UTF-8: it was read as WINDOWS-1252.
    bool guessedCharacterSet = false;
};

// N gives the five name parts (or FN the first name, when there is no N),
// ORG the company and the department (further units joined by "; "), TITLE
// the position, TEL by type the telephone, mobile, fax and pager numbers,
// EMAIL, URL and ADR their values, NOTE the slogans. Of several values of
// one kind, the one marked PREF (PREF, TYPE=PREF, PREF=1) comes first, then
// a work one, then the first. Every line break becomes CR LF.
//
// A vCard 2.1 that the beam wrote (its CATEGORIES say Velnora) is taken
// apart as the beam put it together: "NUMBER x EXT" into the number and its
// extension, the street's two lines into the two street values, the note's
// quoted slogans and the certifications after them back into their values.
//
// Properties of kinds the card has no place for (photos, birthdays, ...)
// are passed over without a word. The texts are not cut: the card store
// cuts them as it writes them.
ImportedCard CardFromVCard(const VCardData& card);

}  // namespace vnr::cardtool
