// The beam's vCard 2.1 and the punctuation its values can hold: what it
// writes, what a reader that keeps to 2.1 finds (vnr-card's reader), and what
// vobject, which reads 2.1 by 3.0 rules, finds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/pim/VCard.h"
#include "tests/pim/TestFolder.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::pim {
namespace {

using P = ContactProperty;

// Says where in a property the tested value sits: the whole value for Text, the first component
// for Organisation, the third for Street.
enum class Shape { Text, Organisation, Street };

struct PunctuationCase {
    const char* what;
    P property;
    std::u16string value;
    std::string line;     // the property as the beam writes it
    std::string read21;   // what a 2.1 reader finds
    std::string vobject;  // what vobject finds, as JSON (a list when it split the value)
};

Shape ShapeOf(P property) {
    return property == P::CompanyName             ? Shape::Organisation
           : property == P::BusinessAddressStreet ? Shape::Street
                                                  : Shape::Text;
}

// Follows the property name directly and ends with the colon, so "NOTE" + kQp is everything in
// front of the value.
const std::string kQp = ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";

// A value passes through two layers of escapes here: "a\\\\b" in a C++ literal is a\\b in the
// card, and the raw strings hold JSON, where "a\\b" again means a\b. The beam doubles a backslash
// in ORG and ADR but not in NOTE, so vobject turns a literal \n in a note into a line break and
// leaves the one in a company name alone. A comma is written bare; vobject splits there, and for
// NOTE and TEL only the first piece is found. A lone CR leaves as =0D=0A and returns as CR LF.
std::vector<PunctuationCase> Cases() {
    return {
        {"a comma", P::Body, u"a,b", "NOTE:a,b", "a,b", R"("a")"},
        {"a comma", P::MobileTelephoneNumber, u"555-0100, 555-0101", "TEL;CELL:555-0100, 555-0101",
         "555-0100, 555-0101", R"("555-0100")"},
        {"a comma", P::CompanyName, u"a,b", "ORG:a,b", "a,b", R"(["a","b"])"},
        {"a comma", P::BusinessAddressStreet, u"a,b", "ADR;WORK:;;a,b;;;;", "a,b", R"(["a","b"])"},
        {"a backslash", P::Body, u"a\\b", "NOTE:a\\b", "a\\b", R"("a\\b")"},
        {"a backslash", P::CompanyName, u"a\\b", "ORG:a\\\\b", "a\\b", R"("a\\b")"},
        {"a backslash", P::BusinessAddressStreet, u"a\\b", "ADR;WORK:;;a\\\\b;;;;", "a\\b", R"("a\\b")"},
        {"a literal \\n", P::Body, u"a\\nb", "NOTE:a\\nb", "a\\nb", R"("a\nb")"},
        {"a literal \\n", P::CompanyName, u"a\\nb", "ORG:a\\\\nb", "a\\nb", R"("a\\nb")"},
        {"a literal \\n", P::BusinessAddressStreet, u"a\\nb", "ADR;WORK:;;a\\\\nb;;;;", "a\\nb",
         R"("a\\nb")"},
        {"a semicolon", P::Body, u"a;b", "NOTE:a;b", "a;b", R"("a;b")"},
        {"a semicolon", P::CompanyName, u"a;b", "ORG:a\\;b", "a;b", R"("a;b")"},
        {"a semicolon", P::BusinessAddressStreet, u"a;b", "ADR;WORK:;;a\\;b;;;;", "a;b", R"("a;b")"},
        {"a colon", P::Body, u"a:b", "NOTE:a:b", "a:b", R"("a:b")"},
        {"a colon", P::CompanyName, u"a:b", "ORG:a:b", "a:b", R"("a:b")"},
        {"a colon", P::BusinessAddressStreet, u"a:b", "ADR;WORK:;;a:b;;;;", "a:b", R"("a:b")"},
        {"an equals sign", P::Body, u"a=b", "NOTE:a=b", "a=b", R"("a=b")"},
        {"an equals sign", P::CompanyName, u"a=b", "ORG:a=b", "a=b", R"("a=b")"},
        {"an equals sign", P::BusinessAddressStreet, u"a=b", "ADR;WORK:;;a=b;;;;", "a=b", R"("a=b")"},
        {"a lone CR", P::Body, u"a\rb", "NOTE" + kQp + "a=0D=0Ab", "a\r\nb", R"("a\r\nb")"},
        {"a lone CR", P::CompanyName, u"a\rb", "ORG" + kQp + "a=0D=0Ab", "a\r\nb", R"("a\r\nb")"},
        {"a lone CR", P::BusinessAddressStreet, u"a\rb", "ADR;WORK" + kQp + ";;a=0D=0Ab;;;;", "a\r\nb",
         R"("a\r\nb")"},
    };
}

// The value a 2.1 reader finds in the case's property.
std::string Read21(const std::string& card, Shape shape) {
    const cardtool::VCardReadResult read = cardtool::ReadVCards(card);
    // Exactly one card must come back, so a value that ended its card early shows up here. The
    // text returned matches no expected value and puts the reader's error in the test output.
    if (!read.Ok() || read.cards.size() != 1) {
        return "unreadable: " + read.error;
    }
    for (const cardtool::VCardProperty& property : read.cards[0].properties) {
        const std::vector<std::string> components = cardtool::Components(property, read.cards[0].version);
        // A case fills either NOTE or TEL, never both, so the first match is the tested property.
        if (shape == Shape::Text && (property.name == "NOTE" || property.name == "TEL")) {
            return cardtool::TextValue(property, read.cards[0].version);
        }
        if (shape == Shape::Organisation && property.name == "ORG") {
            return components.empty() ? std::string() : components[0];
        }
        if (shape == Shape::Street && property.name == "ADR") {
            // The street is the third part of ADR, after box and extended address, so fewer than
            // three parts means there is none.
            return components.size() < 3 ? std::string() : components[2];
        }
    }
    return "absent";
}

// What vobject read from each card of the file, in the case's property.
std::vector<nlohmann::json> ReadByVobject(const std::filesystem::path& file,
                                          const std::vector<PunctuationCase>& cases) {
    const std::string command =
        "/usr/bin/python3 '" + std::string(VNR_VCARD_READER) + "' '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // If popen fails, the loop is skipped and the output stays empty; the check below then reports
    // it.
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    // The null test comes first because pclose must not get a null pipe. This is an EXPECT since
    // gtest's fatal ASSERT needs a function returning void, so the code below has to cope with bad
    // output.
    EXPECT_TRUE(pipe != nullptr && ::pclose(pipe) == 0) << command << "\n" << output;
    // With exceptions turned off, bad JSON gives a discarded value that is no array, and each case
    // then gets "no card".
    const nlohmann::json cards = nlohmann::json::parse(output, nullptr, false);
    std::vector<nlohmann::json> found;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cards and cases are matched by position. Each case adds exactly one result, even when
        // cards run out, because the caller indexes the returned list by case number.
        if (!cards.is_array() || i >= cards.size()) {
            found.emplace_back("no card");
            continue;
        }
        const nlohmann::json& card = cards[i];
        const Shape shape = ShapeOf(cases[i].property);
        const char* name = shape == Shape::Organisation   ? "ORG"
                           : shape == Shape::Street       ? "ADR"
                           : cases[i].property == P::Body ? "NOTE"
                                                          : "TEL";
        if (!card.contains(name)) {
            found.emplace_back("absent");
            continue;
        }
        // Takes the first property of that name. For ORG and ADR its value is a list of
        // components, so index 0 is the company and index 2 the street; either may itself be a
        // list when vobject split it at a comma.
        const nlohmann::json& value = card[name][0]["value"];
        found.push_back(shape == Shape::Organisation ? value[0] : shape == Shape::Street ? value[2] : value);
    }
    return found;
}

