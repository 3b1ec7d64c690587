// The card program in a real terminal: tmux runs it, the test types and
// clicks as a person would and reads the screen back.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

// Runs the card program in a tmux pane and checks what the screen shows, how the program exits and
// what it stored. A typical test waits for a text, sends keys or a click, and waits for the result
// before it goes on, because tmux passes input along without saying when the program has handled
// it. Runs share state through the fixture's device path alone, so cards can be seeded headless
// before the terminal starts and values read back after it ends. Ctrl-Q followed by the wait for
// "EXIT=" makes sure that the program is gone and gives its status.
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

    // Locate gives (-1, -1) for a text that is not on the screen, so the column is checked before
    // it becomes a click. Two cells to the right lands inside the label, not on its first letter.
    const auto [col, row] = terminal.Locate("Company:");
    ASSERT_GE(col, 0);
    terminal.Click(col + 2, row);
    ASSERT_TRUE(terminal.WaitFor("________")) << "the field editor's box";
    const auto [boxCol, boxRow] = terminal.Locate("________");
    // The box must have the focus before anything is typed. "Kbv |" is the sign of it, and text
    // sent earlier could go elsewhere.
    terminal.Click(boxCol, boxRow);
    ASSERT_TRUE(terminal.WaitFor("Kbv |")) << "the box has the focus and the input panel is up";
    terminal.Text("Acme");
    // The blanks after the text show that it went into the box, since the card's own line would
    // have no underscores behind it.
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));

    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));

    // A second process reads the device, so the value must have been stored and not merely drawn.
    // It starts after EXIT=0, when the first process no longer has the device in use.
    const Ran check = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"}, "dump\n");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_NE(check.out.find("\"Company: Acme\""), std::string::npos) << check.out;
}

