// Names the new-card dialog refuses, and a name that is already a card's.
#include <gtest/gtest.h>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "platform/base/Utf.h"
#include "platform/window/WinConst.h"
#include "res/resource.h"
#include "tests/OddNames.h"

namespace vnrtest {
namespace {

struct RefusedName {
    const char* pszName;
    // UTF-8, and a std::string because the too long name is built at run time.
    std::string strTyped;
    const char* pszMessage;
};

// Shows a failing row by its short name instead of the struct's bytes.
void PrintTo(const RefusedName& value, std::ostream* os) {
    *os << value.pszName;
}

class RefusedCardName : public ::testing::TestWithParam<RefusedName> {};

// The script types the name only when there is one: "type" with nothing after
// its blank would type nothing anyway.
std::string TypeName(const std::string& strTyped) {
    return strTyped.empty() ? std::string() : "type " + strTyped + "\n";
}

// The first dump catches the message box while it is up, the second the dialog after the box is
// answered, so both the reason given and the state the user returns to are checked.
TEST_P(RefusedCardName, KeepsTheDialogOpenWithTheTextAndSaysWhy) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    // Department is chosen because it outlives the blanking at the end of the run; another root
    // value would be emptied even after a correct refusal.
    device.SetText(kCardRoot, "Department", "Root Dept");
    RunResult run = device.Run("toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\n" + TypeName(GetParam().strTyped) +
                               "tap IDOK\ndump\nanswer ok\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;

    const nlohmann::json& windows = run.dumps[0].at("windows");
    ASSERT_EQ(windows.size(), 3u) << "message box over the dialog over the card window";
    // Windows are listed from the top down: message box, dialog, card window.
    const nlohmann::json& box = windows[0];
    // A message box is not built from a dialog template, so it has none to report; its text is in
    // the control with id -1.
    EXPECT_EQ(box.at("template"), nullptr);
    EXPECT_EQ(box.at("caption"), "New Business Card");
    EXPECT_EQ(ControlText(box, -1), GetParam().pszMessage);
    Control(box, IDOK);
    EXPECT_EQ(windows[1].at("template"), IDD_NEW_CARD);

    const nlohmann::json& dialog = TopWindow(run.dumps[1]);
    EXPECT_EQ(dialog.at("template"), IDD_NEW_CARD);
    EXPECT_EQ(ControlText(dialog, IDC_CARD_NAME), GetParam().strTyped);
    // The typed text is kept and the focus is back in the box, so the name can be corrected at
    // once.
    EXPECT_EQ(dialog.at("focus"), IDC_CARD_NAME);

    // Nothing created, nothing emptied; the card root is still there (the
    // cancel at the end blanks it but for its Department).
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Work"});
    EXPECT_EQ(device.Text(CardPath("Work"), "Company"), "Acme");
    EXPECT_EQ(device.Text(kCardRoot, "Department"), "Root Dept");
}

// The 260 characters are one more than the limit, and the test of 259 below covers the other side.
// Names made only of blanks, ideographic ones included, get the same message as an empty name. A
// lone U+2029 gets the line break message instead, so that check must win over the one for blank
// names.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedCardName,
    ::testing::Values(
        RefusedName{"Empty", "", "Please type a name for the card."},
        RefusedName{"Backslash", "Home\\Sub", "A card name cannot contain a backslash."},
        RefusedName{"LoneBackslash", "\\", "A card name cannot contain a backslash."},
        RefusedName{"TooLong", std::string(260, 'n'), "A card name can have at most 259 characters."},
        RefusedName{"Blanks", "   ", "Please type a name for the card."},
        RefusedName{"IdeographicSpaces", "\u3000\u3000", "Please type a name for the card."},
        RefusedName{"LineSeparator", "Home\u2028Sub", "A card name cannot contain a line break."},
        RefusedName{"ParagraphSeparator", "\u2029", "A card name cannot contain a line break."}),
    [](const auto& info) { return std::string(info.param.pszName); });

// A fresh device starts with the dialog open, so no toolbar tap is needed. The first OK meets an
// empty box and is refused; the same dialog then takes "Home". That "Home" is the only key shows
// that the refusal left nothing behind.
TEST(NewCardName, RefusedAtStartThenAcceptedCreatesTheCard) {
    Device device;
    RunResult run = device.Run("tap IDOK\nanswer ok\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]));
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Home"});
    ExpectBlankValues(device, CardPath("Home"));
}

TEST(NewCardName, OfTheLongestLengthIsAccepted) {
    Device device;
    const std::string strName(259, 'n');
    RunResult run = device.Run("tap IDC_CARD_NAME\ntype " + strName + "\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // The card window on top means that the dialog closed without a message box.
    EXPECT_EQ(TopWindow(run.dumps[0]).at("template"), IDD_CARD);
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{strName});
}

// Names are matched without regard to case, so "hOME" leads to "Home", which also keeps its
// spelling in the registry.
TEST(NewCardName, OfAnExistingCardInOtherCaseOpensThatCardUntouched) {
    Device device;
    device.SeedCard("Home", {{"FName", "Ann"}, {"Department", "Labs"}});
    // The edit after the dump proves which card is current: the "*" has to arrive in Home.
    RunResult run = device.Run(
        "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype hOME\ntap IDOK\ndump\n"
        "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype *\ndone\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("windows").size(), 1u) << "no message box";
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_NAME, "Name:  Ann   "}, {IDC_DEPARTMENT, "Department: Labs"}});
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Home"});
    // Company comes last because the edit added it after the two seeded values. Blanking the card
    // would have added many more names.
    EXPECT_EQ(device.ValueNames(CardPath("Home")),
              (std::vector<std::string>{"Department", "FName", "Company"}))
        << "no blank values written over the card";
    EXPECT_EQ(device.Text(CardPath("Home"), "FName"), "Ann");
    EXPECT_EQ(device.Text(CardPath("Home"), "Company"), "*");
}

