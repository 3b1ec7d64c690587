/*
 * Checks the text lines that make up a card's face. One test compares the table of lines with the
 * list of card value names; the other composes each line from cards held in a scratch registry and
 * compares the whole result. The expected texts hold to one rule: separators stay even where the
 * values between them are empty.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "store/CRegistry.h"
#include "store/CardFaceLines.h"
#include "store/CardStore.h"
#include "tests/store/ScratchRegistry.h"

namespace {

class CardFaceLines : public scratch::ScratchRegistry {};

std::vector<std::string> Compose(const CString& strCardKey) {
    CRegistry reg;
    std::vector<std::string> lines;
    for (const CardFaceLine& line : g_aCardFaceLines) {
        lines.push_back(ComposeCardFaceLine(line, reg, strCardKey).ToUtf8());
    }
    return lines;
}

TEST_F(CardFaceLines, EveryCardValueIsOnExactlyOneLine) {
    std::map<std::u16string, int> seen;
    for (const CardFaceLine& line : g_aCardFaceLines) {
        for (LPCWSTR name : line.aszValueNames) {
            if (name != nullptr) {
                // The map is keyed by the name's text, not its pointer, so a name listed on two
                // lines counts as 2. Null slots name no value.
                ++seen[name];
            }
        }
    }
    // Asserted before the lookups below, because seen[name] adds a missing name with count 0 and
    // would make the map grow.
    ASSERT_EQ(seen.size(), 24U);
    for (LPCWSTR name : g_aszCardValueNames) {
        EXPECT_EQ(seen[name], 1) << vnr::Utf16ToUtf8(name);
    }
}

struct FaceCase {
    const char* behaviour;
    std::map<std::u16string, std::u16string> values;
    std::vector<std::string> lines;
};

TEST_F(CardFaceLines, LinesKeepEverySeparatorWhateverIsEmpty) {
    const std::vector<std::string> blank = {"Name:     ",
                                            "Position: ",
                                            "Company: ",
                                            "Department: ",
                                            "Telephone:  x: ",
                                            "Mobile: ",
                                            "Email: ",
                                            "Fax:  x: ",
                                            "Pager: ",
                                            "Web Site: ",
                                            "Street Addr: \n\n\n\n\n",
                                            "Certifications: ",
                                            "Slogans: "};
    std::vector<std::string> named = blank;
    // Filling in values moves no separator: the blank line has five spaces after the colon, and
    // this one still has 2 + 2 + 1 around Ann and Lee. The address likewise keeps its five line
    // breaks, 2 before the city and 3 after it.
    named[0] = "Name:  Ann  Lee ";
    named[4] = "Telephone: 555 x: ";
    named[10] = "Street Addr: 1 Main\n\nK\u00F6ln\n\n\nDE";
    const FaceCase cases[] = {
        {"a card without values", {}, blank},
        {"a card with some values",
         {{u"FName", u"Ann"},
          {u"LName", u"Lee"},
          {u"Telephone", u"555"},
          {u"StreetAddr1", u"1 Main"},
          {u"City", u"K\u00F6ln"},
          {u"Country", u"DE"}},
         named},
    };
    EnsureCardRoot();
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        CString strKey;
        // Both cases share one registry, so the second would get CARDNAME_EXISTS if the first
        // one's card were still there.
        DeleteCard(CString(CARD_ROOT) + u"\\Face");
        ASSERT_EQ(CreateCard(u"Face", strKey), CARDNAME_OK);
        CRegistry reg;
        for (const auto& [name, value] : c.values) {
            reg.SetString(HKEY_CURRENT_USER, strKey, name.c_str(), value.c_str());
        }
        EXPECT_EQ(Compose(strKey), c.lines);
    }
}

}  // namespace
