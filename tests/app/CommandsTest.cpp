// The toolbar's commands and the current card they leave behind.
#include <gtest/gtest.h>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "platform/window/WinConst.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// Script lines that show which card is current: its Company line is edited,
// and the registry says where the text went.
constexpr const char* kMarkCurrentCard = "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype *\ndone\n";

// The marker script runs last, so the star lands in the card that is current once the dialog has
// closed. The second dump is taken before it and therefore still shows a blank face.
TEST(NewCommand, OkMakesTheNewCardCurrent) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    RunResult run =
        device.Run(std::string("toolbar ID_CARD_NEW\ndump\ntap IDC_CARD_NAME\ntype Trip\ntap IDOK\ndump\n") +
                   kMarkCurrentCard);
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& dialog = TopWindow(run.dumps[0]);
    EXPECT_EQ(dialog.at("template"), IDD_NEW_CARD);
    EXPECT_EQ(dialog.at("fullscreen"), false);
    ExpectFace(TopWindow(run.dumps[1]));
    EXPECT_EQ(run.dumps[1].at("sip"), "up") << "the panel the name box raised stays up";

    // The keys are expected in the order they were made, not sorted.
    EXPECT_EQ(device.SubKeys(kCardRoot), (std::vector<std::string>{"Work", "Trip"}));
    // Company is excepted because the marker has written into it; the other 22 values must be as
    // the creation left them.
    ExpectBlankValues(device, CardPath("Trip"), {"Company"});
    EXPECT_EQ(device.Text(CardPath("Trip"), "Company"), "*");
    // Had the old card stayed current, this would read Acme followed by the star.
    EXPECT_EQ(device.Text(CardPath("Work"), "Company"), "Acme");
}

// Closing the dialog without a name does not go back to Work. The card root becomes the current
// card, and its earlier values are blanked on the way, Department apart.
TEST(NewCommand, CancelledMakesTheResetDefaultCardCurrent) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    device.SetText(kCardRoot, "FName", "Root");
    device.SetText(kCardRoot, "Department", "Kept");
    RunResult run = device.Run(std::string("toolbar ID_CARD_NEW\nclose\ndump\n") + kMarkCurrentCard);
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // The Name line is expected blank, which shows that the stored first name Root was wiped
    // before the face was read.
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_DEPARTMENT, "Department: Kept"}});
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Work"});
    ExpectBlankValues(device, kCardRoot, {"Company"});
    EXPECT_EQ(device.Text(kCardRoot, "Company"), "*");
    EXPECT_EQ(device.Text(kCardRoot, "Department"), "Kept");
    EXPECT_EQ(device.Text(CardPath("Work"), "Company"), "Acme");
}

// Two cards: the picker comes at start; Alpha is taken there.
void SeedAlphaAndBeta(const Device& device) {
    // Beta is stored first, so the order of the keys differs from the order of the picker's list.
    // A test that expects Alpha on top thus depends on the sorting.
    device.SeedCard("Beta", {{"Company", "B Co"}});
    device.SeedCard("Alpha", {{"Company", "A Co"}});
}

// One way of leaving the picker after Beta has been chosen in it, and the company the card window
// then shows.
struct OpenCase {
    const char* pszName;
    // A whole script line with its line feed, since the next command is appended directly behind
    // it.
    const char* pszEnding;
    const char* pszShown;
};

void PrintTo(const OpenCase& value, std::ostream* os) {
    *os << value.pszName;
}

// The instantiated tests carry the prefix Endings, which keeps them apart from the plain
// OpenCommand tests further down.
class OpenCommand : public ::testing::TestWithParam<OpenCase> {};

// The first OK answers the picker that comes at start and takes Alpha. The toolbar then opens a
// second picker, and Beta is chosen there before it is ended in one of the two ways.
TEST_P(OpenCommand, TakesThePickedCardOnlyOnOk) {
    Device device;
    SeedAlphaAndBeta(device);
    RunResult run = device.Run(std::string("tap IDOK\ntoolbar ID_CARD_OPEN\ndump\nchoose Beta\n") +
                               GetParam().pszEnding + "dump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& picker = TopWindow(run.dumps[0]);
    EXPECT_EQ(picker.at("template"), IDD_SELECT_CARD);
    EXPECT_EQ(picker.at("fullscreen"), false);
    // This dump precedes the choice, so the list still shows Alpha, the card taken at start.
    EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("text"), "Alpha");
    ExpectFace(TopWindow(run.dumps[1]), {{IDC_COMPANY, std::string("Company: ") + GetParam().pszShown}});
}

