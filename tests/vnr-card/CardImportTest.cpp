// vCards written by others, after the examples of the 2.1, 3.0 and 4.0
// standards, as the 24 values of a card.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Utf.h"
#include "tests/vnr-card/VnrCardRun.h"
#include "tools/vnr-card/CardFromVCard.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {
namespace {

using cardtest::Values;

// Builds a whole card from a short list: values that the list does not name stay empty, and a name
// given twice keeps its later value.
CardValues CardOf(const Values& values) {
    CardValues card;
    for (const auto& [name, value] : values) {
        card[name] = value;
    }
    return card;
}

// Gives one "Name=value" line for each value that is not empty, in the order of
// g_aszCardValueNames, which must run parallel to card.values because one index serves both. A
// blank card gives an empty text. UTF-8 lets a failed comparison print the two cards as readable
// text.
std::string Describe(const CardValues& card) {
    std::string text;
    for (std::size_t i = 0; i < card.values.size(); ++i) {
        if (!card.values[i].empty()) {
            text += Utf16ToUtf8(g_aszCardValueNames[i]) + "=" + Utf16ToUtf8(card.values[i]) + "\n";
        }
    }
    return text;
}

struct FixtureCase {
    const char* file;
    std::u16string name;
    // Lists only the values expected to be filled. The whole card is compared, so a value missing
    // from this list must come out empty.
    Values values;
};

// The card's name is checked apart from its values, because it is not simply put together from
// them: the second case expects "Lee,Ann" as MName but "Lee Ann" within the name.
TEST(CardImport, CardsWrittenByOthersGiveTheirValues) {
    const FixtureCase cases[] = {
        {"v21-quoted-printable.vcf",
         u"Ms. Ingrid S\u00F8rensen",
         {{u"Title", u"Ms."},
          {u"FName", u"Ingrid"},
          {u"LName", u"S\u00F8rensen"},
          {u"Company", u"Nordlys Shipping; Freight"},
          {u"Department", u"Logistics"},
          {u"Position", u"Harbour Master"},
          {u"Telephone", u"+47 22 00 12 34"},
          {u"Mobile", u"+47 900 12 345"},
          {u"Fax", u"+47 22 00 12 35"},
          {u"Pager", u"+47 800 1"},
          {u"Email", u"ingrid@nordlys.example"},
          {u"Website", u"http://nordlys.example/"},
          {u"StreetAddr1", u"Havnegata 1"},
          {u"StreetAddr2", u"Pier 4"},
          {u"City", u"Oslo"},
          {u"Zip", u"0150"},
          {u"Country", u"Norway"},
          {u"Slogans", u"Ships leave daily.\r\nCall before noon = best."}}},
        {"v30-grouped.vcf",
         u"Dr. Frances Lee Ann Dawes, PhD",
         {{u"Title", u"Dr."},
          {u"FName", u"Frances"},
          {u"MName", u"Lee,Ann"},
          {u"LName", u"Dawes"},
          {u"Suffix", u"PhD"},
          {u"Company", u"Quill & Ink Publishing"},
          {u"Department", u"Editorial; Poetry"},
          {u"Position", u"Senior Editor"},
          {u"Telephone", u"+44 20 7946 0018"},
          {u"Mobile", u"+44 7700 900461"},
          {u"Fax", u"+44 20 7946 0019"},
          {u"Email", u"frances@quill.example"},
          {u"Website", u"http://quill.example/~fdawes"},
          {u"StreetAddr1", u"12 Fleet St\r\nThird Floor"},
          {u"City", u"London"},
          {u"Zip", u"EC4Y 1AA"},
          {u"Country", u"U.K."},
          {u"Slogans", u"Reads manuscripts on Tuesdays; never on Fridays.\r\nNo calls, please."}}},
        {"v40-uri.vcf",
         u"\u00C9tienne Lavoie",
         {{u"FName", u"\u00C9tienne"},
          {u"LName", u"Lavoie"},
          {u"Suffix", u"ing. jr,M.Sc."},
          {u"Company", u"Laboratoire Bor\u00E9al"},
          {u"Telephone", u"+1-418-555-0142"},
          {u"TelephoneExt", u"310"},
          {u"Mobile", u"+1-418-555-0177"},
          {u"Email", u"etienne.lavoie@boreal.example"},
          {u"Website", u"http://etienne.example"},
          {u"StreetAddr1", u"1200 rue du Fleuve"},
          {u"StreetAddr2", u"Bureau 210"},
          {u"City", u"Qu\u00E9bec"},
          {u"State", u"QC"},
          {u"Zip", u"G1K 3A1"},
          {u"Country", u"Canada"}}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const VCardReadResult read =
            ReadVCards(cardtest::ReadFile(std::string(VNR_CARD_FIXTURES) + "/" + c.file));
        // An ASSERT ends the whole test, so the fixtures after a failing one are not run. Together
        // with the count below it guards the use of cards[0].
        ASSERT_TRUE(read.Ok()) << "line " << read.errorLine << ": " << read.error;
        ASSERT_EQ(read.cards.size(), 1U);
        const ImportedCard card = CardFromVCard(read.cards[0]);
        // Compared as text first, so that a failure shows which values differ. The next check
        // compares the values themselves, because two different cards can print alike: a value
        // holding a line break and "City=Oslo" looks the same as a separate City.
        EXPECT_EQ(Describe(card.values), Describe(CardOf(c.values)));
        EXPECT_EQ(card.values, CardOf(c.values));
        EXPECT_EQ(Utf16ToUtf8(card.name), Utf16ToUtf8(c.name));
    }
}

struct MappingCase {
    const char* behaviour;
    // Each line must bring its own CR LF, since END:VCARD is appended directly after the last one.
    std::string lines;  // of a 3.0 card
    Values values;
    // Empty where the lines hold nothing that names a card, as with a lone TEL; an ORG alone does
    // name it, by the company.
    std::u16string name;
};

// Each case gives the reader only the lines that its rule needs. The extension and certification
// cases come in pairs because the X-VELNORA- property repeats text that the standard property may
// also hold. "555 x12" with extension 12 ends in " x12", which is removed to leave 555; "556" has
// no such ending and stays whole, while 12 is still taken as the extension. In the same way
// "Fresh", a line break and "Master" lose "Master" when that is the certification. The
// quoted-printable case runs through LF, CR and CR LF in turn: the last pair must give one line
// break, not two.
TEST(CardImport, EachPropertyFindsItsValue) {
    const MappingCase cases[] = {
        {"without N, FN is the first name",
         "FN:Acme Hotline\r\n",
         {{u"FName", u"Acme Hotline"}},
         u"Acme Hotline"},
        {"without FN the name parts name the card",
         "N:Lee;Ann;;;\r\n",
         {{u"FName", u"Ann"}, {u"LName", u"Lee"}},
         u"Ann Lee"},
        {"X-VELNORA-CARD names the card",
         "N:Lee;Ann;;;\r\nFN:Ann Lee\r\nX-VELNORA-CARD:Work\r\n",
         {{u"FName", u"Ann"}, {u"LName", u"Lee"}},
         u"Work"},
        {"a number without a type is the telephone", "TEL:555\r\n", {{u"Telephone", u"555"}}, u""},
        {"a work number before a home number, whatever their order",
         "TEL;TYPE=HOME:1\r\nTEL;TYPE=WORK:2\r\n",
         {{u"Telephone", u"2"}},
         u""},
        {"the first of two numbers of the same kind",
         "TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\n",
         {{u"Mobile", u"1"}},
         u""},
        {"a fax that is also a cell is a fax", "TEL;TYPE=CELL,FAX:9\r\n", {{u"Fax", u"9"}}, u""},
        {"a tel: URI loses its scheme",
         "TEL;VALUE=uri:tel:+1-555-0100\r\n",
         {{u"Telephone", u"+1-555-0100"}},
         u""},
        {"an extension written beside the number is taken off it",
         "TEL;TYPE=WORK,VOICE:555 x12\r\nX-VELNORA-TELEPHONEEXT:12\r\n",
         {{u"Telephone", u"555"}, {u"TelephoneExt", u"12"}},
         u""},
        {"an extension alone", "TEL;TYPE=WORK,FAX: x7\r\nX-VELNORA-FAXEXT:7\r\n", {{u"FaxExt", u"7"}}, u""},
        {"a number edited since it was written keeps what it says",
         "TEL;TYPE=WORK,VOICE:556\r\nX-VELNORA-TELEPHONEEXT:12\r\n",
         {{u"Telephone", u"556"}, {u"TelephoneExt", u"12"}},
         u""},
        {"certifications written after the slogans are taken off the note",
         "NOTE:Fresh\\nMaster\r\nX-VELNORA-CERTIFICATIONS:Master\r\n",
         {{u"Slogans", u"Fresh"}, {u"Certifications", u"Master"}},
         u""},
        {"certifications alone leave no slogans",
         "NOTE:Master\r\nX-VELNORA-CERTIFICATIONS:Master\r\n",
         {{u"Certifications", u"Master"}},
         u""},
        {"a work address before another",
         "ADR;TYPE=HOME:;;1 Home St;;;;\r\nADR;TYPE=WORK:;;2 Work St;;;;\r\n",
         {{u"StreetAddr1", u"2 Work St"}},
         u""},
        {"a post office box joins the extended address",
         "ADR:PO Box 7;Suite 1;;;;;\r\n",
         {{u"StreetAddr2", u"Suite 1, PO Box 7"}},
         u""},
        {"more organisational units join the department",
         "ORG:A;B;C\r\n",
         {{u"Company", u"A"}, {u"Department", u"B; C"}},
         u"A"},
        {"every line break becomes CR LF",
         "NOTE;ENCODING=QUOTED-PRINTABLE:a=0Ab=0Dc=0D=0Ad\r\n",
         {{u"Slogans", u"a\r\nb\r\nc\r\nd"}},
         u""},
        {"a text longer than a card value is not cut here",
         "TITLE:" + std::string(600, 't') + "\r\n",
         {{u"Position", std::u16string(600, u't')}},
         u""},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The wrapper is the same for all cases, so the ENCODING=QUOTED-PRINTABLE case, too, is
        // read as part of a 3.0 card.
        const VCardReadResult read = ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.lines + "END:VCARD\r\n");
        // Stops before cards[0] is used on a failed read.
        ASSERT_TRUE(read.Ok()) << read.error;
        const ImportedCard card = CardFromVCard(read.cards[0]);
        // Both sides list all their filled values, so a value set by mistake fails the case just
        // as a missing one does.
        EXPECT_EQ(Describe(card.values), Describe(CardOf(c.values)));
        EXPECT_EQ(Utf16ToUtf8(card.name), Utf16ToUtf8(c.name));
    }
}

}  // namespace
}  // namespace vnr::cardtool
