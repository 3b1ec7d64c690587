// Cards out as vCards and back in: what an independent parser (vobject) reads
// from each export, and the 24 values that vnr-card import makes of it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "tests/beam/FullCard.h"
#include "tests/vnr-card/VnrCardRun.h"

namespace cardtest {
namespace {

using vnr::cardtool::CardValues;
using vnr::cardtool::ReadCardValues;

// vobject gives each escaped line break as LF.
std::string AsRead(const std::u16string& text) {
    // The scan goes byte by byte, which cannot split a character: in UTF-8 the bytes of CR and LF
    // never occur inside a longer sequence.
    std::string utf8 = vnr::Utf16ToUtf8(text);
    std::string result;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The CR of a pair is dropped and its LF copied on the next turn, so "a\r\nb" gives "a\nb"
        // with one break. A lone CR is turned into LF below.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;
        }
        result += utf8[i] == '\r' ? '\n' : utf8[i];
    }
    return result;
}

// "555-0103" with "x,y" gives "555-0103 xx,y". An extension without a number gives " x7", with its
// leading space; that is not empty, so the number's TEL is still expected.
std::string WithExtension(const std::u16string& number, const std::u16string& extension) {
    return extension.empty() ? AsRead(number) : AsRead(number + u" x" + extension);
}

std::string Note(const std::u16string& slogans, const std::u16string& certifications) {
    // With one of the two empty, joining them gives the other without a stray line break; with
    // both empty the result is empty and no NOTE is expected.
    if (slogans.empty() || certifications.empty()) {
        return AsRead(slogans + certifications);
    }
    return AsRead(slogans) + "\n" + AsRead(certifications);
}

// What a reader of the export should find, property by property: the
// standard properties for people, the X-VELNORA- ones for the way back.
nlohmann::json Expected(const CardValues& c, const std::string& cardName) {
    using nlohmann::json;
    json card = json::object();
    // N and FN are set without a check, so even a blank card must have them, with empty texts. The
    // outer array holds the lines of the property, the inner one the five parts of the name,
    // family name first.
    card["N"] = json::array({json::array({AsRead(c[u"LName"]), AsRead(c[u"FName"]), AsRead(c[u"MName"]),
                                          AsRead(c[u"Title"]), AsRead(c[u"Suffix"])})});
    std::string fn;
    // Here the title leads and the family name comes after the given names, unlike in N. Empty
    // parts add no space: "Dr." and "Dawes" alone give "Dr. Dawes".
    for (const char16_t* part : {u"Title", u"FName", u"MName", u"LName", u"Suffix"}) {
        if (!c[part].empty()) {
            fn += (fn.empty() ? "" : " ") + AsRead(c[part]);
        }
    }
    card["FN"] = json::array({fn.empty() ? AsRead(c[u"Company"]) : fn});
    // A department without a company still needs two parts, the first empty, or it would be read
    // as the company.
    if (!c[u"Department"].empty()) {
        card["ORG"] = json::array({json::array({AsRead(c[u"Company"]), AsRead(c[u"Department"])})});
    } else if (!c[u"Company"].empty()) {
        card["ORG"] = json::array({json::array({AsRead(c[u"Company"])})});
    }
    const auto text = [&](const char* property, const std::string& value) {
        if (!value.empty()) {
            card[property] = json::array({value});
        }
    };
    text("TITLE", AsRead(c[u"Position"]));
    text("EMAIL", AsRead(c[u"Email"]));
    text("URL", AsRead(c[u"Website"]));
    text("NOTE", Note(c[u"Slogans"], c[u"Certifications"]));
    text("X-VELNORA-TELEPHONEEXT", AsRead(c[u"TelephoneExt"]));
    text("X-VELNORA-FAXEXT", AsRead(c[u"FaxExt"]));
    text("X-VELNORA-CERTIFICATIONS", AsRead(c[u"Certifications"]));
    text("X-VELNORA-CARD", cardName);
    // Keyed by the types joined with spaces, in the order in which they are written. Found builds
    // the same keys, so "VOICE WORK" would not match "WORK VOICE".
    std::map<std::string, std::string> tel;
    const auto phone = [&](const char* types, const std::string& value) {
        if (!value.empty()) {
            tel[types] = value;
        }
    };
    phone("WORK VOICE", WithExtension(c[u"Telephone"], c[u"TelephoneExt"]));
    phone("CELL", AsRead(c[u"Mobile"]));
    phone("WORK FAX", WithExtension(c[u"Fax"], c[u"FaxExt"]));
    phone("PAGER", AsRead(c[u"Pager"]));
    if (!tel.empty()) {
        card["TEL"] = tel;
    }
    bool anyAddress = false;
    // The first part, the post office box, is expected to be empty. StreetAddr2 goes before
    // StreetAddr1 because the extended address precedes the street in ADR.
    json address = json::array({""});
    for (const char16_t* part : {u"StreetAddr2", u"StreetAddr1", u"City", u"State", u"Zip", u"Country"}) {
        address.push_back(AsRead(c[part]));
        anyAddress = anyAddress || !c[part].empty();
    }
    // The array has seven parts even when all are empty, so its size cannot tell whether there is
    // an address; the flag does.
    if (anyAddress) {
        card["ADR"] = json::array({address});
    }
    return card;
}