// Each case becomes one card. The cards are kept apart for the 2.1 reader and also joined into one
// file, so that Python starts once for the whole table instead of once per case.
TEST(VCardPunctuation, WhatEachReaderFindsIsPinned) {
    const std::vector<PunctuationCase> cases = Cases();
    vnr::test::TestFolder folder;
    const std::filesystem::path file = folder.Path() / "cards.vcf";
    std::string all;
    std::vector<std::string> cards;
    for (const PunctuationCase& c : cases) {
        ContactRecord contact;
        contact[P::LastName] = u"Lee";
        contact[c.property] = c.value;
        cards.push_back(ComposeVCard(contact));
        all += cards.back();
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python reads it.
    std::ofstream(file, std::ios::binary) << all;
    const std::vector<nlohmann::json> byVobject = ReadByVobject(file, cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PunctuationCase& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " in " + c.line);
        // The line breaks on both sides make this a match of the whole line: "NOTE:a" alone would
        // not be found in a card that holds "NOTE:a,b".
        EXPECT_NE(cards[i].find("\r\n" + c.line + "\r\n"), std::string::npos) << cards[i];
        EXPECT_EQ(Read21(cards[i], ShapeOf(c.property)), c.read21);
        // Parsing and dumping the expected text removes differences in spacing, so the two sides
        // compare as equal strings and a failure prints both as JSON.
        EXPECT_EQ(byVobject[i].dump(), nlohmann::json::parse(c.vobject).dump());
    }
}

}  // namespace
}  // namespace vnr::pim
