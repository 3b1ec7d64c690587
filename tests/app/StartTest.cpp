// Start-up: which card the window opens on, and which dialog comes first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// Starts the program on devices holding no card, one card or several, and checks which window
// comes first: the new-card dialog, the card window or the picker. Scripts then end the dialog in
// different ways, and the tests check the card that opens and the values in the registry. Registry
// contents and the locale must be set before the run, since the choice is made at start-up. The
// state of the input panel is followed across the change from dialog to card window.
TEST(Start, EmptyStoreShowsThePlainNewCardDialogFirst) {
    Device device;
    RunResult run = device.Run("dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    const nlohmann::json& windows = run.dumps[0].at("windows");
    ASSERT_EQ(windows.size(), 1u) << "the card window must not exist yet: " << run.dumps[0].dump();
    EXPECT_EQ(windows[0].at("template"), IDD_NEW_CARD);
    EXPECT_EQ(windows[0].at("caption"), "New Business Card");
    EXPECT_EQ(windows[0].at("fullscreen"), false);
    EXPECT_EQ(windows[0].at("done"), false);
}

TEST(Start, NamingTheFirstCardOpensTheCardWindowOnIt) {
    Device device;
    // The second dump is taken before the Company edit, so the face it shows is still blank, while
    // the registry is read after the run and holds Acme. The first done ends the field editor, the
    // second goes to the card window.
    RunResult run = device.Run(
        "tap IDC_CARD_NAME\n"
        "type Home\n"
        "dump\n"
        "tap IDOK\n"
        "dump\n"
        // The Company line edits the current card: it must be Home.
        "tap IDC_COMPANY\n"
        "tap IDC_FIELD_VALUE\n"
        "type Acme\n"
        "done\n"
        "done\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("sip"), "up") << "tapping the name box raises the input panel";

    const nlohmann::json& window = TopWindow(run.dumps[1]);
    EXPECT_EQ(run.dumps[1].at("windows").size(), 1u);
    EXPECT_EQ(window.at("template"), IDD_CARD);
    EXPECT_EQ(window.at("fullscreen"), true);
    EXPECT_EQ(window.at("done"), true);
    EXPECT_EQ(run.dumps[1].at("sip"), "down") << "the card window lowers the input panel";
    ExpectFace(window);

    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Home"});
    std::vector<std::string> names = device.ValueNames(CardPath("Home"));
    // Compared as sets, so the order in which the values were written does not matter here.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(kBlankCardValues.begin(), kBlankCardValues.end()))
        << "the 23 blank values and no Department";
    // Company is excepted because the script has just filled it; the next line checks it.
    ExpectBlankValues(device, CardPath("Home"), {"Company"});
    EXPECT_EQ(device.Text(CardPath("Home"), "Company"), "Acme");
}

// Closing the dialog without a name falls back to the card root itself. FName and Slogans are
// seeded so that there is something to blank, and Department so that there is something to keep.
TEST(Start, ClosingTheNewCardDialogBlanksTheDefaultCardButItsDepartment) {
    Device device;
    device.SetText(kCardRoot, "Department", "Sales");
    device.SetText(kCardRoot, "FName", "Old");
    device.SetText(kCardRoot, "Slogans", "Gone");
    RunResult run = device.Run("close\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_DEPARTMENT, "Department: Sales"}});

    EXPECT_TRUE(device.SubKeys(kCardRoot).empty()) << "no card key is created";
    ExpectBlankValues(device, kCardRoot);
    EXPECT_EQ(device.Text(kCardRoot, "Department"), "Sales");
}

TEST(Start, NewCardDialogWorksOnAFreshDevice) {
    // No card root at all before the first start: the first card still lands.
    Device device;
    // The script takes no dump, so the registry alone tells whether the card was made.
    RunResult run = device.Run("tap IDC_CARD_NAME\ntype First\ntap IDOK\ndone\n");
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"First"});
    ExpectBlankValues(device, CardPath("First"));
}

TEST(Start, TheOnlyCardOpensWithoutADialog) {
    Device device;
    device.SeedCard("Work", {{"FName", "Ann"}, {"Company", "Acme"}});
    // Default-card values in the root do not count as a card.
    device.SetText(kCardRoot, "FName", "Root");
    RunResult run = device.Run("dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("windows").size(), 1u);
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_NAME, "Name:  Ann   "}, {IDC_COMPANY, "Company: Acme"}});
}