// The same shape from what vobject printed: values only, and TEL by types.
nlohmann::json Found(const nlohmann::json& card) {
    nlohmann::json found = nlohmann::json::object();
    for (const auto& [name, lines] : card.items()) {
        // VERSION differs between the formats, while one Expected serves both. The test checks it
        // in the bytes of the file instead.
        if (name == "VERSION") {
            continue;
        }
        if (name == "TEL") {
            std::map<std::string, std::string> tel;
            for (const auto& line : lines) {
                std::string types;
                for (const auto& type : line["types"]) {
                    types += (types.empty() ? "" : " ") + type.get<std::string>();
                }
                tel[types] = line["value"].get<std::string>();
            }
            found["TEL"] = tel;
            continue;
        }
        nlohmann::json values = nlohmann::json::array();
        // All lines of a property are kept, so one written twice gives a longer array than
        // Expected and fails the comparison.
        for (const auto& line : lines) {
            values.push_back(line["value"]);
        }
        found[name] = values;
    }
    return found;
}

// Fills all 24 values. Some already look escaped: the suffix holds a backslash before a comma, and
// the mobile number ends in a backslash and an n. They must come back as those characters, not as
// a bare comma or a line break. The party popper in the slogans takes two UTF-16 units and four
// UTF-8 bytes.
Values PunctuationCard() {
    return {
        {u"Title", u"Dr., h.c."},
        {u"FName", u"Anne-Marie; \"AM\""},
        {u"MName", u"\\"},
        {u"LName", u"O'Neil, Jr."},
        {u"Suffix", u"a\\,b"},
        {u"Position", u"Head of R&D, Europe\r\nand Asia"},
        {u"Company", u"Smith, Jones; Partners \\ Co."},
        {u"Department", u"Zo\u00EB\u2019s \u2713 team"},
        {u"Telephone", u"555-0100, 555-0101"},
        {u"TelephoneExt", u"12;3"},
        {u"Mobile", u"+1 (555) 0102 \\n"},
        {u"Email", u"a,b@example.com"},
        {u"Fax", u"555-0103"},
        {u"FaxExt", u"x,y"},
        {u"Pager", u"=1:2"},
        {u"Website", u"http://example.com/a,b;c?d=e\\f"},
        {u"StreetAddr1", u"1, Main St; Rear"},
        {u"StreetAddr2", u"Floor 2\r\nRoom 3"},
        {u"City", u"K\u00F6ln, S\u00FCd"},
        {u"State", u"N;RW"},
        {u"Zip", u"50\\667"},
        {u"Country", u"\u65E5\u672C"},
        {u"Certifications", u"ISO 9001, ISO 14001\r\nMeister; seit 1990"},
        {u"Slogans", u"Fresh, daily; \"always\" \\ never \U0001F389\r\nline two:"},
    };
}

Values FullCardValues() {
    Values values;
    for (const auto& [name, value] : beamtest::FullCard()) {
        // Copied into a string of its own, so the list does not depend on the card from FullCard
        // after the loop.
        values.emplace_back(name, std::u16string(value.View()));
    }
    return values;
}

struct RoundTripCase {
    const char* behaviour;
    Values values;
};

// The last case forces long lines to be folded: 511 times U+00E9 is 1022 bytes in UTF-8, and each
// comma takes two bytes once escaped in 3.0 and 4.0.
std::vector<RoundTripCase> RoundTripCases() {
    return {
        {"the full card of the tests", FullCardValues()},
        {"every value with ',' ';' '\\', line breaks and non-ASCII", PunctuationCard()},
        {"extensions and certifications without what they follow",
         {{u"TelephoneExt", u"7"}, {u"FaxExt", u"8"}, {u"Certifications", u"only"}}},
        {"a company without a name", {{u"Company", u"Acme"}}},
        {"a blank card", {}},
        {"values as long as a card value holds",
         {{u"Slogans", std::u16string(511, u',')}, {u"StreetAddr1", std::u16string(511, u'\u00E9')}}},
    };
}