// A device whose file system fills up while the program runs: the failed
// writes are said in one line once the terminal is the shell's again, and
// the run ends with 1. The file system is a small one mounted in a mount
// namespace of the test's own, which stops root too.
TEST_F(TerminalScreen, AWriteThatFailsIsSaidOnceAfterTheTerminalIsRestored) {
    namespace fs = std::filesystem;
    const fs::path mount = m_temp / "mount";
    fs::create_directories(mount);
    // A trial run of the mount the test depends on. The word "sh" after the script becomes $0,
    // which makes the path $1. The mount disappears with the namespace when this shell ends, so
    // nothing needs unmounting.
    if (RunProgram({"unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs \"$1\"", "sh", mount.string()})
            .exitCode != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    }
    // The card is made while there is still room, so the terminal run starts on a card and the
    // writes that fail are those of the second card.
    const Ran seeded = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"},
                                  "tap IDC_CARD_NAME\ntype Home\ntap IDOK\ndone\n");
    ASSERT_EQ(seeded.exitCode, 0);
    // A FIFO holds back the filling: the script's background cat blocks until the test opens the
    // other end, and sees the end of input when the test closes it. The program can therefore
    // start and draw with space to spare.
    const fs::path trigger = m_temp / "fill";
    // This marker lies outside the small file system, so it can still be created when that one is
    // full, and the test can see it from outside the namespace.
    const fs::path filled = m_temp / "filled";
    ASSERT_EQ(::mkfifo(trigger.c_str(), 0600), 0);
    const fs::path script = m_temp / "full.sh";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before a shell reads it. The existence test in the loop lets a registry file be
    // absent. dd writes until the 4 MB run out, and only then is the marker made. The final exec
    // puts the program in the shell's place, so the status that the pane shows is the program's
    // own.
    std::ofstream(script)
        << "mount -t tmpfs -o size=4m tmpfs \"$1\" || exit 90\n"
           "for f in registry.db registry.db-wal registry.db-changes; do\n"
           "  [ -e \"$2/$f\" ] && cp \"$2/$f\" \"$1/\"\n"
           "done\n"
           "(cat \"$3\" >/dev/null; dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null; : >\"$4\") &\n"
           "exec \"$5\" --terminal --device \"$1\"\n";
    // The arguments in order: $1 the mount point, $2 the seeded device, $3 the FIFO, $4 the
    // marker, $5 the program.
    Terminal terminal("unshare -rm sh " + script.string() + " " + mount.string() + " " + m_device.string() +
                      " " + trigger.string() + " " + filled.string() + " " + VNR_PROGRAM);
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    ASSERT_TRUE(terminal.WaitFor("F5"));
    { std::ofstream fill(trigger); }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // WaitFor can't help here, as the filling leaves no trace on the screen; the file is polled
    // instead, with a limit of 30 seconds.
    while (!fs::exists(filled) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(filled)) << "the file system was never filled";

    // A new card: its key and its blank values are writes, and all fail.
    terminal.Keys({"F1"});
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Tab"});
    terminal.Text("Trip");
    terminal.Keys({"Enter"});
    // The dialog's going is waited for first, because the card's [Done] can show beneath a box and
    // would satisfy the next wait too early.
    ASSERT_TRUE(terminal.WaitForGone("Card Name:"));
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    // Captured before Ctrl-Q, while the failed writes are already behind the program: a message
    // printed at once would stand in the middle of the drawn screen.
    const std::string during = terminal.Screen();
    EXPECT_EQ(during.find("registry"), std::string::npos) << "nothing is said while the program runs:\n"
                                                          << during;
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=1"));

    const std::string after = terminal.Screen();
    EXPECT_EQ(after.find("[Done]"), std::string::npos) << "the terminal is the shell's again:\n" << after;
    // The second search starts one character further on, so it finds a repeat and not the same
    // message. The reason, "full", must follow the prefix, and the whole message must come before
    // the shell's EXIT line.
    const std::size_t said = after.find("vnr: registry: ");
    ASSERT_NE(said, std::string::npos) << after;
    EXPECT_EQ(after.find("vnr: registry: ", said + 1), std::string::npos) << "said once:\n" << after;
    EXPECT_NE(after.find("full", said), std::string::npos) << after;
    EXPECT_LT(said, after.find("EXIT=1"));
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
    // The empty box tells this dialog from the first one, which closed showing "Card
    // Name:Work___".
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
    // F3 asks before it deletes the card. The test answers No, which must leave the card in place,
    // then asks again and answers Yes.
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("[Yes]"));
    EXPECT_TRUE(terminal.WaitFor("| (X)")) << "the question's error symbol";
    terminal.Text("n");
    // The card's Done shows under the box too, dimmed: the box's own going is waited for.
    ASSERT_TRUE(terminal.WaitForGone("[Yes]"));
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
    // Only Work gets a company, so "Company: WorkCo" later proves which card was opened.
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
    // Work is the last of the two names, so this Down must stay there. The single Up then leads to
    // Home; a selection that wrapped round would end up on the other name.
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
        // The assignment before the command replaces the TERM that tmux sets, for this one
        // program.
        Terminal terminal("TERM=" + type + " " + Command());
        ASSERT_TRUE(terminal.WaitFor("EXIT=2"));
        EXPECT_NE(terminal.Screen().find("--headless"), std::string::npos);
        // The device directory is made on first use, so its absence shows that the refusal came
        // before any storage was opened.
        EXPECT_FALSE(std::filesystem::exists(m_device));
    }
}

TEST_F(TerminalScreen, WithoutATerminalItAsksForTheHeadlessScreenAndTouchesNothing) {
    // Nor a display, on which it would open a window.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // RunProgram connects standard input and output to pipes, so neither is a terminal. Changes
    // made by unsetenv last for the rest of the test process, which the other tests bear because
    // they name --terminal or --headless themselves.
    const Ran ran = RunProgram({VNR_PROGRAM, "--device", m_device.string()});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_FALSE(std::filesystem::exists(m_device));
}

}  // namespace

