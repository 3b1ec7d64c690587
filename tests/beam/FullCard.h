// A card with every value filled, non-ASCII, line breaks and ';', and how
// an independent parser reads its vCard.
#pragma once

#include <utility>
#include <vector>

#include "platform/base/CString.h"
#include "tests/pim/VCardChecker.h"

namespace beamtest {

// Input for WriteCard, with one entry for each name in ValueNames. FullCardAsRead states the
// result for exactly these texts, so the two must change together.
inline std::vector<std::pair<const char16_t*, CString>> FullCard() {
    return {
        {u"Title", u"Dr."},
        {u"FName", u"J\u00FCrgen"},
        {u"MName", u"K."},
        {u"LName", u"M\u00FCller; Sohn"},
        {u"Suffix", u"Jr."},
        {u"Position", u"Gesch\u00E4ftsf\u00FChrer"},
        {u"Company", u"B\u00E4ckerei M\u00FCller; Konditorei"},
        {u"Department", u"Vertrieb"},
        {u"Telephone", u"+49 30 1234"},
        {u"TelephoneExt", u"56"},
        {u"Mobile", u"+49 170 9876"},
        {u"Email", u"juergen@example.de"},
        {u"Fax", u"+49 30 1235"},
        {u"FaxExt", u""},
        {u"Pager", u"0190 1"},
        {u"Website", u"http://example.de/"},
        {u"StreetAddr1", u"Hauptstra\u00DFe 1"},
        {u"StreetAddr2", u"Hinterhaus\r\n2. Stock"},
        {u"City", u"K\u00F6ln"},
        {u"State", u"NRW"},
        {u"Zip", u"50667"},
        {u"Country", u"Deutschland"},
        {u"Certifications", u"Meister der Innung \u2013 seit 1990"},
        {u"Slogans", u"Frisch; jeden Tag"},
    };
}

// The texts are UTF-8 here, where the registry values are UTF-16.
inline vnr::test::ExpectedCard FullCardAsRead() {
    vnr::test::ExpectedCard card;
    // Family name, given name, middle name, prefix, suffix. The card's Title is the prefix, while
    // the title property below takes the Position.
    card.n = {"M\u00FCller; Sohn", "J\u00FCrgen", "K.", "Dr.", "Jr."};
    card.fn = "Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr.";
    card.org = std::vector<std::string>{"B\u00E4ckerei M\u00FCller; Konditorei", "Vertrieb"};
    card.title = "Gesch\u00E4ftsf\u00FChrer";
    // The extension follows " x". FaxExt is empty, so the fax number ends in a bare " x".
    card.tel = {{"WORK VOICE", "+49 30 1234 x56"},
                {"WORK FAX", "+49 30 1235 x"},
                {"CELL", "+49 170 9876"},
                {"PAGER", "0190 1"}};
    card.email = "juergen@example.de";
    card.url = "http://example.de/";
    // The street part joins both address lines, and the second already contains a line break, so
    // three lines result.
    card.adr = std::vector<std::string>{
        "", "", "Hauptstra\u00DFe 1\r\nHinterhaus\r\n2. Stock", "K\u00F6ln", "NRW", "50667", "Deutschland"};
    // The slogan comes first, in quotes, then the certifications on a line of their own.
    card.note = "\"Frisch; jeden Tag\"\r\nMeister der Innung \u2013 seit 1990";
    card.categories = std::vector<std::string>{"Velnora"};
    return card;
}

}  // namespace beamtest