class RoundTrip : public VnrCard {};

// Import alone could not show a mistake that export and import share, since the two would cancel
// out. So each file is also read by vobject and compared with Expected.
TEST_F(RoundTrip, ThreeAndFourReadByAnIndependentParserAndImportedBackAreTheSameCard) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.behaviour);
        // Removes the card of the case before, so that none of its values can remain beside the
        // new ones.
        DeleteCard(u"Software\\VNR\\Source");
        MakeCard(u"Source", c.values);
        const CardValues original = CardOf(c.values);
        // Confirms the stored card before the export, so that a failure further down points to the
        // export or the import.
        ASSERT_EQ(ReadCardValues(u"Software\\VNR\\Source"), original);
        for (const char* format : {"3.0", "4.0"}) {
            SCOPED_TRACE(format);
            const fs::path file = Folder() / "card.vcf";
            const RunResult exported = Run({"export", "Source", "--format", format, file.string()});
            ASSERT_EQ(exported.code, 0) << exported.err;
            const std::string bytes = ReadFile(file);
            // The line breaks on both sides make this match a whole line, not a part of some
            // value.
            EXPECT_NE(bytes.find(std::string("\r\nVERSION:") + format + "\r\n"), std::string::npos);
            // Measures the lines as they stand in the file, after folding, in bytes and without
            // their CR LF; the step of 2 passes over that ending.
            for (std::size_t start = 0, end = 0; (end = bytes.find("\r\n", start)) != std::string::npos;
                 start = end + 2) {
                EXPECT_LE(end - start, 75U) << "a line longer than 75 bytes";
            }

            const RunResult read =
                RunProgram(Folder(), {"/usr/bin/python3", VNR_VCARD_READER, file.string()});
            ASSERT_EQ(read.code, 0) << read.err;
            const nlohmann::json cards = nlohmann::json::parse(read.out);
            ASSERT_EQ(cards.size(), 1U);
            // Printed as text so that a failure shows the differing lines. The keys of a JSON
            // object are sorted, so the order of the properties in the file does not matter.
            EXPECT_EQ(Found(cards[0]).dump(1), Expected(original, "Source").dump(1));

            // Copy is left over from the format or case before, hence --replace. The whole card is
            // compared below, so an old value that survived in Copy would show.
            const RunResult imported = Run({"import", file.string(), "--as", "Copy", "--replace"});
            ASSERT_EQ(imported.code, 0) << imported.err;
            EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Copy"), original);
        }
    }
}

// Goes through standard output and input, named "-", instead of a file. The check here is the way
// back alone, without vobject.
TEST_F(RoundTrip, TwoOneExportedAndImportedBackIsTheSameCard) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.behaviour);
        DeleteCard(u"Software\\VNR\\Source");
        MakeCard(u"Source", c.values);
        const RunResult exported = Run({"export", "Source", "--format", "2.1", "-"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        const RunResult imported = Run({"import", "-", "--as", "Copy", "--replace"}, exported.out);
        ASSERT_EQ(imported.code, 0) << imported.err;
        EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Copy"), CardOf(c.values));
    }
}

// The one case where the card that comes back differs from the one exported: "a\rb\nc\r\nd" holds
// three breaks of three kinds, and each returns as one CR LF. A City that is only a line feed must
// survive as a line break and not be taken for empty.
TEST_F(RoundTrip, LoneCarriageReturnsAndLineFeedsComeBackAsCrLf) {
    MakeCard(u"Source", {{u"Slogans", u"a\rb\nc\r\nd"}, {u"City", u"\n"}});
    for (const char* format : {"2.1", "3.0", "4.0"}) {
        SCOPED_TRACE(format);
        // Without a file name the vCard is expected on standard output, from where it is handed to
        // the import.
        const RunResult exported = Run({"export", "Source", "--format", format});
        ASSERT_EQ(exported.code, 0) << exported.err;
        ASSERT_EQ(Run({"import", "-", "--as", "Copy", "--replace"}, exported.out).code, 0);
        EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Copy"),
                  CardOf({{u"Slogans", u"a\r\nb\r\nc\r\nd"}, {u"City", u"\r\n"}}));
    }
}

}  // namespace
}  // namespace cardtest
