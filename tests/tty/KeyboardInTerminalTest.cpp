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
        if (terminal.Screen().find("stylus: " + place) != std::string::npos)
            return ::testing::AssertionSuccess();
        const std::string before = terminal.Screen();
        terminal.Keys({"C-n"});
        // The status line moves on with each press.
        if (!terminal.WaitUntil([&before](const std::string& s) { return s != before; }, "moved the stylus"))
            return ::testing::AssertionFailure() << "the stylus did not move";
    }
    return ::testing::AssertionFailure() << "the stylus never reached " << place << ":\n"
                                         << terminal.Screen();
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

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KeyboardInTerminal,
                         ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "xterm-256color" ? std::string("Xterm")
                                                                   : std::string("Tmux");
                         });

}  // namespace

namespace {

using namespace vnr::test;

// The mouse wheel scrolls the picker's open list one row a notch, in both
// encodings of mouse reports.
TEST_F(TerminalScreen, TheWheelScrollsThePickersOpenListOneRowANotch) {
    std::string script = "tap IDC_CARD_NAME\ntype Card 01\ntap IDOK\n";
    for (int i = 2; i <= 8; ++i) {
        script += "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Card 0" + std::to_string(i) + "\ntap IDOK\n";
    }
    Headless(script + "done\n");
    for (const auto reports : {Terminal::MouseReports::Extended, Terminal::MouseReports::Legacy}) {
        SCOPED_TRACE(reports == Terminal::MouseReports::Extended ? "SGR" : "X10");
        Terminal terminal(UserCommand());
        ASSERT_TRUE(terminal.WaitFor("stylus: list Card 01"));
        terminal.Keys({"C-t"});
        ASSERT_TRUE(terminal.WaitFor("|  Card 05 "));
        const auto [col, row] = terminal.Locate("|  Card 03 ");
        ASSERT_GE(col, 0);
        auto wheel = [&terminal, reports, col = col + 4, row = row](bool down) {
            if (reports == Terminal::MouseReports::Extended) {
                terminal.Text("\x1b[<" + std::string(down ? "65" : "64") + ";" + std::to_string(col + 1) +
                              ";" + std::to_string(row + 1) + "M");
            } else {
                terminal.Text("\x1b[M" + std::string{static_cast<char>(32 + (down ? 65 : 64)),
                                                     static_cast<char>(33 + col),
                                                     static_cast<char>(33 + row)});
            }
        };
        wheel(true);
        ASSERT_TRUE(terminal.WaitFor("|  Card 06 "));
        EXPECT_EQ(terminal.Screen().find("|  Card 07 "), std::string::npos) << "one row a notch";
        EXPECT_EQ(terminal.Screen().find("|  Card 01 "), std::string::npos) << terminal.Screen();
        wheel(true);
        wheel(true);
        wheel(true);
        ASSERT_TRUE(terminal.WaitFor("|  Card 08 "));
        EXPECT_NE(terminal.Screen().find("|  Card 04 "), std::string::npos) << "no further than the last";
        wheel(false);
        ASSERT_TRUE(terminal.WaitFor("|  Card 03 "));
        EXPECT_EQ(terminal.Screen().find("|  Card 08 "), std::string::npos) << terminal.Screen();
        terminal.Keys({"C-q"});
        ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    }
}

// The legend lists only the keys that work on the screen shown; a toolbar
// key under a dialog says in words where it works.
TEST_F(TerminalScreen, TheLegendListsOnlyTheKeysThatWorkAndAKeyThatDoesNotSaysWhy) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("F5           About Velnora"));
    EXPECT_EQ(terminal.Screen().find("Y/N"), std::string::npos) << "no message box is up";
    EXPECT_EQ(terminal.Screen().find("F12"), std::string::npos) << "the card has no close box";
    terminal.Keys({"F5"});
    ASSERT_TRUE(terminal.WaitFor("F12          close box"));
    EXPECT_TRUE(terminal.WaitForGone("F1           Create")) << "the toolbar is not the About box's";
    EXPECT_EQ(terminal.Screen().find("F10"), std::string::npos) << terminal.Screen();
    terminal.Keys({"F2"});
    ASSERT_TRUE(terminal.WaitFor("F2 Open works on Velnora"));
    EXPECT_EQ(terminal.Screen().find("3277"), std::string::npos) << "no command's number:\n"
                                                                 << terminal.Screen();
    terminal.Keys({"Escape"});
    ASSERT_TRUE(terminal.WaitFor("F1           Create"));
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("Y/N          answer the message box"));
    terminal.Text("n");
    ASSERT_TRUE(terminal.WaitForGone("Y/N"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

// Ctrl-Z gives the terminal back to the shell and `fg` the screen.
TEST_F(TerminalScreen, CtrlZSuspendsAndFgBringsTheScreenBack) {
    MakeCard();
    // An interactive shell of the pane's own, so that it has job control.
    Terminal terminal("sh -i");
    terminal.Text(UserCommand() + "\r");
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    terminal.Keys({"C-z"});
    ASSERT_TRUE(terminal.WaitForGone("| Company:"));
    terminal.Text("echo SUSPENDED\r");
    ASSERT_TRUE(terminal.WaitFor("SUSPENDED"));
    terminal.Text("fg\r");
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(terminal.WaitFor("F5"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitForGone("| Company:"));
    terminal.Text("echo DONE=$?\r");
    ASSERT_TRUE(terminal.WaitFor("DONE=0"));
}

}  // namespace

namespace {

using namespace vnr::test;

// With the input panel raised over the card's lowest lines, Ctrl-N still
// reaches every line (the panel is lowered on the way), and once an editor
// closes the stylus is back on the line that opened it.
TEST_F(TerminalScreen, EveryLineIsReachedByCtrlNWithThePanelUpAndTheStylusReturnsToItsLine) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("Kb^ |"));
    const auto [col, row] = terminal.Locate("Kb^ |");
    terminal.Click(col, row);
    ASSERT_TRUE(terminal.WaitFor("Kbv |"));
    ASSERT_TRUE(terminal.WaitForGone("| Slogans:")) << "the panel lies over the lowest lines";
    ASSERT_TRUE(StylusTo(terminal, "Slogans:"));
    EXPECT_TRUE(terminal.WaitFor("| Slogans:")) << "the line shows";
    terminal.Keys({"C-t"});
    ASSERT_TRUE(terminal.WaitForGone("| Name:"));
    terminal.Text("Always");
    ASSERT_TRUE(terminal.WaitFor("Always___"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("| Name:"));
    EXPECT_NE(CardValue("Work", "Slogans").find("Always"), std::string::npos);
    // The editor left the panel up over Slogans: the stylus is on the line
    // nearest to it that shows.
    ASSERT_TRUE(terminal.WaitFor("stylus: Street Addr:")) << "next to the line whose editor closed";
    ASSERT_TRUE(StylusTo(terminal, "Company:"));
    terminal.Keys({"C-t"});
    ASSERT_TRUE(terminal.WaitForGone("| Name:"));
    terminal.Keys({"Escape"});
    ASSERT_TRUE(terminal.WaitFor("| Name:"));
    ASSERT_TRUE(terminal.WaitFor("stylus: Company:")) << "back on the line whose editor closed";
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

}  // namespace

namespace {

using namespace vnr::test;

// The field editor's box has no tab stop: Tab is taken as the way to it,
// and taps it as the owner would (the input panel comes up).
TEST_F(TerminalScreen, TabReachesTheOnlyBoxThatHasNoTabStopByTappingIt) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    EXPECT_EQ(terminal.Screen().find("Kbv |"), std::string::npos) << "no box has the focus yet";
    terminal.Keys({"Tab"});
    ASSERT_TRUE(terminal.WaitFor("tapped box"));
    ASSERT_TRUE(terminal.WaitFor("Kbv |")) << "the box's own focus handling raised the panel";
    terminal.Keys({"BTab"});
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

}  // namespace