TEST(Start, SeveralCardsShowThePickerSortedWithTheFirstSelected) {
    Device device;
    // Seeded out of order, so a list in order of creation would fail: zeta, Alpha, mid must come
    // out as Alpha, mid, zeta.
    for (const char* pszName : {"zeta", "Alpha", "mid"}) {
        device.SeedCard(pszName, {{"Company", std::string("Co ") + pszName}});
    }
    RunResult run = device.Run("dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ASSERT_EQ(run.dumps[0].at("windows").size(), 1u);
    const nlohmann::json& picker = TopWindow(run.dumps[0]);
    EXPECT_EQ(picker.at("template"), IDD_SELECT_CARD);
    EXPECT_EQ(picker.at("caption"), "Select Card");
    EXPECT_EQ(picker.at("fullscreen"), false);
    EXPECT_EQ(picker.at("done"), false);
    const nlohmann::json& list = Control(picker, IDC_CARD_LIST);
    EXPECT_EQ(list.at("items"), nlohmann::json::array({"Alpha", "mid", "zeta"}));
    EXPECT_EQ(list.at("text"), "Alpha");
}

// The picker lists names as the user's locale sorts them, whatever their
// case: the locale comes from the environment the program starts in.
TEST(Start, ThePickerSortsNamesAsTheUsersLocaleDoes) {
    // Plain byte order would put Zoë before zeta and the accented names after both. Here É sorts
    // as an E, and Émile comes before émilie because their fifth letters are e and i. The C locale
    // is expected to list as en_US does, while Swedish treats Ö as a letter after Z and so moves
    // Öberg from fourth to last.
    const struct {
        const char* pszLocale;
        std::vector<std::string> listed;
    } cases[] = {
        {"en_US.UTF-8", {"Adam", "\u00c9mile", "\u00e9milie", "\u00d6berg", "zeta", "Zo\u00eb"}},
        {"C", {"Adam", "\u00c9mile", "\u00e9milie", "\u00d6berg", "zeta", "Zo\u00eb"}},
        {"sv_SE.UTF-8", {"Adam", "\u00c9mile", "\u00e9milie", "zeta", "Zo\u00eb", "\u00d6berg"}},
    };
    const char* pszSaved = std::getenv("LC_ALL");
    // Copied at once, because a later setenv may invalidate the pointer from getenv. Afterwards
    // the pointer serves only to tell whether the variable was set.
    const std::string strSaved = pszSaved != nullptr ? pszSaved : "";
    for (const auto& c : cases) {
        // A fresh device for each locale, so that no round sees cards or choices of the one
        // before.
        Device device;
        for (const char* pszName : {"\u00c9mile", "zeta", "\u00d6berg", "Adam", "\u00e9milie", "Zo\u00eb"}) {
            device.SeedCard(pszName, {});
        }
        // LC_ALL overrides LANG and the single LC_ variables, so the result does not depend on how
        // the machine running the tests is set up.
        setenv("LC_ALL", c.pszLocale, 1);
        RunResult run = device.Run("dump\n");
        ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
        const nlohmann::json& list = Control(TopWindow(run.dumps[0]), IDC_CARD_LIST);
        EXPECT_EQ(list.at("items"), nlohmann::json(c.listed)) << c.pszLocale;
        EXPECT_EQ(list.at("text"), "Adam") << c.pszLocale;
    }
    // Unset and empty are different states, so a variable that was not there is removed rather
    // than set to an empty string.
    if (pszSaved != nullptr) {
        setenv("LC_ALL", strSaved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

// One way to end the picker: the test's name, the script lines that end it, and the card that must
// then be open.
struct PickerEnding {
    const char* pszName;
    const char* pszScript;
    const char* pszShown;
};

// Lets googletest name the row in a failure message instead of printing its bytes.
void PrintTo(const PickerEnding& value, std::ostream* os) {
    *os << value.pszName;
}

class PickerAtStart : public ::testing::TestWithParam<PickerEnding> {};

TEST_P(PickerAtStart, YieldsTheSelectedCardHoweverItCloses) {
    Device device;
    for (const char* pszName : {"zeta", "Alpha", "mid"}) {
        // Each card's Company is its own name, so the Company line on the face tells which card
        // was opened.
        device.SeedCard(pszName, {{"Company", pszName}});
    }
    // The row's script ends in a line break, so dump can follow it directly as a line of its own.
    RunResult run = device.Run(std::string(GetParam().pszScript) + "dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_COMPANY, std::string("Company: ") + GetParam().pszShown}});
}

// OK and the close box are paired for the first selection and for a changed one. The changed ones
// pick zeta and mid, since Alpha would also come up if the choice were ignored.
INSTANTIATE_TEST_SUITE_P(Endings, PickerAtStart,
                         ::testing::Values(PickerEnding{"OkOnFirst", "tap IDOK\n", "Alpha"},
                                           PickerEnding{"CloseBoxOnFirst", "close\n", "Alpha"},
                                           PickerEnding{"OkOnChosen", "choose zeta\ntap IDOK\n", "zeta"},
                                           PickerEnding{"CloseBoxOnChosen", "choose mid\nclose\n", "mid"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(Start, InputPanelIsDownAfterStartEvenIfTheDialogRaisedIt) {
    Device device;
    // Tapping the name box raises the panel, and close then leaves the dialog for the card window,
    // which must lower it. The first dump proves that the panel was up, without which the second
    // would show nothing.
    RunResult run = device.Run("tap IDC_CARD_NAME\ndump\nclose\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("sip"), "up");
    EXPECT_EQ(run.dumps[1].at("sip"), "down");
}

}  // namespace
}  // namespace vnrtest
