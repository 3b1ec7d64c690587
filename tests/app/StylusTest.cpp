// The program under the stylus: the picker's drop-down list, the input-panel
// button of the menu bar, and the delete question's box with its icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "platform/screen/pixels/PngFile.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/window/WinConst.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// Drives the picker's list, the input-panel button and the delete question by taps and keys, and
// checks the state dumped between the steps. Cards are seeded with a Company derived from their
// name, so the face of the card that opens shows which name was chosen. A list is opened, changed
// or dismissed first, and a later OK shows which selection stood. The delete question is also
// checked in pixels, from a screenshot taken while its box is still up.
std::string Company(const std::string& strName) {
    return "Co " + strName;
}

void SeedCards(const Device& device, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        device.SeedCard(name, {{"Company", Company(name)}});
    }
}

TEST(PickerList, ATapOpensItAndATapOnTheThirdNameShowsThatCard) {
    Device device;
    // Listed Adam, Carl, Mia, Zack.
    SeedCards(device, {"Zack", "Mia", "Adam", "Carl"});
    // The item number counts from 0 in listed order, not in seeding order: 0 is Adam, 1 Carl, 2
    // Mia.
    RunResult run = device.Run("dump\ntap IDC_CARD_LIST\ndump\ntapitem 2\ndump\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 4u) << run.strStderr;

    const nlohmann::json& closed = Control(TopWindow(run.dumps[0]), IDC_CARD_LIST);
    EXPECT_EQ(closed.at("dropped"), false);
    EXPECT_FALSE(closed.contains("list"));

    const nlohmann::json& open = Control(TopWindow(run.dumps[1]), IDC_CARD_LIST);
    EXPECT_EQ(open.at("dropped"), true);
    ASSERT_TRUE(open.contains("list"));
    const nlohmann::json& list = open.at("list");
    EXPECT_EQ(list.at("first"), 0);
    EXPECT_EQ(list.at("rows"), 4);
    const nlohmann::json& box = open.at("rect");
    const nlohmann::json& rect = list.at("rect");
    EXPECT_EQ(rect[0], box[0]);
    // Rectangles are left, top, width and height, so top plus height is the first line below the
    // box.
    EXPECT_EQ(rect[1].get<int>(), box[1].get<int>() + box[3].get<int>()) << "just below the box";
    EXPECT_EQ(rect[2], box[2]);
    // The list is as tall as its rows need: four names at 13 each, plus 2, make 54.
    EXPECT_EQ(rect[3], 4 * 13 + 2);

    const nlohmann::json& chosen = Control(TopWindow(run.dumps[2]), IDC_CARD_LIST);
    EXPECT_EQ(chosen.at("dropped"), false);
    EXPECT_EQ(chosen.at("text"), "Mia");
    EXPECT_EQ(TopWindow(run.dumps[2]).at("template"), IDD_SELECT_CARD) << "choosing leaves the picker open";

    ExpectFace(TopWindow(run.dumps[3]), {{IDC_COMPANY, "Company: " + Company("Mia")}});
}

TEST(PickerList, OfThirtyCardsScrollsToTheLast) {
    Device device;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        // The number is padded to two digits so that sorting by text keeps the order of the
        // numbers; unpadded, card10 would come before card2.
        std::snprintf(name, sizeof name, "card%02d", i);
        names.push_back(name);
    }
    SeedCards(device, names);
    // End goes to the last name, and Home goes back to the top so that the last name is out of
    // view again before item 29 is tapped.
    RunResult run =
        device.Run("tap IDC_CARD_LIST\ndump\nkey End\ndump\nkey Home\ntapitem 29\ndump\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 4u) << run.strStderr;
    const nlohmann::json& open = Control(TopWindow(run.dumps[0]), IDC_CARD_LIST).at("list");
    // The number of rows depends on the room on the screen, so the test takes it from the dump and
    // sets only its bounds.
    const int rows = open.at("rows");
    EXPECT_LT(rows, 30) << "thirty names do not fit";
    EXPECT_GE(rows, 1);
    EXPECT_EQ(open.at("first"), 0);
    const nlohmann::json& atEnd = Control(TopWindow(run.dumps[1]), IDC_CARD_LIST);
    // With 10 rows, for example, the first one shown would be 20, and the rows would hold names 20
    // to 29.
    EXPECT_EQ(atEnd.at("list").at("first"), 30 - rows) << "the last row shows the last name";
    EXPECT_EQ(atEnd.at("text"), "card29");
    EXPECT_EQ(Control(TopWindow(run.dumps[2]), IDC_CARD_LIST).at("text"), "card29");
    ExpectFace(TopWindow(run.dumps[3]), {{IDC_COMPANY, "Company: " + Company("card29")}});
}

TEST(PickerList, EscapeClosesTheListAndLeavesThePickerOpen) {
    Device device;
    SeedCards(device, {"Adam", "Carl", "Mia"});
    // Down moves off Adam before Escape is pressed, so a list that kept the moved highlight would
    // end on Carl.
    RunResult run = device.Run("tap IDC_CARD_LIST\nkey Down\nkey Escape\ndump\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    const nlohmann::json& picker = TopWindow(run.dumps[0]);
    EXPECT_EQ(picker.at("template"), IDD_SELECT_CARD);
    EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("dropped"), false);
    EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("text"), "Adam") << "Escape goes back to the selection";
    ExpectFace(TopWindow(run.dumps[1]), {{IDC_COMPANY, "Company: " + Company("Adam")}});
}

