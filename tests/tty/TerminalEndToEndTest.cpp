// The card program in a real terminal: tmux runs it, the test types and
// clicks as a person would and reads the screen back.
#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

TEST_F(TerminalScreen, NamingACardEditingALineByClickAndQuitting) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    ASSERT_TRUE(terminal.WaitFor("[x]")) << "the dialog's close box";
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    ASSERT_TRUE(terminal.WaitFor("Card Name:Work___"));
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    ASSERT_TRUE(terminal.WaitFor("F5"));

    const auto [col, row] = terminal.Locate("Company:");
    ASSERT_GE(col, 0);
    terminal.Click(col + 2, row);
    ASSERT_TRUE(terminal.WaitFor("________")) << "the field editor's box";
    const auto [boxCol, boxRow] = terminal.Locate("________");
    terminal.Click(boxCol, boxRow);
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));

    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));

    const Ran check = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"}, "dump\n");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_NE(check.out.find("\"Company: Acme\""), std::string::npos) << check.out;
}

TEST_F(TerminalScreen, ToolbarKeyOpensTheDialogOfItsButton) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    // F1 is the first button: a new card, whose dialog asks for a name.
    terminal.Keys({"F1"});
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Escape"});
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, MessageBoxIsAnsweredWithYAndN) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("[Yes]"));
    terminal.Text("n");
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    EXPECT_EQ(terminal.Locate("[Yes]").first, -1) << "No closes the box";
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("[Yes]"));
    terminal.Text("y");
    // The only card is gone: the program asks for a new one.
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, UpAndDownChooseInTheCardPicker) {
    const Ran seeded = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"},
                                  "tap IDC_CARD_NAME\ntype Work\ntap IDOK\n"
                                  "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype WorkCo\ndone\n"
                                  "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndone\n");
    ASSERT_EQ(seeded.exitCode, 0);

    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("[Home"));
    terminal.Keys({"Tab"});
    terminal.Keys({"Down"});
    ASSERT_TRUE(terminal.WaitFor("[Work"));
    terminal.Keys({"Down"});
    terminal.Keys({"Up"});
    ASSERT_TRUE(terminal.WaitFor("[Home"));
    terminal.Keys({"Down"});
    ASSERT_TRUE(terminal.WaitFor("[Work"));
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("Company: WorkCo"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, TerminalTypeItCannotDriveIsRefusedBeforeAnythingIsDrawn) {
    for (const std::string type : {"dumb", "no-such-terminal"}) {
        SCOPED_TRACE(type);
        Terminal terminal("TERM=" + type + " " + Command());
        ASSERT_TRUE(terminal.WaitFor("EXIT=2"));
        EXPECT_NE(terminal.Screen().find("--headless"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(m_device));
    }
}

TEST_F(TerminalScreen, WithoutATerminalItAsksForTheHeadlessScreenAndTouchesNothing) {
    const Ran ran = RunProgram({VNR_PROGRAM, "--device", m_device.string()});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_FALSE(std::filesystem::exists(m_device));
}

}  // namespace
