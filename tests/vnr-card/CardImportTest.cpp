// vCards written by others, after the examples of the 2.1, 3.0 and 4.0
// standards, as the 24 values of a card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "tests/vnr-card/VnrCardRun.h"
#include "tools/vnr-card/CardFromVCard.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {
namespace {

using cardtest::Values;

// Runs vCard text through ReadVCards and CardFromVCard and compares the result with tables of
// expected values. The first test reads fixture files, while the other two wrap a few property
// lines in a card of a given version, so that one rule shows at a time. CardOf turns the short
// list of a table row into a full CardValues, and Describe turns both sides into text, so that a
// mismatch prints names and values. The last table also checks which values were left out and the
// reason that keeps a card from being imported.
CardValues CardOf(const Values& values) {
    CardValues card;
    // A value the row does not name keeps what a new CardValues holds, so a row lists just the
    // values it expects to be filled. If a row named a value twice, the later entry would win.
    for (const auto& [name, value] : values) {
        card[name] = value;
    }
    return card;
}

// Lists the filled values as name=value lines, in the order of g_aszCardValueNames rather than the
// order of the table row. Two cards filled in a different order therefore give the same text, and
// empty values take up no line.
std::string Describe(const CardValues& card) {
    std::string text;
    // The index pairs a value with its name, so g_aszCardValueNames must have the order of
    // card.values and at least as many entries.
    for (std::size_t i = 0; i < card.values.size(); ++i) {
        if (!card.values[i].empty()) {
            text += Utf16ToUtf8(g_aszCardValueNames[i]) + "=" + Utf16ToUtf8(card.values[i]) + "\n";
        }
    }
    return text;
}

// One fixture file and what it must give. The file is a name below VNR_CARD_FIXTURES, and name is
// the name proposed for the whole card, which is checked apart from the values.
struct FixtureCase {
    const char* file;
    std::u16string name;
    Values values;
};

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
        // Adds the file name to failure messages, since the checks below are the same lines for
        // every row.
        SCOPED_TRACE(c.file);
        const VCardReadResult read =
            ReadVCards(cardtest::ReadFile(std::string(VNR_CARD_FIXTURES) + "/" + c.file));
        // An ASSERT leaves the whole test, not just this round of the loop, so rows after a file
        // that cannot be read are not run. It has to be an ASSERT because read.cards[0] is used
        // below.
        ASSERT_TRUE(read.Ok()) << "line " << read.errorLine << ": " << read.error;
        ASSERT_EQ(read.cards.size(), 1U);
        const ImportedCard card = CardFromVCard(read.cards[0]);
        // The text comparison comes first for its readable message. The comparison of the
        // CardValues themselves follows because Describe passes over empty values and so sees less
        // than the whole object.
        EXPECT_EQ(Describe(card.values), Describe(CardOf(c.values)));
        EXPECT_EQ(card.values, CardOf(c.values));
        // Both sides are turned into UTF-8 so that a failure shows the name as text.
        EXPECT_EQ(Utf16ToUtf8(card.name), Utf16ToUtf8(c.name));
    }
}

// One rule shown on a few property lines. The lines must end in CR LF because END:VCARD is joined
// straight onto them, and an empty name means that nothing in them can name the card.
struct MappingCase {
    const char* behaviour;
    std::string lines;  // of a 3.0 card
    Values values;
    std::u16string name;
};

TEST(CardImport, EachPropertyFindsItsValue) {
    // The extension rows show when a number is cut. "555 x12" beside an extension property of 12
    // ends in " x12", so the telephone becomes 555. "556" beside the same property has no such
    // ending and stays whole, and the extension is still 12. The note works likewise:
    // "Fresh\nMaster" with the certification "Master" leaves "Fresh", and "Master" alone leaves no
    // slogans.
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
        {"a number without a type is the telephone", "TEL:555\r\n", {{u"Telephone", u"555"}}, u"555"},
        {"a work number before a home number, whatever their order",
         "TEL;TYPE=HOME:1\r\nTEL;TYPE=WORK:2\r\n",
         {{u"Telephone", u"2"}},
         u"2"},
        {"the first of two numbers of the same kind",
         "TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\n",
         {{u"Mobile", u"1"}},
         u"1"},
        {"a fax that is also a cell is a fax", "TEL;TYPE=CELL,FAX:9\r\n", {{u"Fax", u"9"}}, u"9"},
        {"a tel: URI loses its scheme",
         "TEL;VALUE=uri:tel:+1-555-0100\r\n",
         {{u"Telephone", u"+1-555-0100"}},
         u"+1-555-0100"},
        {"an extension written beside the number is taken off it",
         "TEL;TYPE=WORK,VOICE:555 x12\r\nX-VELNORA-TELEPHONEEXT:12\r\n",
         {{u"Telephone", u"555"}, {u"TelephoneExt", u"12"}},
         u"555"},
        {"an extension alone", "TEL;TYPE=WORK,FAX: x7\r\nX-VELNORA-FAXEXT:7\r\n", {{u"FaxExt", u"7"}}, u""},
        {"a number edited since it was written keeps what it says",
         "TEL;TYPE=WORK,VOICE:556\r\nX-VELNORA-TELEPHONEEXT:12\r\n",
         {{u"Telephone", u"556"}, {u"TelephoneExt", u"12"}},
         u"556"},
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
        const VCardReadResult read = ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.lines + "END:VCARD\r\n");
        ASSERT_TRUE(read.Ok()) << read.error;
        // Taking cards[0] without a look at the size relies on the reader's rule that text without
        // a card is an error, so a read that is Ok has at least one card.
        const ImportedCard card = CardFromVCard(read.cards[0]);
        // The values and the name are compared here, but not leftOut. The row with two cell
        // numbers shows that 1 is kept, and it does not show that 2 is reported; the next test
        // checks such reports.
        EXPECT_EQ(Describe(card.values), Describe(CardOf(c.values)));
        EXPECT_EQ(Utf16ToUtf8(card.name), Utf16ToUtf8(c.name));
    }
}