// A name that begins with what text handling takes for a byte order mark is
// a card of its own: the card of the plain name beside it is neither opened
// nor blanked.
TEST(NewCardName, BeginningWithAByteOrderMarkMakesACardOfItsOwn) {
    for (const auto& odd : vnr::test::kOddNames) {
        if (!vnr::test::HasVisibleText(odd)) {
            // Skips the two entries whose plain name is empty, which leaves four.
            continue;
        }
        SCOPED_TRACE(odd.what);
        // The table holds UTF-16, while the script and the Device calls take UTF-8.
        const std::string strName = vnr::Utf16ToUtf8(odd.name);
        const std::string strPlain = vnr::Utf16ToUtf8(odd.plain);
        Device device;
        // Seeds the card that would be hit if the first character were lost. For the name with two
        // marks, that is the one with a single mark.
        device.SeedCard(strPlain, {{"FName", "Ann"}, {"Department", "Labs"}});
        RunResult run =
            device.Run("toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype " + strName + "\ntap IDOK\ndump\n");
        ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
        EXPECT_EQ(run.dumps[0].at("windows").size(), 1u) << "no message box";
        EXPECT_EQ(TopWindow(run.dumps[0]).at("template"), IDD_CARD);
        // The plain card was made first and is listed first. With the mark dropped there would be
        // one key, not two.
        EXPECT_EQ(device.SubKeys(kCardRoot), (std::vector<std::string>{strPlain, strName}));
        ExpectBlankValues(device, CardPath(strName));
        // Still just the two seeded names: blank values written here by mistake would lengthen the
        // list.
        EXPECT_EQ(device.ValueNames(CardPath(strPlain)), (std::vector<std::string>{"Department", "FName"}));
        EXPECT_EQ(device.Text(CardPath(strPlain), "FName"), "Ann");
    }
}

}  // namespace
}  // namespace vnrtest
