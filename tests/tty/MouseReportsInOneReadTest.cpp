// Mouse reports that reach the program together, as they do when a terminal
// writes them at once or a slow link bunches them: each press is a tap, in
// the order the terminal sent them, none lost and none taken twice.
#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;
using Reports = Terminal::MouseReports;

struct Bunching {
    const char* name;
    Reports reports;
    // The tap on the editor's box comes in the same write as the click that
    // opens the editor.
    bool boxInSameWrite;
};

class MouseReportsInOneRead : public TerminalScreen, public ::testing::WithParamInterface<Bunching> {};

std::string ClickReports(Reports reports, std::pair<int, int> cell) {
    return Terminal::PressReport(reports, cell.first, cell.second) +
           Terminal::ReleaseReport(reports, cell.first, cell.second);
}

TEST_P(MouseReportsInOneRead, OpenTheLinesEditorAndTheTextTypedLandsInItsBox) {
    const Bunching& way = GetParam();
    MakeCard();
    Terminal terminal(UserCommand(way.reports == Reports::Extended ? "TERM=xterm-256color" : ""));
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    auto line = terminal.Locate("| Company:");
    line.first += 3;
    if (way.boxInSameWrite) {
        // Where the editor's box shows, seen once by opening it.
        terminal.Text(Terminal::PressReport(way.reports, line.first, line.second));
        terminal.Text(Terminal::ReleaseReport(way.reports, line.first, line.second));
        ASSERT_TRUE(terminal.WaitForGone("| Name:"));
        ASSERT_TRUE(terminal.WaitFor("____"));
        const auto box = terminal.Locate("____");
        terminal.Keys({"Escape"});
        ASSERT_TRUE(terminal.WaitFor("| Name:"));
        terminal.Text(ClickReports(way.reports, line) + ClickReports(way.reports, box));
    } else {
        terminal.Text(ClickReports(way.reports, line));
        ASSERT_TRUE(terminal.WaitForGone("| Name:"));
        ASSERT_TRUE(terminal.WaitFor("____"));
        const auto box = terminal.Locate("____");
        terminal.Text(ClickReports(way.reports, box));
    }
    // The box has the focus: the input panel is up.
    ASSERT_TRUE(terminal.WaitFor("Kbv |"));
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("| Company: Acme"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    EXPECT_EQ(CardValue("Work", "Company"), "Company\tREG_SZ\tAcme\n");
}

INSTANTIATE_TEST_SUITE_P(Bunched, MouseReportsInOneRead,
                         ::testing::Values(Bunching{"ClickInOneWriteLegacy", Reports::Legacy, false},
                                           Bunching{"ClickInOneWriteExtended", Reports::Extended, false},
                                           Bunching{"TwoClicksInOneWriteLegacy", Reports::Legacy, true},
                                           Bunching{"TwoClicksInOneWriteExtended", Reports::Extended, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