// One rule of choice. The version goes into the VERSION line, leftOut holds the texts for values
// that lost to another of their kind or could not be decoded, and problem is the full reason that
// keeps the card out, or empty when it may be imported.
struct RuleCase {
    const char* behaviour;
    std::string version;
    std::string lines;
    Values values;
    std::u16string name;
    std::vector<std::string> leftOut;
    std::string problem;
};

TEST(CardImport, ValuesOfOneKindAreChosenAndTheRestListed) {
    // The rows fix an order of choice: PREF first, then work, then the order of the file. With
    // home 1, untyped 2 and work 3, the telephone is 3, and 1 and 2 are listed as they stood. A
    // losing value takes its parts with it: "ORG:One;Dept" wins whole over "ORG:Two". In the rows
    // marked with the beam's CATEGORIES line, "555 x 1 x12" is split at the last x into 555 x 1
    // and 12, and "556 x" gives 556 with no extension. The last row has no such line, so its "555
    // x12" stays whole.
    const RuleCase cases[] = {
        {"a 2.1 PREF before the first",
         "2.1",
         "FN:A\r\nTEL;CELL:1\r\nTEL;CELL;PREF:2\r\n",
         {{u"FName", u"A"}, {u"Mobile", u"2"}},
         u"A",
         {"TEL 1 (cell)"},
         ""},
        {"4.0 PREF=1 before PREF=2",
         "4.0",
         "FN:A\r\nTEL;TYPE=cell;PREF=2:1\r\nTEL;TYPE=cell;PREF=1:2\r\n",
         {{u"FName", u"A"}, {u"Mobile", u"2"}},
         u"A",
         {"TEL 1 (cell)"},
         ""},
        {"a PREF home address before a work one",
         "3.0",
         "FN:A\r\nEMAIL;TYPE=WORK:w@x\r\nEMAIL;TYPE=HOME,PREF:h@x\r\n",
         {{u"FName", u"A"}, {u"Email", u"h@x"}},
         u"A",
         {"EMAIL w@x (work)"},
         ""},
        {"the work one when none is PREF, the others in the order of the file",
         "3.0",
         "FN:A\r\nTEL;TYPE=HOME:1\r\nTEL:2\r\nTEL;TYPE=WORK,VOICE:3\r\nTEL;TYPE=CELL:4\r\n",
         {{u"FName", u"A"}, {u"Telephone", u"3"}, {u"Mobile", u"4"}},
         u"A",
         {"TEL 1 (home)", "TEL 2"},
         ""},
        {"second addresses, companies, titles, links and notes are listed",
         "3.0",
         "FN:A\r\nORG:One;Dept\r\nORG:Two\r\nTITLE:T1\r\nTITLE:T2\r\nURL:http://1\r\nURL:http://2\r\n"
         "ADR;TYPE=WORK:;;1 Work St;Town;;;\r\nADR;TYPE=HOME:;;2 Home "
         "St;Town;;;\r\nNOTE:n1\r\nNOTE:n2\\nmore\r\n",
         {{u"FName", u"A"},
          {u"Company", u"One"},
          {u"Department", u"Dept"},
          {u"Position", u"T1"},
          {u"Website", u"http://1"},
          {u"StreetAddr1", u"1 Work St"},
          {u"City", u"Town"},
          {u"Slogans", u"n1"}},
         u"A",
         {"ORG Two", "TITLE T2", "URL http://2", "ADR 2 Home St, Town (home)", "NOTE n2 more"},
         ""},
        {"kinds the card has no place for are passed over without a word",
         "3.0",
         "FN:A\r\nBDAY:2000-01-01\r\nLABEL:somewhere\r\nX-SKYPE:a\r\nCATEGORIES:friends\r\n",
         {{u"FName", u"A"}},
         u"A",
         {},
         ""},
        {"without FN or N, the company names the contact",
         "3.0",
         "ORG:Acme\r\nEMAIL:a@acme.example\r\n",
         {{u"Company", u"Acme"}, {u"Email", u"a@acme.example"}},
         u"Acme",
         {},
         ""},
        {"then the e-mail address",
         "2.1",
         "EMAIL;INTERNET:a@b.example\r\nTEL;CELL:555\r\n",
         {{u"Email", u"a@b.example"}, {u"Mobile", u"555"}},
         u"a@b.example",
         {},
         ""},
        {"then the number", "2.1", "TEL;CELL:555\r\n", {{u"Mobile", u"555"}}, u"555", {}, ""},
        {"an FN of blanks names nothing",
         "3.0",
         "FN:  \r\nORG:Acme\r\n",
         {{u"FName", u"  "}, {u"Company", u"Acme"}},
         u"Acme",
         {},
         ""},
        {"a value the card keeps that cannot be decoded keeps the card out",
         "2.1",
         "FN:A\r\nTEL;CELL;CHARSET=SHIFT_JIS:\x93\r\n",
         {{u"FName", u"A"}},
         u"A",
         {},
         "TEL on line 4: the value is not valid SHIFT_JIS"},
        {"one it has no place for does not",
         "2.1",
         "FN:A\r\nLABEL;CHARSET=WINDOWS-1251:\x98\r\nORG:B\r\nORG;ENCODING=QUOTED-PRINTABLE:=ZZ\r\n",
         {{u"FName", u"A"}, {u"Company", u"B"}},
         u"A",
         {"ORG (the quoted-printable value has a '=' without two hex digits)"},
         ""},
        {"a card the beam wrote is taken apart as it was put together",
         "2.1",
         "N:Lee;Ann;;;\r\nFN:Ann Lee\r\nORG:Acme;Sales\r\nTEL;WORK;VOICE:555 x 1 x12\r\nTEL;WORK;FAX:556 "
         "x\r\n"
         "ADR;WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;1 Main St=0D=0ABack door;Town;;;\r\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\"Fresh \"daily\"\"=0D=0AMaster=0D=0AISO\r\n"
         "CATEGORIES:Velnora\r\n",
         {{u"FName", u"Ann"},
          {u"LName", u"Lee"},
          {u"Company", u"Acme"},
          {u"Department", u"Sales"},
          {u"Telephone", u"555 x 1"},
          {u"TelephoneExt", u"12"},
          {u"Fax", u"556"},
          {u"StreetAddr1", u"1 Main St"},
          {u"StreetAddr2", u"Back door"},
          {u"City", u"Town"},
          {u"Slogans", u"Fresh \"daily\""},
          {u"Certifications", u"Master\r\nISO"}},
         u"Ann Lee",
         {},
         ""},
        {"the beam's empty card: an extension mark, a street break and quotes with nothing in them",
         "2.1",
         "N:;;;;\r\nFN:\r\nTEL;WORK;VOICE: x\r\nTEL;WORK;FAX: x\r\n"
         "ADR;WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;=0D=0A;;;;\r\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\"\"=0D=0A\r\nCATEGORIES:Velnora\r\n",
         {},
         u"",
         {},
         ""},
        {"the same text from anyone else is kept as it is",
         "2.1",
         "FN:B\r\nTEL;WORK;VOICE:555 x12\r\nNOTE:\"Fresh\"\r\n",
         {{u"FName", u"B"}, {u"Telephone", u"555 x12"}, {u"Slogans", u"\"Fresh\""}},
         u"B",
         {},
         ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const VCardReadResult read =
            ReadVCards("BEGIN:VCARD\r\nVERSION:" + c.version + "\r\n" + c.lines + "END:VCARD\r\n");
        // The read must be Ok even for the row whose TEL cannot be decoded. Such a value is no
        // error of the file; it comes out as the problem of the card or, if another value was kept
        // in its place, as an entry of leftOut.
        ASSERT_TRUE(read.Ok()) << read.error;
        const ImportedCard card = CardFromVCard(read.cards[0]);
        EXPECT_EQ(Describe(card.values), Describe(CardOf(c.values)));
        EXPECT_EQ(Utf16ToUtf8(card.name), Utf16ToUtf8(c.name));
        // Comparing vectors also fixes the order of the entries, which is the order of the file:
        // "TEL 1 (home)" has to come before "TEL 2".
        EXPECT_EQ(card.leftOut, c.leftOut);
        // An empty expected problem is checked too, so a row fails if a value the card can do
        // without starts to keep the card out.
        EXPECT_EQ(card.problem, c.problem);
    }
}

}  // namespace
}  // namespace vnr::cardtool
