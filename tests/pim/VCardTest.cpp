/*
 * Checks the text that ComposeVCard makes from a ContactRecord in three ways. Exact strings pin
 * the order, escaping and encoding of short values; a decoder written here undoes the folding of
 * long ones and compares the result with the input; and finished files go to vobject through
 * VCardReadsAs, so that the writer is not judged only by expectations made for it. Most tests put
 * a single property into a card without a name, whose fixed frame is cut off before the
 * comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/pim/VCard.h"
#include "tests/pim/TestFolder.h"
#include "tests/pim/VCardChecker.h"

namespace vnr::pim {
namespace {

using P = ContactProperty;

// N has five parts, so an empty name still has four semicolons. This must match the writer's
// output byte for byte, since Body cuts by its length.
const std::string kEmptyNameHead = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;;;;\r\nFN:\r\n";
const std::string kTail = "END:VCARD\r\n";
const std::string kQp = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";

// The lines between FN and END:VCARD of a card without a name.
std::string Body(const ContactRecord& contact) {
    const std::string card = ComposeVCard(contact);
    // The size test keeps the subtraction in the last test from going below zero and stops head
    // and tail from overlapping. A wrong frame returns a text that equals no expected lines, so
    // the failure shows the whole card.
    if (card.rfind(kEmptyNameHead, 0) != 0 || card.size() < kEmptyNameHead.size() + kTail.size() ||
        card.compare(card.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return "unexpected frame: " + card;
    }
    // For a note "a;b" the card has 60 bytes: 39 of head, 11 of tail and the 10 of "NOTE:a;b" with
    // its CR LF, which are returned.
    return card.substr(kEmptyNameHead.size(), card.size() - kEmptyNameHead.size() - kTail.size());
}

// Only CR LF ends a line, so a stray CR or LF stays inside its line and is seen by the
// comparisons. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& card) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = card.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(card.substr(start, end - start));
    }
    // After the last break start is just behind it, so any other value means the text did not end
    // with CR LF.
    EXPECT_EQ(start, card.size()) << "text after the last CR LF";
    return lines;
}

TEST(VCard, AFullPlainCardHasEveryPropertyInOrder) {
    // Values are set in another order than they are written: the title comes first here but is the
    // fourth part of N, and the department is set before the company but follows it in ORG.
    ContactRecord contact;
    contact[P::Title] = u"Dr.";
    contact[P::FirstName] = u"Ann";
    contact[P::MiddleName] = u"B";
    contact[P::LastName] = u"Lee";
    contact[P::Suffix] = u"Jr";
    contact[P::JobTitle] = u"Engineer";
    contact[P::Department] = u"Radio";
    contact[P::CompanyName] = u"Acme";
    contact[P::BusinessTelephoneNumber] = u"555-0100 x12";
    contact[P::BusinessFaxNumber] = u"555-0101 x";
    contact[P::MobileTelephoneNumber] = u"555-0102";
    contact[P::PagerNumber] = u"555-0103";
    contact[P::BusinessAddressStreet] = u"1 Main St";
    contact[P::BusinessAddressCity] = u"Springfield";
    contact[P::BusinessAddressState] = u"IL";
    contact[P::BusinessAddressPostalCode] = u"62701";
    contact[P::BusinessAddressCountry] = u"USA";
    contact[P::Email1Address] = u"ann@example.com";
    contact[P::WebPage] = u"http://example.com/ann";
    contact[P::Categories] = u"Velnora";
    contact[P::Body] = u"hello";
    // Comparing the whole card also catches an extra, missing or moved property, and a plain ASCII
    // value that needlessly got a CHARSET or ENCODING parameter.
    EXPECT_EQ(ComposeVCard(contact),
              "BEGIN:VCARD\r\n"
              "VERSION:2.1\r\n"
              "N:Lee;Ann;B;Dr.;Jr\r\n"
              "FN:Dr. Ann B Lee Jr\r\n"
              "ORG:Acme;Radio\r\n"
              "TITLE:Engineer\r\n"
              "TEL;WORK;VOICE:555-0100 x12\r\n"
              "TEL;WORK;FAX:555-0101 x\r\n"
              "TEL;CELL:555-0102\r\n"
              "TEL;PAGER:555-0103\r\n"
              "EMAIL;INTERNET:ann@example.com\r\n"
              "URL:http://example.com/ann\r\n"
              "ADR;WORK:;;1 Main St;Springfield;IL;62701;USA\r\n"
              "NOTE:hello\r\n"
              "CATEGORIES:Velnora\r\n"
              "END:VCARD\r\n");
}

struct NameCase {
    const char* behaviour;
    std::u16string title, first, middle, last, suffix;
    // The N and FN lines with their line ends, as they stand between VERSION and END.
    std::string lines;
};

TEST(VCard, NameAndFormattedNameAreAlwaysThere) {
    // N is split at semicolons, so a ';' or '\' inside a part needs a backslash, while FN is one
    // text and keeps both bare. Empty parts keep their place in N but leave no extra blank in FN:
    // "Dr.", "A" and "PhD" give ";A;;Dr.;PhD" and "Dr. A PhD". In a quoted-printable N the
    // separators stay as they are and only the letter is encoded, as =C3=AB.
    const NameCase cases[] = {
        {"an empty name still gives N and FN", u"", u"", u"", u"", u"", "N:;;;;\r\nFN:\r\n"},
        {"a last name alone", u"", u"", u"", u"Lee", u"", "N:Lee;;;;\r\nFN:Lee\r\n"},
        {"a ';' in a name is escaped in N only", u"", u"", u"", u"O;Brien", u"",
         "N:O\\;Brien;;;;\r\nFN:O;Brien\r\n"},
        {"a '\\' in a name is escaped in N only", u"", u"A\\B", u"", u"", u"", "N:;A\\\\B;;;\r\nFN:A\\B\r\n"},
        {"title and suffix frame the formatted name", u"Dr.", u"A", u"", u"", u"PhD",
         "N:;A;;Dr.;PhD\r\nFN:Dr. A PhD\r\n"},
        {"a non-ASCII name goes out quoted-printable", u"", u"Zo\u00EB", u"", u"", u"",
         "N" + kQp + ";Zo=C3=AB;;;\r\nFN" + kQp + "Zo=C3=AB\r\n"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new record for each case, so that no part of an earlier name is carried over.
        ContactRecord contact;
        contact[P::Title] = c.title;
        contact[P::FirstName] = c.first;
        contact[P::MiddleName] = c.middle;
        contact[P::LastName] = c.last;
        contact[P::Suffix] = c.suffix;
        EXPECT_EQ(ComposeVCard(contact), "BEGIN:VCARD\r\nVERSION:2.1\r\n" + c.lines + kTail);
    }
}

struct PropertyCase {
    const char* behaviour;
    ContactProperty property;
    std::u16string value;
    // The whole property with its CR LF, or empty when the property must be left out.
    std::string lines;
};

TEST(VCard, EachValueIsWrittenSoThatItStaysItself) {
    // In these cases a value leaves plain form for quoted-printable when it holds non-ASCII, a
    // line break, a tab or another control character, or ends in a blank or '='. A final '=' would
    // read as a soft line break, so "?a=" ends in =3D, while the '=' in "a=b" stays. Each line
    // break becomes one =0D=0A: CR LF gives one, two CRs give two. ADR has seven parts, so a
    // country alone follows six semicolons. "END:VCARD" after an encoded break stays on the note's
    // own line and cannot end the card.
    const PropertyCase cases[] = {
        {"an empty property is left out", P::JobTitle, u"", ""},
        {"a ';' in the company is escaped", P::CompanyName, u"Smith; Sons", "ORG:Smith\\; Sons\r\n"},
        {"a '\\' in the company is escaped", P::CompanyName, u"A\\B", "ORG:A\\\\B\r\n"},
        {"a department alone keeps its place", P::Department, u"Sales", "ORG:;Sales\r\n"},
        {"a ';' in the street is escaped", P::BusinessAddressStreet, u"Flat 2; 3rd floor",
         "ADR;WORK:;;Flat 2\\; 3rd floor;;;;\r\n"},
        {"a country alone keeps its place", P::BusinessAddressCountry, u"France",
         "ADR;WORK:;;;;;;France\r\n"},
        {"a ';' in a note is plain text", P::Body, u"a;b", "NOTE:a;b\r\n"},
        {"an '=' inside a plain value stays", P::Body, u"a=b", "NOTE:a=b\r\n"},
        {"an extension separator alone", P::BusinessTelephoneNumber, u" x", "TEL;WORK;VOICE: x\r\n"},
        {"the fax number", P::BusinessFaxNumber, u"555 x9", "TEL;WORK;FAX:555 x9\r\n"},
        {"the mobile number", P::MobileTelephoneNumber, u"+44 7700 900123", "TEL;CELL:+44 7700 900123\r\n"},
        {"the pager number", P::PagerNumber, u"123", "TEL;PAGER:123\r\n"},
        {"the e-mail address", P::Email1Address, u"a@b.example", "EMAIL;INTERNET:a@b.example\r\n"},
        {"the categories", P::Categories, u"Velnora", "CATEGORIES:Velnora\r\n"},
        {"non-ASCII goes out as UTF-8 quoted-printable", P::JobTitle, u"Gesch\u00E4ftsf\u00FChrer",
         "TITLE" + kQp + "Gesch=C3=A4ftsf=C3=BChrer\r\n"},
        {"a lone CR is a line break", P::Body, u"one\rtwo", "NOTE" + kQp + "one=0D=0Atwo\r\n"},
        {"a lone LF is a line break", P::Body, u"one\ntwo", "NOTE" + kQp + "one=0D=0Atwo\r\n"},
        {"CR LF stays one line break", P::Body, u"one\r\ntwo", "NOTE" + kQp + "one=0D=0Atwo\r\n"},
        {"two CRs are two line breaks", P::Body, u"\r\r", "NOTE" + kQp + "=0D=0A=0D=0A\r\n"},
        {"the end of a card inside a value stays inside", P::Body, u"x\r\nEND:VCARD",
         "NOTE" + kQp + "x=0D=0AEND:VCARD\r\n"},
        {"a line break in the street is kept inside ADR", P::BusinessAddressStreet, u"1 Main\rSuite 2",
         "ADR;WORK" + kQp + ";;1 Main=0D=0ASuite 2;;;;\r\n"},
        {"a trailing '=' is encoded", P::WebPage, u"http://e.example/?a=",
         "URL" + kQp + "http://e.example/?a=3D\r\n"},
        {"a trailing blank of a quoted-printable value is encoded", P::Body, u"\u00E9 ",
         "NOTE" + kQp + "=C3=A9=20\r\n"},
        {"a trailing blank makes a value quoted-printable", P::PagerNumber, u"123 ",
         "TEL;PAGER" + kQp + "123=20\r\n"},
        {"a tab is encoded", P::Body, u"a\tb", "NOTE" + kQp + "a=09b\r\n"},
        {"other control characters are encoded", P::Body, u"a\x01\x7F", "NOTE" + kQp + "a=01=7F\r\n"},
        {"an unpaired surrogate becomes U+FFFD", P::Body, std::u16string(1, char16_t{0xD800}),
         "NOTE" + kQp + "=EF=BF=BD\r\n"},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ContactRecord contact;
        contact[c.property] = c.value;
        // Body removes the frame first, so an omitted property compares as an empty string.
        EXPECT_EQ(Body(contact), c.lines);
    }
}

// Undoes quoted-printable, checking that every '=' starts a whole triplet or
// ends a line as a soft break.
std::string Decoded(const std::vector<std::string>& lines, std::size_t valueStart) {
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool last = i + 1 == lines.size();
        // Only the first line carries the property name and its parameters; a continuation line is
        // value from its first character.
        std::size_t at = i == 0 ? valueStart : 0;
        while (at < line.size()) {
            if (line[at] != '=') {
                bytes += line[at++];
                continue;
            }
            // A '=' at the end of a line with another one after it joins the two and adds no byte.
            // On the last line it has nothing to join, so it falls through to the check below and
            // fails.
            if (at + 1 == line.size() && !last) {
                break;
            }
            EXPECT_LE(at + 3, line.size()) << "a split =XX in line " << i << ": " << line;
            // EXPECT_LE does not stop the function, and stoi throws when no hex digits follow, so
            // a short triplet ends this line here.
            if (at + 3 > line.size()) {
                break;
            }
            // Two hex digits make one byte: "=C3=A9" becomes 0xC3 and 0xA9, which together are one
            // UTF-8 letter.
            bytes += static_cast<char>(std::stoi(line.substr(at + 1, 2), nullptr, 16));
            at += 3;
        }
    }
    return bytes;
}

TEST(VCard, LongValuesAreFoldedIntoLinesOfAtMost76) {
    // The patterns mix characters of one, two and three UTF-8 bytes, blanks, line breaks, '=' and
    // text that looks like the end of a card. With lengths from 1 to 240, these fall on many
    // different places around the fold.
    const std::u16string patterns[] = {
        u"word ", u"\u00E9", u"\u00E9 ", u"  ", u"a\r\n", u"=", u"\u20AC\u00E9x ", u"END:VCARD ", u"x",
    };
    for (const std::u16string& pattern : patterns) {
        for (std::size_t length = 1; length <= 240; ++length) {
            std::u16string value;
            while (value.size() < length) {
                value += pattern;
            }
            // Cuts to the exact number of UTF-16 units, which may split a pattern: "a\r\n" at
            // length 2 ends in a lone CR, so that form is covered as well.
            value.resize(length);
            SCOPED_TRACE(vnr::Utf16ToUtf8(pattern) + " x " + std::to_string(length));
            ContactRecord contact;
            contact[P::Body] = value;
            const std::vector<std::string> lines = Lines(Body(contact));
            ASSERT_FALSE(lines.empty());
            // The limit of 76 leaves out the CR LF but includes the '=' of a soft break. No line
            // may end in a blank or tab, because mail software can strip those on the way and so
            // change the value.
            for (const std::string& line : lines) {
                EXPECT_LE(line.size(), 76U) << line;
                EXPECT_FALSE(!line.empty() && (line.back() == ' ' || line.back() == '\t')) << line;
            }
            // A plain value has no soft breaks, so it must fit on one line. "NOTE:" takes 5
            // characters, so 72 or more ASCII characters would pass 76 and have to come as
            // quoted-printable.
            if (lines[0].rfind("NOTE:", 0) == 0) {
                ASSERT_EQ(lines.size(), 1U);
                EXPECT_EQ(lines[0].substr(5), vnr::Utf16ToUtf8(value));
                continue;
            }
            // A fatal check, because the decoding below skips a fixed prefix and would start in
            // the wrong place after any other one.
            ASSERT_EQ(lines[0].rfind("NOTE" + kQp, 0), 0U) << lines[0];
            // Each fold needs both halves. The line before ends in '=' so that a decoder joins
            // them, and the next one starts with an encoded triplet, so that a reader going line
            // by line cannot take "END:VCARD" at its start for the end of the card.
            for (std::size_t i = 1; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].front(), '=')
                    << "a continuation line that could pass for a property: " << lines[i];
                EXPECT_EQ(lines[i - 1].back(), '=') << lines[i - 1];
            }
            // The writer turns each kind of line break into CR LF, so the input has to be changed
            // likewise before comparing. A CR in front of an LF is skipped and the LF adds the
            // pair: "a\r\nb" stays the same, "a\rb" becomes "a\r\nb".
            std::u16string expected;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') {
                    continue;
                }
                expected +=
                    value[i] == u'\r' || value[i] == u'\n' ? std::u16string(u"\r\n") : value.substr(i, 1);
            }
            // The value starts after the 4 characters of "NOTE" and the parameters in kQp. The
            // comparison is in bytes, so a letter damaged at a fold would show.
            EXPECT_EQ(Decoded(lines, 4 + kQp.size()), vnr::Utf16ToUtf8(expected));
        }
    }
}

struct ParsedCase {
    const char* behaviour;
    ContactRecord contact;
    vnr::test::ExpectedCard expected;
};

// Lets a record be written as one expression inside the table below. If a property is listed
// twice, the last value wins.
ContactRecord Record(std::initializer_list<std::pair<ContactProperty, std::u16string>> values) {
    ContactRecord contact;
    for (const auto& [property, value] : values) {
        contact[property] = value;
    }
    return contact;
}

TEST(VCard, AnIndependentParserReadsWhatWasWritten) {
    // At 300 characters the note cannot fit on one line, and the accented letter between its two
    // copies requires quoted-printable.
    const std::string longNote(300, 'n');
    // The expected values are what a reader should find, not always what went in: the lone CR in
    // the street and in the note returns as CR LF. In the second case the empty telephone map and
    // the missing e-mail matter most, since the TEL and EMAIL text must stay inside the note and
    // the company. That company is a single component, although it holds a ';', because the writer
    // escaped it.
    const ParsedCase cases[] = {
        {"a card with non-ASCII, line breaks and ';'",
         Record({{P::Title, u"Dr."},
                 {P::FirstName, u"J\u00FCrgen"},
                 {P::LastName, u"M\u00FCller;Schmidt"},
                 {P::CompanyName, u"B\u00E4ckerei; Konditorei"},
                 {P::Department, u"Vertrieb"},
                 {P::JobTitle, u"Gesch\u00E4ftsf\u00FChrer"},
                 {P::BusinessTelephoneNumber, u"+49 30 1234 x56"},
                 {P::BusinessFaxNumber, u"+49 30 1235 x"},
                 {P::MobileTelephoneNumber, u"+49 170 1"},
                 {P::PagerNumber, u"999"},
                 {P::Email1Address, u"j@example.de"},
                 {P::WebPage, u"http://example.de/"},
                 {P::BusinessAddressStreet, u"Hauptstra\u00DFe 1\rHinterhaus"},
                 {P::BusinessAddressCity, u"K\u00F6ln"},
                 {P::BusinessAddressState, u"NRW"},
                 {P::BusinessAddressPostalCode, u"50667"},
                 {P::BusinessAddressCountry, u"Deutschland"},
                 {P::Body, u"\"Frisch \u2013 jeden Tag\"\rMeister"},
                 {P::Categories, u"Velnora"}}),
         {{"M\u00FCller;Schmidt", "J\u00FCrgen", "", "Dr.", ""},
          "Dr. J\u00FCrgen M\u00FCller;Schmidt",
          std::vector<std::string>{"B\u00E4ckerei; Konditorei", "Vertrieb"},
          "Gesch\u00E4ftsf\u00FChrer",
          {{"WORK VOICE", "+49 30 1234 x56"},
           {"WORK FAX", "+49 30 1235 x"},
           {"CELL", "+49 170 1"},
           {"PAGER", "999"}},
          "j@example.de",
          "http://example.de/",
          std::vector<std::string>{"", "", "Hauptstra\u00DFe 1\r\nHinterhaus", "K\u00F6ln", "NRW", "50667",
                                   "Deutschland"},
          "\"Frisch \u2013 jeden Tag\"\r\nMeister",
          std::vector<std::string>{"Velnora"}}},
        {"a value that tries to add a property and end the card",
         Record({{P::LastName, u"Lee"},
                 {P::Body, u"x\r\nTEL;CELL:666\r\nEND:VCARD\r\nBEGIN:VCARD"},
                 {P::CompanyName, u"Acme\nEMAIL;INTERNET:evil@example.com"}}),
         {{"Lee", "", "", "", ""},
          "Lee",
          std::vector<std::string>{"Acme\r\nEMAIL;INTERNET:evil@example.com"},
          std::nullopt,
          {},
          std::nullopt,
          std::nullopt,
          std::nullopt,
          "x\r\nTEL;CELL:666\r\nEND:VCARD\r\nBEGIN:VCARD",
          std::nullopt}},
        {"a long note folded over several lines",
         Record({{P::FirstName, u"Ann"}, {P::Body, vnr::Utf8ToUtf16(longNote + " \u00E9" + longNote)}}),
         {{"", "Ann", "", "", ""},
          "Ann",
          std::nullopt,
          std::nullopt,
          {},
          std::nullopt,
          std::nullopt,
          std::nullopt,
          longNote + " \u00E9" + longNote,
          std::nullopt}},
    };
    vnr::test::TestFolder folder;
    for (const ParsedCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const std::filesystem::path file = folder.Path() / "card.vcf";
        {
            // The same file serves each case, so it is emptied on opening; the block closes it
            // before Python reads it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << ComposeVCard(c.contact);
        }
        EXPECT_TRUE(vnr::test::VCardReadsAs(file, c.expected));
    }
}

}  // namespace
}  // namespace vnr::pim