// A tap anywhere outside an open list, the close box and a control under the
// list included, closes the list and does nothing else.
TEST(PickerList, ATapOutsideTheOpenListOnlyClosesIt) {
    Device device;
    SeedCards(device, {"Adam", "Carl", "Mia"});
    // Close and the first OK each meet an open list and are used up by closing it. The second OK
    // finds the list closed and ends the picker.
    RunResult run = device.Run("tap IDC_CARD_LIST\nclose\ndump\ntap IDC_CARD_LIST\ntap IDOK\ndump\ntap IDOK\ndump\n");
    ASSERT_EQ(run.dumps.size(), 3u) << run.strStderr;
    for (int i = 0; i < 2; ++i) {
        const nlohmann::json& picker = TopWindow(run.dumps[i]);
        EXPECT_EQ(picker.at("template"), IDD_SELECT_CARD) << "tap " << i << " left the picker open";
        EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("dropped"), false) << i;
        EXPECT_EQ(Control(picker, IDC_CARD_LIST).at("text"), "Adam") << i;
    }
    ExpectFace(TopWindow(run.dumps[2]), {{IDC_COMPANY, "Company: " + Company("Adam")}});
}

TEST(InputPanelButton, LowersThePanelAnEditorLeftUpSoTheLowerLinesShow) {
    Device device;
    SeedCards(device, {"Solo"});
    // The dumps show, in order: the panel left up after the Mobile editor, the panel lowered by
    // the button, the Slogans editor open, and the panel raised by the button again.
    RunResult run = device.Run(
        "tap IDC_MOBILE\ntap IDC_FIELD_VALUE\ntype 555\ndone\ndump\nsip\ndump\n"
        "tap IDC_SLOGANS\ndump\ndone\nsip\ndump\n");
    ASSERT_EQ(run.dumps.size(), 4u) << run.strStderr;
    const nlohmann::json& up = run.dumps[0];
    EXPECT_EQ(up.at("sip"), "up");
    const nlohmann::json& button = up.at("sipbutton");
    ASSERT_TRUE(button.is_array());
    // The button's rectangle is also left, top, width and height, so this sum is its right edge.
    EXPECT_EQ(button[0].get<int>() + button[2].get<int>(), 238) << "at the right end of the menu bar";
    EXPECT_GE(button[1].get<int>(), 294);

    EXPECT_EQ(run.dumps[1].at("sip"), "down");
    // The button must stay in the same place whether the panel is up or down.
    EXPECT_EQ(run.dumps[1].at("sipbutton"), button);
    EXPECT_EQ(TopWindow(run.dumps[2]).at("template"), IDD_FIELD) << "the Slogans line opens its editor";
    EXPECT_EQ(run.dumps[3].at("sip"), "up") << "a second tap raises it again";
    EXPECT_EQ(device.Text(CardPath("Solo"), "Mobile"), "555");
}

TEST(InputPanelButton, IsOnTheBareBarUnderThePicker) {
    Device device;
    SeedCards(device, {"Adam", "Carl"});
    RunResult run = device.Run("dump\nsip\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    EXPECT_EQ(TopWindow(run.dumps[0]).at("template"), IDD_SELECT_CARD);
    // The picker brings no menu bar of its own, yet the button must be there and work.
    EXPECT_FALSE(TopWindow(run.dumps[0]).contains("menubar"));
    EXPECT_TRUE(run.dumps[0].at("sipbutton").is_array());
    EXPECT_EQ(run.dumps[1].at("sip"), "up");
}

TEST(DeleteQuestion, IsTypeTwentyAndItsScreenshotShowsTheErrorIcon) {
    Device device;
    SeedCards(device, {"Solo"});
    const std::filesystem::path shot = device.Folder() / "question.png";
    // The screenshot has to come before the answer, which takes the box away.
    RunResult run = device.Run("toolbar ID_CARD_DELETE\ndump\nscreenshot " + shot.string() + "\nanswer no\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    const nlohmann::json& box = TopWindow(run.dumps[0]);
    // MB_YESNO is 4 and MB_ICONERROR is 16. The next line checks the sum as a plain number, so a
    // wrong constant in the header cannot hide behind itself.
    EXPECT_EQ(box.at("type"), MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(box.at("type"), 20);
    EXPECT_EQ(box.at("caption"), "Wait");
    const nlohmann::json& text = Control(box, -1);
    const int textLeft = text.at("rect")[0];
    const int textTop = text.at("rect")[1];

    std::string error;
    // An empty result means the picture could not be read, and the reason is then in error.
    std::optional<vnr::pixels::Canvas> canvas = vnr::pixels::ReadPng(shot, &error);
    ASSERT_TRUE(canvas) << error;
    // Left of the text: the red disc with its white cross.
    int red = 0;
    int white = 0;
    // Scans a square of 40 by 40 pixels that ends 4 short of the text and starts 8 above it. Each
    // comparison adds 1 for a match. The limits are lower bounds, not exact counts, so small
    // changes in how the icon is drawn do not fail the test.
    for (int y = textTop - 8; y < textTop + 32; ++y) {
        for (int x = textLeft - 44; x < textLeft - 4; ++x) {
            red += canvas->At(x, y) == vnr::pixels::kErrorRed;
            white += canvas->At(x, y) == vnr::pixels::kWhite;
        }
    }
    EXPECT_GT(red, 300);
    EXPECT_GT(white, 40);
    EXPECT_TRUE(device.KeyExists(CardPath("Solo"))) << "answered No";
}

}  // namespace
}  // namespace vnrtest
