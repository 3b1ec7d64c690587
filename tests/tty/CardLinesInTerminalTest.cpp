// Each of the card's thirteen lines in a real terminal, reached by a mouse
// click on the row that shows it and by the stylus cursor's keys alone: its
// editor opens, takes typed text, Done saves it, the card and the registry
// show it.
#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

struct CardLine {
    const char* name;
    int below;           // how many lines lie above it on the card
    const char* shown;   // the line of a blank card, as the screen shows it
    const char* editor;  // what only its editor shows
    const char* value;   // the value the editor's first box holds
    const char* saved;   // the line once that value is "V" + name
};

const CardLine kLines[] = {
    {"Name", 0, "Name:", "First Name:", "Title", "Name: VName"},
    {"Position", 1, "Position:", "Position:", "Position", "Position: VPosition"},
    {"Company", 2, "Company:", "Company:", "Company", "Company: VCompany"},
    {"Department", 3, "Department:", "Department:", "Department", "Department: VDepartment"},
    {"Telephone", 4, "Telephone:  x:", "Extension:", "Telephone", "Telephone: VTelephone x:"},
    {"Mobile", 5, "Mobile:", "Mobile:", "Mobile", "Mobile: VMobile"},
    {"Email", 6, "Email:", "Email:", "Email", "Email: VEmail"},
    {"Fax", 7, "Fax:  x:", "Extension:", "Fax", "Fax: VFax x:"},
    {"Pager", 8, "Pager:", "Pager:", "Pager", "Pager: VPager"},
    {"WebSite", 9, "Web Site:", "Web Site:", "Website", "Web Site: VWebSite"},
    {"Street", 10, "Street Addr:", "Street 2:", "StreetAddr1", "Street Addr: VStreet"},
    {"Certifications", 11, "Certifications:", "Certifications:", "Certifications",
     "Certifications: VCertifications"},
    {"Slogans", 12, "Slogans:", "Slogans:", "Slogans", "Slogans: VSlogans"},
};

enum class Way { Mouse, Keys };

class CardLineInTerminal : public TerminalScreen,
                           public ::testing::WithParamInterface<std::tuple<CardLine, Way>> {
protected:
    void SetUp() override {
        TerminalScreen::SetUp();
        if (IsSkipped()) return;
        MakeCard();
    }
};

// The card face is gone when its first line no longer shows at the left edge.
constexpr const char* kCardFace = "| Name:";

TEST_P(CardLineInTerminal, OpensItsEditorWhichSavesWhatIsTyped) {
    const auto& [line, way] = GetParam();
    const std::string typed = std::string("V") + line.name;
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor(std::string("| ") + line.shown));
    ASSERT_TRUE(terminal.WaitFor("stylus: Name:")) << "the stylus starts on the first line";

    if (way == Way::Mouse) {
        const auto [col, row] = terminal.Locate(std::string("| ") + line.shown);
        ASSERT_GE(col, 0);
        terminal.Click(col + 3, row);
    } else {
        for (int i = 0; i < line.below; ++i) terminal.Keys({"C-Down"});
        ASSERT_TRUE(terminal.WaitFor(std::string("stylus: ") + line.shown));
        terminal.Keys({"C-t"});
    }
    ASSERT_TRUE(terminal.WaitForGone(kCardFace));
    ASSERT_TRUE(terminal.WaitFor(line.editor));

    // The editor's first box: tapped, then typed into.
    if (way == Way::Mouse) {
        const auto [boxCol, boxRow] = terminal.Locate("____");
        ASSERT_GE(boxCol, 0);
        terminal.Click(boxCol + 1, boxRow);
    } else {
        ASSERT_TRUE(terminal.WaitFor("stylus: box"));
        terminal.Keys({"C-t"});
    }
    // A box with the focus has the input panel up.
    ASSERT_TRUE(terminal.WaitFor("Kbv |"));
    terminal.Text(typed);
    ASSERT_TRUE(terminal.WaitFor(typed + "_"));
    if (way == Way::Mouse) {
        const auto [doneCol, doneRow] = terminal.Locate("[Done]");
        terminal.Click(doneCol + 2, doneRow);
    } else {
        terminal.Keys({"F10"});
    }
    ASSERT_TRUE(terminal.WaitFor(kCardFace));
    // The stylus is back on the line whose editor closed, unless the input
    // panel the editor left up lies over it.
    if (way == Way::Keys && line.below <= 10) {
        EXPECT_TRUE(terminal.WaitFor(std::string("stylus: ") + line.saved));
    }

    // A one-value editor leaves the input panel up over the lowest lines;
    // its button lowers it.
    if (terminal.Screen().find("Kbv |") != std::string::npos) {
        if (way == Way::Mouse) {
            const auto [sipCol, sipRow] = terminal.Locate("Kbv |");
            terminal.Click(sipCol + 1, sipRow);
        } else {
            // Back from the line, past Done and round the end, to the button.
            for (int i = 0;
                 i < 40 && terminal.Screen().find("stylus: input-panel button") == std::string::npos; ++i) {
                const std::string before = terminal.Screen();
                terminal.Keys({"C-p"});
                ASSERT_TRUE(terminal.WaitUntil([&before](const std::string& now) { return now != before; },
                                               "moved the stylus"));
            }
            ASSERT_TRUE(terminal.WaitFor("stylus: input-panel button"));
            terminal.Keys({"C-t"});
        }
        ASSERT_TRUE(terminal.WaitFor("Kb^"));
    }
    ASSERT_TRUE(terminal.WaitFor(line.saved));

    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
    EXPECT_EQ(CardValue("Work", line.value), std::string(line.value) + "\tREG_SZ\t" + typed + "\n");
}

INSTANTIATE_TEST_SUITE_P(EachLine, CardLineInTerminal,
                         ::testing::Combine(::testing::ValuesIn(kLines),
                                            ::testing::Values(Way::Mouse, Way::Keys)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Way::Mouse ? "ByMouse" : "ByKeys");
                         });

TEST_F(TerminalScreen, TheInputPanelButtonLowersThePanelSoThatTheLowestLinesCanBeTapped) {
    MakeCard();
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("| Company:"));
    ASSERT_TRUE(terminal.WaitFor("Kb^")) << "the button shows the panel down";
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(TapFirstBox(terminal));
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme_"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));

    // The panel stayed up and hides the three lowest lines.
    ASSERT_TRUE(terminal.WaitFor("-- input panel"));
    for (const char* hidden : {"Street Addr:", "Certifications:", "Slogans:"})
        EXPECT_EQ(terminal.Screen().find(hidden), std::string::npos) << hidden;
    const auto [sipCol, sipRow] = terminal.Locate("Kbv |");
    ASSERT_GE(sipCol, 0);
    terminal.Click(sipCol + 1, sipRow);
    ASSERT_TRUE(terminal.WaitForGone("-- input panel"));
    ASSERT_TRUE(terminal.WaitFor("Kb^"));

    struct Lower {
        const char* line;
        const char* editor;
    };
    for (const Lower& lower : {Lower{"Street Addr:", "Street 2:"},
                               Lower{"Certifications:", "Certifications:"}, Lower{"Slogans:", "Slogans:"}}) {
        SCOPED_TRACE(lower.line);
        ASSERT_TRUE(terminal.WaitFor(std::string("| ") + lower.line));
        ASSERT_TRUE(OpenLine(terminal, lower.line));
        ASSERT_TRUE(terminal.WaitFor(lower.editor));
        terminal.Keys({"Escape"});
        ASSERT_TRUE(terminal.WaitFor(kCardFace));
    }
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

}  // namespace
