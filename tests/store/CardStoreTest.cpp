/*
 * Checks how cards are created, named, blanked and deleted, by reading the registry back after
 * each call into the store. A named card is a key below Software\VNR, while the default card
 * consists of the values of Software\VNR itself, so many cases make sure the two are not confused.
 * The fixtures make the root with EnsureCardRoot first and then add cards with CreateCard. Where a
 * call must change nothing, a snapshot of the registry from before is compared with one from
 * after. Card names run through three parameterised suites: refused, already existing and
 * accepted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"
#include "tests/store/ScratchRegistry.h"

namespace {

using scratch::KeyExists;
using scratch::ReadRaw;
using scratch::StoredForm;

// Repeats a piece, not a unit: 130 times a surrogate pair gives 260 UTF-16 units.
std::u16string Repeat(std::u16string_view piece, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        text += piece;
    }
    return text;
}

// Test names may hold only letters, digits and underscores, so "260 characters" becomes
// 260_characters. Descriptions within one suite must still differ after this, since duplicate
// names are refused.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != 0; p++) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// Reads the raw values so that a missing value is told from an empty one. Values outside the blank
// list, such as Department, are not looked at; callers check those themselves. A failed ASSERT
// leaves this helper, not the test that called it.
void ExpectBlankCard(std::u16string_view key) {
    for (LPCWSTR name : g_aszBlankCardValues) {
        const auto raw = ReadRaw(key, name);
        ASSERT_TRUE(raw) << vnr::Utf16ToUtf8(name);
        EXPECT_EQ(raw->type, REG_SZ);
        EXPECT_EQ(raw->data, StoredForm(u"")) << vnr::Utf16ToUtf8(name);
    }
}

TEST(CardLayout, BlankCardValuesAreTheCardValuesWithoutDepartmentInTheirOrder) {
    std::vector<std::u16string> expected;
    for (LPCWSTR name : g_aszCardValueNames) {
        if (std::u16string_view(name) != u"Department") {
            expected.emplace_back(name);
        }
    }
    // Must stop the test on a mismatch, as the loop below indexes the array by the size of the
    // other list.
    ASSERT_EQ(expected.size(), std::size(g_aszBlankCardValues));
    for (std::size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(expected[i], g_aszBlankCardValues[i]) << i;
    }
    // The registry ignores case in value names, so two names that differ in case alone would share
    // one value. After folding and sorting, such a pair would stand side by side, where
    // adjacent_find sees it.
    std::vector<std::u16string> folded;
    for (LPCWSTR name : g_aszCardValueNames) {
        folded.push_back(vnr::FoldCase(name));
    }
    std::sort(folded.begin(), folded.end());
    EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end()) << "value names must differ";
}

struct DefaultKeyCase {
    const char16_t* key;
    BOOL isDefault;
};

// Case is ignored and one trailing backslash is allowed, but not two. A card called VNR below the
// root and a key that merely begins like the root, such as Software\VNRX, are not the default
// card.
TEST(CardLayout, OnlyTheCardRootNamesTheDefaultCard) {
    const DefaultKeyCase cases[] = {
        {u"Software\\VNR", TRUE},   {u"Software\\VNR\\", TRUE},     {u"SOFTWARE\\vnr", TRUE},
        {u"software\\vnr\\", TRUE}, {u"Software\\VNR\\VNR", FALSE}, {u"Software\\VNR\\Home", FALSE},
        {u"Software\\VNRX", FALSE}, {u"Software\\VNR\\\\", FALSE},  {u"", FALSE},
    };
    for (const DefaultKeyCase& c : cases) {
        EXPECT_EQ(IsDefaultCardKey(c.key), c.isDefault) << vnr::Utf16ToUtf8(c.key);
    }
}

class CardStoreTest : public scratch::ScratchRegistry {};

TEST_F(CardStoreTest, EnsureCardRootMakesTheWholePathOnAFreshDevice) {
    ASSERT_FALSE(KeyExists(u"Software"));
    EnsureCardRoot();
    EXPECT_TRUE(KeyExists(u"Software\\VNR"));
}

// Calling it again at a later start must be harmless, both for a named card and for the values on
// the root.
TEST_F(CardStoreTest, EnsureCardRootKeepsCardsAndTheDefaultCard) {
    EnsureCardRoot();
    CString strKey;
    ASSERT_EQ(CreateCard(u"Home", strKey), CARDNAME_OK);
    CRegistry reg;
    reg.SetString(HKEY_CURRENT_USER, strKey, u"FName", u"Ann");
    reg.SetString(HKEY_CURRENT_USER, CARD_ROOT, u"Department", u"Sales");
    const std::string before = scratch::Snapshot();

    EnsureCardRoot();
    EXPECT_EQ(scratch::Snapshot(), before);
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, strKey, u"FName"), u"Ann");
}

TEST_F(CardStoreTest, TheFirstCardOnAFreshDeviceIsStored) {
    EnsureCardRoot();
    CString strKey;
    ASSERT_EQ(CreateCard(u"Home", strKey), CARDNAME_OK);
    EXPECT_EQ(strKey, u"Software\\VNR\\Home");
    ExpectBlankCard(u"Software\\VNR\\Home");
    // Department is the one card value a new card does not get, so it is missing here rather than
    // empty.
    EXPECT_FALSE(ReadRaw(u"Software\\VNR\\Home", u"Department"));
    CRegistry reg;
    // 23 is the number of blank values; the count shows that nothing beyond them was written.
    EXPECT_EQ(reg.CountValues(HKEY_CURRENT_USER, strKey), 23u);
    EXPECT_EQ(reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT), 1u);
    // The default card is not touched by creating a named one.
    EXPECT_EQ(reg.CountValues(HKEY_CURRENT_USER, CARD_ROOT), 0u);
}

TEST_F(CardStoreTest, ACardIsStoredEvenWhenTheRootWentAwaySinceStartUp) {
    EnsureCardRoot();
    // Takes VNR away together with Software, so CreateCard has to build the whole path again and
    // cannot rely on the root made at start-up.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), ERROR_SUCCESS);
    ASSERT_FALSE(KeyExists(u"Software"));
    CString strKey;
    ASSERT_EQ(CreateCard(u"Home", strKey), CARDNAME_OK);
    ExpectBlankCard(u"Software\\VNR\\Home");
}

// The key of this card ends in the same name as the root, so code that looked at the last part
// alone would take it for the default card.
TEST_F(CardStoreTest, ACardNamedAfterTheRootIsAnOrdinaryCard) {
    EnsureCardRoot();
    CString strKey;
    ASSERT_EQ(CreateCard(u"VNR", strKey), CARDNAME_OK);
    EXPECT_EQ(strKey, u"Software\\VNR\\VNR");
    EXPECT_FALSE(IsDefaultCardKey(strKey));
    ExpectBlankCard(u"Software\\VNR\\VNR");
}

// One name and the result expected for it. PrintTo makes a failure show the description in place
// of the raw bytes of the struct.
struct NameCase {
    const char* what;
    std::u16string name;
    CardNameResult result;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }
};

class RefusedCardName : public CardStoreTest, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override {
        // The base set-up has to come first, as the cards are written to the registry it prepares.
        CardStoreTest::SetUp();
        EnsureCardRoot();
        CString strKey;
        ASSERT_EQ(CreateCard(u"Home", strKey), CARDNAME_OK);
        // A name beyond ASCII, so that the case tests below cover more than the letters A to Z.
        ASSERT_EQ(CreateCard(u"\u00c4rger", strKey), CARDNAME_OK);
        CRegistry reg;
        reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"FName", u"Ann");
        reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"Department", u"Sales");
        reg.SetString(HKEY_CURRENT_USER, CARD_ROOT, u"FName", u"Default");
    }
};

TEST_P(RefusedCardName, TouchesNothingAndSaysWhy) {
    const NameCase& c = GetParam();
    const std::string before = scratch::Snapshot();
    // Guards the comparison at the end: two snapshots that missed the cards would be equal
    // whatever the call did.
    ASSERT_NE(before.find("[Software\\VNR\\Home]"), std::string::npos) << "the snapshot must see the cards";

    // The preset text shows that a refused name leaves the output string alone, both here and in
    // CheckCardName below.
    CString strKey(u"untouched");
    EXPECT_EQ(CreateCard(CString(c.name), strKey), c.result);
    EXPECT_EQ(strKey, u"untouched");
    CString strExisting(u"untouched");
    EXPECT_EQ(CheckCardName(CString(c.name), strExisting), c.result);
    EXPECT_EQ(strExisting, u"untouched");
    EXPECT_EQ(scratch::Snapshot(), before);
}

// The longest allowed name is 259 UTF-16 units, so 130 surrogate pairs, 260 units, are too many.
// The mixed cases fix the order of the reasons: a backslash is reported before excess length, and
// a line break before a name of nothing but blanks.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedCardName,
    ::testing::Values(NameCase{"empty", u"", CARDNAME_EMPTY},
                      NameCase{"lone backslash", u"\\", CARDNAME_BACKSLASH},
                      NameCase{"backslash inside", u"Home\\Sub", CARDNAME_BACKSLASH},
                      NameCase{"trailing backslash", u"Home\\", CARDNAME_BACKSLASH},
                      NameCase{"leading backslash", u"\\Home", CARDNAME_BACKSLASH},
                      NameCase{"260 characters", Repeat(u"x", 260), CARDNAME_TOO_LONG},
                      NameCase{"130 pairs are 260 units", Repeat(u"\xD83D\xDE00", 130), CARDNAME_TOO_LONG},
                      NameCase{"long with backslash", Repeat(u"x", 300) + u"\\", CARDNAME_BACKSLASH},
                      NameCase{"three blanks", u"   ", CARDNAME_EMPTY},
                      NameCase{"tabs and no-break spaces", u"\t\u00A0\u2007\u3000", CARDNAME_EMPTY},
                      NameCase{"line feed", u"Home\nSub", CARDNAME_LINE_BREAK},
                      NameCase{"carriage return", u"Home\r", CARDNAME_LINE_BREAK},
                      NameCase{"vertical tab", u"\vHome", CARDNAME_LINE_BREAK},
                      NameCase{"form feed", u"Ho\fme", CARDNAME_LINE_BREAK},
                      NameCase{"next line", u"Home\u0085", CARDNAME_LINE_BREAK},
                      NameCase{"line separator", u"Home\u2028Sub", CARDNAME_LINE_BREAK},
                      NameCase{"paragraph separator", u"\u2029", CARDNAME_LINE_BREAK},
                      NameCase{"blanks around a break", u" \u2028 ", CARDNAME_LINE_BREAK}),
    CaseName<NameCase>);

// Inherits the set-up with its stored cards, but is a suite of its own so that the refused names
// are not run through the test below.
class ExistingCardName : public RefusedCardName {};

// Unlike the other refusals, this one does fill in the key, so that the caller can go to the card
// that is already there. Both functions must give the same key.
TEST_P(ExistingCardName, IsReportedWithTheStoredKeyAndKeepsTheCard) {
    const NameCase& c = GetParam();
    const std::string before = scratch::Snapshot();
    CString strExisting;
    EXPECT_EQ(CheckCardName(CString(c.name), strExisting), CARDNAME_EXISTS);
    CString strKey(u"untouched");
    EXPECT_EQ(CreateCard(CString(c.name), strKey), CARDNAME_EXISTS);
    EXPECT_EQ(strKey, strExisting);
    EXPECT_EQ(scratch::Snapshot(), before);
    CRegistry reg;
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"FName"), u"Ann");
}

INSTANTIATE_TEST_SUITE_P(Names, ExistingCardName,
                         ::testing::Values(NameCase{"same case", u"Home", CARDNAME_EXISTS},
                                           NameCase{"upper case", u"HOME", CARDNAME_EXISTS},
                                           NameCase{"lower case", u"home", CARDNAME_EXISTS},
                                           NameCase{"non-ASCII case", u"\u00e4RGER", CARDNAME_EXISTS}),
                         CaseName<NameCase>);

// A plain test on a parameterised fixture: it uses the set-up but has no parameter, so GetParam
// must not be called in it.
TEST_F(RefusedCardName, AnExistingNameGivesTheKeyInItsStoredCase) {
    CString strKey;
    EXPECT_EQ(CreateCard(u"hOmE", strKey), CARDNAME_EXISTS);
    EXPECT_EQ(strKey, u"Software\\VNR\\Home");
    // The lower-case letter finds the card stored with the capital one, and the key comes back
    // with the capital.
    EXPECT_EQ(CreateCard(u"\u00e4rger", strKey), CARDNAME_EXISTS);
    EXPECT_EQ(strKey, u"Software\\VNR\\\u00c4rger");
}

struct AcceptedCase {
    const char* what;
    std::u16string name;
    friend void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.what; }
};

class AcceptedCardName : public CardStoreTest, public ::testing::WithParamInterface<AcceptedCase> {};

// The check alone must not create anything, since CreateCard with the same name succeeds right
// after it.
TEST_P(AcceptedCardName, BecomesABlankCard) {
    EnsureCardRoot();
    const std::u16string& name = GetParam().name;
    CString strExisting(u"untouched");
    EXPECT_EQ(CheckCardName(CString(name), strExisting), CARDNAME_OK);
    EXPECT_EQ(strExisting, u"untouched");
    CString strKey;
    ASSERT_EQ(CreateCard(CString(name), strKey), CARDNAME_OK);
    EXPECT_EQ(strKey, CString(u"Software\\VNR\\" + name));
    ExpectBlankCard(u"Software\\VNR\\" + name);
    CRegistry reg;
    // The new card is the sole key below the root, so index 0 is this one. Its name must come back
    // exactly as given, with outer blanks, dots and case kept.
    EXPECT_EQ(reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, 0), CString(name));
}

// Covers the upper limit from below: 259 single units, and 129 pairs plus one unit, 2 * 129 + 1 =
// 259.
INSTANTIATE_TEST_SUITE_P(
    Names, AcceptedCardName,
    ::testing::Values(AcceptedCase{"one letter", u"a"}, AcceptedCase{"259 characters", Repeat(u"x", 259)},
                      AcceptedCase{"259 units with pairs", Repeat(u"\xD83D\xDE00", 129) + u"x"},
                      AcceptedCase{"spaces and dots", u" Work card. "},
                      AcceptedCase{"named like the root", u"vnr"}),
    CaseName<AcceptedCase>);

// The default card and a card called VNR, side by side.
class DeletingTheDefaultCard : public CardStoreTest, public ::testing::WithParamInterface<const char16_t*> {
protected:
    void SetUp() override {
        CardStoreTest::SetUp();
        EnsureCardRoot();
        CString strKey;
        // A delete that took the last part of Software\VNR for a card name would hit this card,
        // which is why it stands beside the default one.
        ASSERT_EQ(CreateCard(u"VNR", strKey), CARDNAME_OK);
        ASSERT_EQ(CreateCard(u"Home", strKey), CARDNAME_OK);
        CRegistry reg;
        reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR\\VNR", u"FName", u"Vee");
        reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"FName", u"Ann");
        reg.SetString(HKEY_CURRENT_USER, CARD_ROOT, u"FName", u"Default");
        reg.SetString(HKEY_CURRENT_USER, CARD_ROOT, u"Department", u"Sales");
        // Not one of the card values; it shows that blanking the default card leaves foreign
        // values in place.
        reg.SetDword(HKEY_CURRENT_USER, CARD_ROOT, u"Other", 42);
    }
};

// The default card cannot be removed like others, because its key also holds all the named cards.
// Deleting it therefore empties its values and keeps Department, Other and each key below.
TEST_P(DeletingTheDefaultCard, RemovesNoKeyAndBlanksTheDefaultCard) {
    DeleteCard(GetParam());
    CRegistry reg;
    // The names are expected in the order the cards were created, not sorted.
    EXPECT_EQ(scratch::SubKeyNames(u"Software\\VNR"), (std::vector<std::u16string>{u"VNR", u"Home"}));
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR\\VNR", u"FName"), u"Vee");
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"FName"), u"Ann");
    ExpectBlankCard(u"Software\\VNR");
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, CARD_ROOT, u"Department"), u"Sales");
    EXPECT_EQ(reg.GetDword(HKEY_CURRENT_USER, CARD_ROOT, u"Other"), 42u);
}

// The root with and without its trailing backslash, and in other cases; all of them must be
// recognised as the default card.
INSTANTIATE_TEST_SUITE_P(Keys, DeletingTheDefaultCard,
                         ::testing::Values(u"Software\\VNR", u"Software\\VNR\\", u"software\\vnr",
                                           u"SOFTWARE\\VNR\\"));

TEST_F(DeletingTheDefaultCard, DeletingANamedCardRemovesOnlyThatCard) {
    // Written in lower case on purpose: the card stored as Home must still be found.
    DeleteCard(u"Software\\VNR\\home");
    EXPECT_EQ(scratch::SubKeyNames(u"Software\\VNR"), std::vector<std::u16string>{u"VNR"});
    CRegistry reg;
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, CARD_ROOT, u"FName"), u"Default");

    // Deletes the card that shares the root's name; the root and the default card's values must
    // outlast it, even with no named card left.
    DeleteCard(u"Software\\VNR\\VNR");
    EXPECT_TRUE(scratch::SubKeyNames(u"Software\\VNR").empty());
    EXPECT_TRUE(KeyExists(u"Software\\VNR"));
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, CARD_ROOT, u"FName"), u"Default");
}

// The single trailing backslash is accepted for the root alone. After a card's name, or doubled
// after the root, it leaves an empty last part, and neither Home nor the default card may be
// touched for it.
TEST_F(DeletingTheDefaultCard, AKeyWithNoNameAfterItsLastBackslashRemovesNothing) {
    const std::string before = scratch::Snapshot();
    DeleteCard(u"Software\\VNR\\Home\\");
    DeleteCard(u"Software\\VNR\\\\");
    EXPECT_EQ(scratch::Snapshot(), before);
}

TEST_F(DeletingTheDefaultCard, ResettingTheDefaultCardKeepsDepartment) {
    WriteBlankCardValues(u"Software\\VNR\\");
    ExpectBlankCard(u"Software\\VNR");
    CRegistry reg;
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, CARD_ROOT, u"Department"), u"Sales");
    // The root held three values before: FName, Department and Other. FName is among the 23 and is
    // overwritten in place, so the total is 23 + 2 = 25 and not 26.
    EXPECT_EQ(reg.CountValues(HKEY_CURRENT_USER, CARD_ROOT), 25u);  // 23 blank, Department, Other
    EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR\\Home", u"FName"), u"Ann");
}

// Here the root has no values yet, so the reset has to create them all.
TEST_F(CardStoreTest, ResettingTheDefaultCardOnAFreshDeviceWithTheRootMadeWritesTheBlankValues) {
    EnsureCardRoot();
    WriteBlankCardValues(u"Software\\VNR\\");
    ExpectBlankCard(u"Software\\VNR");
    // Blanking does not add Department where it was missing, just as it does not clear it where it
    // was set.
    EXPECT_FALSE(ReadRaw(u"Software\\VNR", u"Department"));
}

}  // namespace