// With OK the choice replaces the current card; with the close box it is dropped and Alpha stays.
INSTANTIATE_TEST_SUITE_P(Endings, OpenCommand,
                         ::testing::Values(OpenCase{"Ok", "tap IDOK\n", "B Co"},
                                           OpenCase{"CloseBox", "close\n", "A Co"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(OpenCommand, ListsTheCardsAsTheyAreNow) {
    // The list is read when the picker opens: a card made since is in it.
    Device device;
    SeedAlphaAndBeta(device);
    RunResult run = device.Run(
        "tap IDOK\ntoolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype alpha2\ntap IDOK\n"
        "toolbar ID_CARD_OPEN\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // The list is sorted without regard to case. By character code the small a (97) would come
    // after the capital B (66), and alpha2 would stand last.
    EXPECT_EQ(Control(TopWindow(run.dumps[0]), IDC_CARD_LIST).at("items"),
              nlohmann::json::array({"Alpha", "alpha2", "Beta"}));
}

// Each of the extra keys has a control character in its name: line feed, carriage return, tab,
// escape or delete. IsCardName turns such names down, so only the two seeded cards may be listed.
TEST(OpenCommand, ListsOnlyNamesTheNewCardDialogCouldHaveMade) {
    // Keys another program left below the card root, beside two cards.
    Device device;
    SeedAlphaAndBeta(device);
    // A hex escape takes in every hex digit that follows it, so a letter from a to f directly
    // behind one would change the name; here a bracket and a closing quote end them.
    for (const char* pszOther : {"two\nlines", "cr\rname", "tab\there", "\x1b[31mred", "del\x7f"}) {
        device.CreateKey(CardPath(pszOther));
    }
    RunResult run = device.Run("tap IDOK\ntoolbar ID_CARD_OPEN\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_EQ(Control(TopWindow(run.dumps[0]), IDC_CARD_LIST).at("items"),
              nlohmann::json::array({"Alpha", "Beta"}));
}

// The first close ends the dialog that comes up at start when there are no cards. OK in a picker
// with nothing to pick must then lead to the card root, where the marker's star is looked for.
TEST(OpenCommand, WithNoCardsLeadsToTheDefaultCard) {
    Device device;
    device.SetText(kCardRoot, "Department", "Root");
    RunResult run =
        device.Run(std::string("close\ntoolbar ID_CARD_OPEN\ndump\ntap IDOK\n") + kMarkCurrentCard);
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_TRUE(Control(TopWindow(run.dumps[0]), IDC_CARD_LIST).at("items").empty());
    EXPECT_EQ(device.Text(kCardRoot, "Company"), "*");
    // Neither the empty pick nor the edit after it may create a key below the root.
    EXPECT_TRUE(device.SubKeys(kCardRoot).empty());
}

// The first dump catches the question while it is open, the second the card window after the
// answer.
TEST(DeleteCommand, AnsweredNoChangesNothing) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    RunResult run = device.Run("toolbar ID_CARD_DELETE\ndump\nanswer no\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& box = TopWindow(run.dumps[0]);
    // A message box is not made from a dialog template, so the dump has null here.
    EXPECT_EQ(box.at("template"), nullptr);
    EXPECT_EQ(box.at("caption"), "Wait");
    EXPECT_EQ(ControlText(box, -1), "Are you sure you wish to delete this card?");
    Control(box, IDYES);
    Control(box, IDNO);
    ExpectFace(TopWindow(run.dumps[1]), {{IDC_COMPANY, "Company: Acme"}});
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Work"});
    EXPECT_EQ(device.Text(CardPath("Work"), "Company"), "Acme");
}

// With no card left, the dialog for a new one opens straight after the deletion. The dump is taken
// while it is open, and the name typed afterwards gives the card that receives the star.
TEST(DeleteCommand, TheOnlyCardLeadsToTheNewCardDialog) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    RunResult run =
        device.Run("toolbar ID_CARD_DELETE\nanswer yes\ndump\ntap IDC_CARD_NAME\ntype Next\ntap IDOK\n" +
                   std::string(kMarkCurrentCard));
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    const nlohmann::json& dialog = TopWindow(run.dumps[0]);
    EXPECT_EQ(dialog.at("template"), IDD_NEW_CARD);
    EXPECT_EQ(dialog.at("fullscreen"), false);
    // Work must be gone as a key, not merely blanked.
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Next"});
    EXPECT_EQ(device.Text(CardPath("Next"), "Company"), "*");
}

// Combines the two paths above: the deletion leads to the name dialog, and closing that falls back
// to the card root. The root had a company of its own, which must be blanked too.
TEST(DeleteCommand, TheOnlyCardThenNoNameLeavesTheResetDefaultCard) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    device.SetText(kCardRoot, "Company", "Root Co");
    device.SetText(kCardRoot, "Department", "Kept");
    RunResult run = device.Run("toolbar ID_CARD_DELETE\nanswer yes\nclose\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_DEPARTMENT, "Department: Kept"}});
    EXPECT_TRUE(device.SubKeys(kCardRoot).empty());
    // No value is excepted, as this script types nothing into the card.
    ExpectBlankValues(device, kCardRoot);
}

// Alpha is taken at start and deleted. A single card remains, so there is nothing to pick.
TEST(DeleteCommand, OneOfTwoShowsTheOtherWithoutADialog) {
    Device device;
    SeedAlphaAndBeta(device);
    RunResult run = device.Run("tap IDOK\ntoolbar ID_CARD_DELETE\nanswer yes\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // One window means that no dialog lies over the card window.
    EXPECT_EQ(run.dumps[0].at("windows").size(), 1u);
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_COMPANY, "Company: B Co"}});
    EXPECT_EQ(device.SubKeys(kCardRoot), std::vector<std::string>{"Beta"});
}

// After a deletion the picker's choice is taken even through the close box, unlike in the Open
// command, where closing keeps the current card. Here the card shown before no longer exists.
TEST(DeleteCommand, OneOfSeveralShowsThePickerWhoseChoiceCountsEvenIfClosed) {
    Device device;
    SeedAlphaAndBeta(device);
    device.SeedCard("Gamma", {{"Company", "G Co"}});
    // Beta is picked at start, so the deleted card lies between the two that remain in the list.
    RunResult run = device.Run(
        "choose Beta\ntap IDOK\ntoolbar ID_CARD_DELETE\nanswer yes\ndump\nchoose Gamma\nclose\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& picker = TopWindow(run.dumps[0]);
    EXPECT_EQ(picker.at("template"), IDD_SELECT_CARD);
    EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("items"), nlohmann::json::array({"Alpha", "Gamma"}));
    ExpectFace(TopWindow(run.dumps[1]), {{IDC_COMPANY, "Company: G Co"}});
    EXPECT_EQ(device.SubKeys(kCardRoot), (std::vector<std::string>{"Alpha", "Gamma"}));
}

// Unlike in the tests above, the current card has no key of its own to remove. The named cards
// must come through with their values, and as there are two of them the picker follows.
TEST(DeleteCommand, OnTheDefaultCardRemovesNoKeyAndBlanksIt) {
    // New cancelled makes the default card current while named cards exist;
    // a value is then written into it, which the delete must blank.
    Device device;
    SeedAlphaAndBeta(device);
    device.SetText(kCardRoot, "FName", "Root");
    device.SetText(kCardRoot, "Department", "Kept");
    // The company is typed after the cancelled dialog because cancelling blanks the root already.
    // A value stored before it would be gone without the delete having done anything.
    RunResult run = device.Run(
        "tap IDOK\ntoolbar ID_CARD_NEW\nclose\n"
        "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype On the root\ndone\n"
        "toolbar ID_CARD_DELETE\nanswer yes\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_EQ(TopWindow(run.dumps[0]).at("template"), IDD_SELECT_CARD);
    // In the order they were seeded; both keys are still there.
    EXPECT_EQ(device.SubKeys(kCardRoot), (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(device.Text(CardPath("Alpha"), "Company"), "A Co");
    EXPECT_EQ(device.Text(CardPath("Beta"), "Company"), "B Co");
    ExpectBlankValues(device, kCardRoot);
    EXPECT_EQ(device.Text(kCardRoot, "Department"), "Kept");
}

// The first close ends the dialog shown at start. OK in the empty picker then makes the path with
// the trailing backslash current, and the delete has to treat it as the default card, as
// IsDefaultCardKey does.
TEST(DeleteCommand, OnTheCardRootWithTrailingBackslashKeepsTheRoot) {
    // An empty picker yields "Software\VNR\"; its card name is empty, and a
    // delete by that name would take the card root with it.
    Device device;
    device.SetText(kCardRoot, "Department", "Kept");
    RunResult run =
        device.Run("close\ntoolbar ID_CARD_OPEN\ntap IDOK\ntoolbar ID_CARD_DELETE\nanswer yes\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    EXPECT_EQ(TopWindow(run.dumps[0]).at("template"), IDD_NEW_CARD);
    // Checked before the values, since a root that had been removed would otherwise show up only
    // as values not found.
    ASSERT_TRUE(device.KeyExists(kCardRoot));
    ExpectBlankValues(device, kCardRoot);
    EXPECT_EQ(device.Text(kCardRoot, "Department"), "Kept");
}

// The star typed at the end proves that Work is still the card being edited, not just the one
// being drawn.
TEST(AboutCommand, ShowsThePlainAboutBoxAndKeepsTheCard) {
    Device device;
    device.SeedCard("Work", {{"Company", "Acme"}});
    RunResult run = device.Run(std::string("toolbar ID_ABOUT\ndump\ntap IDOK\ndump\n") + kMarkCurrentCard);
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& about = TopWindow(run.dumps[0]);
    EXPECT_EQ(about.at("template"), IDD_ABOUT);
    EXPECT_EQ(about.at("caption"), "About Velnora");
    EXPECT_EQ(about.at("fullscreen"), false);
    EXPECT_EQ(about.at("done"), false);
    ExpectFace(TopWindow(run.dumps[1]), {{IDC_COMPANY, "Company: Acme"}});
    // Typed text goes behind what the box already holds, so Acme becomes Acme and a star.
    EXPECT_EQ(device.Text(CardPath("Work"), "Company"), "Acme*");
}

// Beta is chosen over Alpha, the first in the list, so beaming the first card instead of the
// current one would fail.
TEST(BeamCommand, BeamsTheCurrentCardAndKeepsIt) {
    Device device;
    device.SeedCard("Alpha", {{"FName", "Ann"}, {"LName", "Alpha"}});
    device.SeedCard("Beta", {{"FName", "Bob"}, {"LName", "Beta"}, {"Company", "B Co"}});
    RunResult run =
        device.Run(std::string("choose Beta\ntap IDOK\ntoolbar ID_CARD_BEAM\ndump\n") + kMarkCurrentCard);
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_NAME, "Name:  Bob  Beta "}, {IDC_COMPANY, "Company: B Co"}});
    EXPECT_EQ(device.Text(CardPath("Beta"), "Company"), "B Co*");

    // The beamed contact is named after the card on show.
    std::vector<std::string> sent;
    // With the error code a folder that cannot be opened gives an empty range rather than an
    // exception, and the comparison below then fails on an empty list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(device.Folder() / "infrared", error)) {
        sent.push_back(entry.path().filename().string());
    }
    // Exactly one file is expected. Its name joins first and last name with a single space,
    // without the extra separators the card face shows for empty parts.
    EXPECT_EQ(sent, std::vector<std::string>{"Bob Beta.vcf"});
}

TEST(CardWindow, CarriesTheToolbarInItsOrderAndSizes) {
    Device device;
    device.SeedCard("Work", {});
    RunResult run = device.Run("dump\ndone\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    const nlohmann::json& window = TopWindow(run.dumps[0]);
    EXPECT_EQ(window.at("caption"), "Velnora");
    const nlohmann::json& menubar = window.at("menubar");
    std::vector<int> ids;
    for (const nlohmann::json& button : menubar.at("buttons")) {
        ids.push_back(button.at("id").get<int>());
    }
    // The 0 stands in the list like a button, so its place between the delete and beam commands is
    // checked as well.
    EXPECT_EQ(ids, (std::vector<int>{ID_CARD_NEW, ID_CARD_OPEN, ID_CARD_DELETE, 0, ID_CARD_BEAM, ID_ABOUT}));
    EXPECT_EQ(menubar.at("button_size"), nlohmann::json::array({23, 21}));
    EXPECT_EQ(menubar.at("image_size"), nlohmann::json::array({16, 15}));
}

}  // namespace
}  // namespace vnrtest