namespace {

using namespace vnr::test;

TEST_F(TerminalScreen, ATerminalTooSmallSaysWhichSizeItNeedsAndAResizeRedrawsAtOnce) {
    MakeCard();
    // The frame takes 42 columns and 27 rows, and one more row is needed for the line under it,
    // hence 42 x 28.
    Terminal terminal(UserCommand(), 30, 15);
    ASSERT_TRUE(terminal.WaitFor("42 x 28"));
    EXPECT_NE(terminal.Screen().find("30 x 15"), std::string::npos) << terminal.Screen();
    // No key is pressed: the new size alone brings the whole screen.
    terminal.Resize(100, 40);
    ASSERT_TRUE(terminal.WaitFor("| Slogans:"));
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    // Too narrow for the legend: the line under the screen names the keys
    // that matter and the width that shows them all.
    terminal.Resize(50, 40);
    ASSERT_TRUE(terminal.WaitFor("Ctrl-T taps"));
    EXPECT_NE(terminal.Screen().find("64 columns"), std::string::npos) << terminal.Screen();
    EXPECT_EQ(terminal.Screen().find("Ctrl+arrows  move"), std::string::npos) << "no legend cut off";
    // One column short of the 42 needed, with ample height: the width alone must bring the message
    // back, and Ctrl-Q must still work from there.
    terminal.Resize(41, 40);
    ASSERT_TRUE(terminal.WaitFor("41 x 40"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, TheLegendNamesEveryToolbarButtonByWhatItDoes) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("F5           About Velnora"));
    EXPECT_TRUE(terminal.WaitFor("F4           Beam"));
    // Command names such as ID_CARD_NEW are for scripts; one in the legend would mean a button
    // without a description.
    EXPECT_EQ(terminal.Screen().find("ID_"), std::string::npos) << terminal.Screen();
    EXPECT_TRUE(terminal.WaitFor("Esc          cancel: ENDS Velnora")) << "the card window's Escape ends it";
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

// The colours a screen captured with its escapes sets (30 to 37 and 90 to 97
// for the letters, 40 to 47 and 100 to 107 behind them; 39 and 49, the
// terminal's own, left out).
std::set<int> ColoursSet(const std::string& styled) {
    // For example, "\x1b[0;30;43m" is split into 0, 30 and 43, and the set keeps 30 and 43.
    std::set<int> colours;
    for (std::size_t at = styled.find("\x1b["); at != std::string::npos; at = styled.find("\x1b[", at + 2)) {
        const std::size_t end = styled.find('m', at);
        if (end == std::string::npos) break;
        std::istringstream codes(styled.substr(at + 2, end - at - 2));
        for (std::string code; std::getline(codes, code, ';');) {
            const int n = code.empty() ? 0 : std::atoi(code.c_str());
            // The ranges also take in 38 and 48, which introduce the longer colour forms, so a
            // screen that used those would fail the comparison instead of passing unnoticed.
            if (((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) && n != 39 && n != 49) colours.insert(n);
        }
    }
    return colours;
}

TEST_F(TerminalScreen, TheStylusCursorIsInColourUnlessNoColorIsSet) {
    MakeCard();
    struct Case {
        std::string environment;
        std::set<int> colours;
    };
    // Black on yellow, or no colour at all.
    for (const Case& c : {Case{"", {30, 43}}, Case{"NO_COLOR=1", {}}}) {
        SCOPED_TRACE(c.environment);
        Terminal terminal(UserCommand(c.environment));
        ASSERT_TRUE(terminal.WaitFor("stylus: Name:"));
        // The sets must be equal, so a colour anywhere else on the screen fails the test as surely
        // as a missing cursor colour.
        EXPECT_EQ(ColoursSet(terminal.StyledScreen()), c.colours);
        terminal.Keys({"C-q"});
        ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    }
}

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct EndingSignal {
    const char* name;
    int number;
};

class SignalInTerminal : public TerminalScreen, public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(SignalInTerminal, EndsTheProgramTidilyAndGivesTheTerminalBack) {
    MakeCard();
    const std::filesystem::path pidFile = m_temp / "pid";
    // The shell's own settings after the program: raw mode and no echo must
    // be gone.
    Terminal terminal("sh -c 'echo $$ > " + pidFile.string() + "; exec env " + UserCommand() +
                      "'; echo STATUS=$?; stty -a | tr ' ;' '\\n\\n' | grep -E -x -- '-?(icanon|echo)' | "
                      "tr '\\n' ' '");
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    // An editor open with typed text: a tidy end saves it, as the editor does
    // however it closes.
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(TapFirstBox(terminal));
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme_"));

    std::ifstream pidText(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(pidText >> pid);
    ASSERT_EQ(::kill(pid, GetParam().number), 0);
    // A shell reports an end by signal as 128 plus its number: 130 for SIGINT, 143 for SIGTERM,
    // 129 for SIGHUP.
    ASSERT_TRUE(terminal.WaitFor("STATUS=" + std::to_string(128 + GetParam().number)));
    // This status belongs to the last command of the stty pipeline, so its value is not checked.
    // Its arrival means that the settings have been printed.
    ASSERT_TRUE(terminal.WaitFor("EXIT="));
    const std::string screen = terminal.Screen();
    EXPECT_NE(screen.find("icanon echo"), std::string::npos) << screen;
    // Needed beside the check above, because "-icanon echo" contains "icanon echo" too.
    EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
    // F10 was never pressed, so the value can only have been saved by the ending itself.
    EXPECT_EQ(CardValue("Work", "Company"), "Company\tREG_SZ\tAcme\n");
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalInTerminal,
                         ::testing::Values(EndingSignal{"Interrupt", SIGINT},
                                           EndingSignal{"Terminate", SIGTERM},
                                           EndingSignal{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalScreen, TheCardPickersListOpensAndATapOnTheThirdNameChoosesThatCard) {
    Headless(
        "tap IDC_CARD_NAME\ntype Work\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype WorkCo\ndone\n"
        "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\n"
        "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Zeta\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\n"
        "type ZetaCo\ndone\ndone\n");
    struct Case {
        const char* way;
        bool keys;
    };
    for (const Case& c : {Case{"mouse", false}, Case{"stylus keys", true}}) {
        SCOPED_TRACE(c.way);
        Terminal terminal(UserCommand());
        // The picker starts on the first name in order, though Zeta was made last. The second pass
        // relies on this too: it finds Home again after the first pass chose Zeta.
        ASSERT_TRUE(terminal.WaitFor("[Home"));
        if (c.keys) {
            ASSERT_TRUE(terminal.WaitFor("stylus: list Home"));
            terminal.Keys({"C-t"});
        } else {
            const auto [col, row] = terminal.Locate("[Home");
            terminal.Click(col + 2, row);
        }
        // The list shows the three names, sorted, under the box.
        ASSERT_TRUE(terminal.WaitFor("|  Zeta"));
        // The bar and two spaces match a row of the open list, not the box above it, which shows
        // its name after a bracket.
        const auto [homeCol, homeRow] = terminal.Locate("|  Home ");
        const auto [workCol, workRow] = terminal.Locate("|  Work ");
        const auto [zetaCol, zetaRow] = terminal.Locate("|  Zeta ");
        EXPECT_LT(homeRow, workRow);
        EXPECT_LT(workRow, zetaRow);
        if (c.keys) {
            // From the box the stylus steps to Home, Work and then Zeta.
            for (int i = 0; i < 3; ++i) terminal.Keys({"C-Down"});
            ASSERT_TRUE(terminal.WaitFor("stylus: item Zeta"));
            terminal.Keys({"C-t"});
        } else {
            // The match starts at the bar, so four cells on is the second letter of the name.
            terminal.Click(zetaCol + 4, zetaRow);
        }
        ASSERT_TRUE(terminal.WaitFor("[Zeta"));
        // Enter waits until the list has closed, so that it acts on the card now chosen.
        ASSERT_TRUE(terminal.WaitForGone("|  Home "));
        terminal.Keys({"Enter"});
        ASSERT_TRUE(terminal.WaitFor("Company: ZetaCo"));
        terminal.Keys({"C-q"});
        ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    }
}

}  // namespace

namespace {

using namespace vnr::test;

TEST_F(TerminalScreen, CaretKeysEditTheFocusedBox) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(TapFirstBox(terminal));
    terminal.Text("abcd");
    ASSERT_TRUE(terminal.WaitFor("abcd_"));
    struct Step {
        std::vector<std::string> keys;
        std::string text;
        std::string shown;
    };
    // Each step starts from the caret the last one left. In "abcd" two Lefts put it before c, and
    // Delete (DC) gives "abd". Home and X give "Xabd"; Right passes the a, and Delete takes the b:
    // "Xad". End, Backspace and Y turn the d into Y: "XaY".
    const std::vector<Step> steps = {
        {{"Left", "Left", "DC"}, "", "abd_"},
        {{"Home"}, "X", "Xabd_"},
        {{"Right", "DC"}, "", "Xad_"},
        {{"End", "BSpace"}, "Y", "XaY_"},
    };
    for (const Step& step : steps) {
        terminal.Keys(step.keys);
        if (!step.text.empty()) terminal.Text(step.text);
        // The bar and space pin the text to the start of the box, since "abd_" alone would also
        // match "Xabd_". The blank after it shows that nothing is left over at the end.
        ASSERT_TRUE(terminal.WaitFor("| " + step.shown)) << step.shown;
    }
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: XaY"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    EXPECT_EQ(CardValue("Work", "Company"), "Company\tREG_SZ\tXaY\n");
}

}  // namespace

namespace {

using namespace vnr::test;

TEST_F(TerminalScreen, ThePickersListScrollsToTheLastOfThirtyCards) {
    // Numbers below ten get a zero, so that order by name is order by number; without it "Card 10"
    // would come before "Card 2".
    std::string script = "tap IDC_CARD_NAME\ntype Card 01\ntap IDOK\n";
    for (int i = 2; i <= 30; ++i) {
        script += "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Card " + std::string(i < 10 ? "0" : "") +
                  std::to_string(i) + "\ntap IDOK\n";
    }
    // The script goes on with the card made last, so the company lands on Card 30 and identifies
    // it at the end.
    Headless(script + "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype LastCo\ndone\ndone\n");
    struct Case {
        const char* way;
        bool keys;
    };
    for (const Case& c : {Case{"mouse", false}, Case{"stylus keys", true}}) {
        SCOPED_TRACE(c.way);
        Terminal terminal(UserCommand());
        ASSERT_TRUE(terminal.WaitFor("stylus: list Card 01"));
        terminal.Keys({"C-t"});
        ASSERT_TRUE(terminal.WaitFor("|  Card 05 "));
        EXPECT_EQ(terminal.Screen().find("Card 06"), std::string::npos) << "five rows show";
        // The scroll bar's lower arrow, right of the last row.
        const auto [col, row] = terminal.Locate("|  Card 05 ");
        std::istringstream lines(terminal.Screen());
        std::string line;
        // Reads row + 1 lines, which leaves the one with Card 05 in `line`. If the arrow is
        // missing, find's npos becomes -1 and the check below fails.
        for (int i = 0; i <= row; ++i) std::getline(lines, line);
        const int arrow = static_cast<int>(line.find("v  |"));
        ASSERT_GT(arrow, col) << line;
        if (c.keys) {
            // Five steps down reach the fifth visible row, which is level with the arrow; one step
            // right is then enough.
            for (int i = 0; i < 5; ++i) terminal.Keys({"C-Down"});
            terminal.Keys({"C-Right"});
            ASSERT_TRUE(terminal.WaitFor("stylus: list: scroll down"));
        }
        // Each tap brings later names into view, until the last shows.
        for (int taps = 0; terminal.Screen().find("|  Card 30 ") == std::string::npos; ++taps) {
            // With five of thirty rows showing, 25 taps suffice even at one row a tap. The limit
            // keeps a list that stops short from looping forever.
            ASSERT_LT(taps, 30) << "the list never reached the last card";
            const std::string before = terminal.Screen();
            if (c.keys) {
                terminal.Keys({"C-t"});
            } else {
                terminal.Click(arrow, row);
            }
            // Waiting for any change lets one tap take effect before the loop looks again, so it
            // does not tap past the end on the strength of an old screen.
            ASSERT_TRUE(
                terminal.WaitUntil([&before](const std::string& now) { return now != before; }, "scrolled"));
        }
        if (c.keys) {
            // Left of the arrow is a row of the list; the last is below it.
            terminal.Keys({"C-Left"});
            ASSERT_TRUE(terminal.WaitFor("stylus: item Card "));
            // Which row the stylus lands on is left open, so it moves down until the status line
            // names Card 30, at most five times as only five rows show.
            for (int i = 0; i < 5 && terminal.Screen().find("stylus: item Card 30") == std::string::npos;
                 ++i) {
                const std::string before = terminal.Screen();
                terminal.Keys({"C-Down"});
                ASSERT_TRUE(terminal.WaitUntil([&before](const std::string& now) { return now != before; },
                                               "moved down"));
            }
            ASSERT_TRUE(terminal.WaitFor("stylus: item Card 30"));
            terminal.Keys({"C-t"});
        } else {
            const auto [lastCol, lastRow] = terminal.Locate("|  Card 30 ");
            terminal.Click(lastCol + 4, lastRow);
        }
        ASSERT_TRUE(terminal.WaitFor("[Card 30"));
        terminal.Keys({"Enter"});
        ASSERT_TRUE(terminal.WaitFor("Company: LastCo"));
        terminal.Keys({"C-q"});
        ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    }
}

}  // namespace
