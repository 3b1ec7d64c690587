// A person at a keyboard in tmux, under both terminal types people run it
// with: typing reaches the box at once, every key is read whatever the
// terminal type's entry lists, and Ctrl-C ends the program as SIGINT does.
#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

class KeyboardInTerminal : public TerminalScreen, public ::testing::WithParamInterface<std::string> {
protected:
    std::string Typed() const { return UserCommand("TERM=" + GetParam()); }
};

// Ctrl-N until the status line names `place`; false when it never does.
::testing::AssertionResult StylusTo(Terminal& terminal, const std::string& place) {
    for (int i = 0; i < 40; ++i) {
        if (terminal.Screen().find("stylus: " + place) != std::string::npos) return ::testing::AssertionSuccess();
        const std::string before = terminal.Screen();
        terminal.Keys({"C-n"});
        // The status line moves on with each press.
        if (!terminal.WaitUntil([&before](const std::string& s) { return s != before; }, "moved the stylus"))
            return ::testing::AssertionFailure() << "the stylus did not move";
    }
    return ::testing::AssertionFailure() << "the stylus never reached " << place << ":\n" << terminal.Screen();
}

TEST_P(KeyboardInTerminal, ANameTypedAtOnceOnANewDeviceMakesTheCard) {
    Terminal terminal(Typed());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    // No tap and no Tab first: the focus is on OK, and the text still goes to the box.
    terminal.Text("Work");
    ASSERT_TRUE(terminal.WaitFor("Card Name:Work___"));
    EXPECT_TRUE(terminal.WaitFor("tapped box")) << "the status line says what was tapped";
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    ASSERT_TRUE(terminal.WaitFor("| Name:"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    const Ran card = RunProgram(
        {VNR_REG_PROGRAM, "--device", m_device.string(), "query", "HKEY_CURRENT_USER\\Software\\VNR\\Work"});
    EXPECT_EQ(card.exitCode, 0) << "the card's key exists";
}

TEST_P(KeyboardInTerminal, CompanyOpenedByAClickTakesTextTypedAtOnceAndF10SavesIt) {
    MakeCard();
    Terminal terminal(Typed());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(terminal.WaitFor("________"));
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    EXPECT_NE(CardValue("Work", "Company").find("Acme"), std::string::npos);
}

TEST_P(KeyboardInTerminal, CompanyOpenedByTheStylusKeysTakesTextTypedAtOnce) {
    MakeCard();
    Terminal terminal(Typed());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(StylusTo(terminal, "Company:"));
    terminal.Keys({"C-t"});
    ASSERT_TRUE(terminal.WaitForGone("| Name:"));
    ASSERT_TRUE(terminal.WaitFor("________"));
    terminal.Text("Initech");
    ASSERT_TRUE(terminal.WaitFor("Initech____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Initech"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    EXPECT_NE(CardValue("Work", "Company").find("Initech"), std::string::npos);
}

TEST_P(KeyboardInTerminal, HomeAndEndMoveTheCaretAndNeverCancelOrEnd) {
    MakeCard();
    Terminal terminal(Typed());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    // On the card face End is no Escape: the program goes on.
    terminal.Keys({"End"});
    terminal.Keys({"Home"});
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    terminal.Text("bc");
    ASSERT_TRUE(terminal.WaitFor("bc____"));
    terminal.Keys({"Home"});
    terminal.Text("a");
    terminal.Keys({"End"});
    terminal.Text("d");
    ASSERT_TRUE(terminal.WaitFor("abcd____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: abcd"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_P(KeyboardInTerminal, CtrlCEndsTheProgramWith130AndTheEditorsTextIsSaved) {
    MakeCard();
    Terminal terminal(Typed());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    terminal.Text("Umbrella");
    ASSERT_TRUE(terminal.WaitFor("Umbrella____"));
    terminal.Keys({"C-c"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=130"));
    EXPECT_EQ(terminal.Screen().find("[Done]"), std::string::npos) << "the terminal is the shell's again";
    EXPECT_NE(CardValue("Work", "Company").find("Umbrella"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KeyboardInTerminal, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "xterm-256color" ? std::string("Xterm") : std::string("Tmux");
                         });

}  // namespace
