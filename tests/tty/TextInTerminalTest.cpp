// Text in any script in a real terminal: every row of the frame is as wide
// as the frame, and nothing of an earlier screen stays behind.
#include <algorithm>
#include <clocale>
#include <cwchar>

#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

// The first `cells` cells of a UTF-8 line, as the C library counts them;
// shorter when the line is.
std::string FirstCells(const std::string& line, int cells) {
    std::mbstate_t state{};
    int width = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
        if (n == 0 || n > line.size() - at) break;
        const int w = std::max(0, ::wcwidth(c));
        if (width + w > cells) break;
        width += w;
        at += n;
    }
    // Marks that combine with the last character belong to its cell.
    while (at < line.size()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
        if (n == 0 || n > line.size() - at || ::wcwidth(c) != 0) break;
        at += n;
    }
    return width == cells ? line.substr(0, at) : std::string();
}

// The rows of the frame: the first 27 of the screen.
std::vector<std::string> FrameRows(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string line; rows.size() < 27 && std::getline(lines, line);) rows.push_back(line);
    return rows;
}

// Every frame row takes 42 cells, the last of them the frame's edge.
::testing::AssertionResult FrameIsWhole(const std::string& screen) {
    const std::vector<std::string> rows = FrameRows(screen);
    if (rows.size() < 27) return ::testing::AssertionFailure() << "too few rows:\n" << screen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string frame = FirstCells(rows[i], 42);
        const char edge = i == 0 || i + 1 == rows.size() ? '+' : '|';
        if (frame.empty() || frame.back() != edge)
            return ::testing::AssertionFailure()
                   << "row " << i << " is not 42 cells ending in " << edge << ": \"" << rows[i] << "\"\n"
                   << screen;
    }
    return ::testing::AssertionSuccess();
}

struct Text {
    const char* name;
    const char* utf8;
};

const Text kTexts[] = {
    {"Ascii", "Acme Widgets"},
    {"Latin", "Zo\u00EB \u00C5ngstr\u00F6m"},
    {"Cjk", "\u682A\u5F0F\u4F1A\u793E Acme"},
    {"Emoji", "Smile \U0001F600 now"},
    {"Combining", "Cafe\u0301 Noir"},
};

class TextInTerminal : public TerminalScreen, public ::testing::WithParamInterface<Text> {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        TerminalScreen::SetUp();
    }
};

TEST_P(TextInTerminal, FillsItsCellsOnTheCardAndInTheBoxAndLeavesNothingBehind) {
    const std::string text = GetParam().utf8;
    Headless("tap IDC_CARD_NAME\ntype Work\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype " + text +
             "\ndone\ntap IDC_NAME\ntap IDC_MIDDLE\ntype " + text + "\ndone\n");
    Terminal terminal(UserCommand());
    ASSERT_TRUE(terminal.WaitFor("Company: " + text));
    EXPECT_TRUE(FrameIsWhole(terminal.Screen())) << "the card";

    // In the Company editor's box, the text and the rest of the box.
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(terminal.WaitFor(text + "____"));
    EXPECT_TRUE(FrameIsWhole(terminal.Screen())) << "the Company editor";
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("| Name:"));

    // The name editor: the text in the Middle box, which its label never
    // runs into.
    ASSERT_TRUE(OpenLine(terminal, "Name:"));
    ASSERT_TRUE(terminal.WaitFor("First Name:"));
    ASSERT_TRUE(terminal.WaitFor("Middle Name" + text));
    EXPECT_TRUE(FrameIsWhole(terminal.Screen())) << "the name editor";
    terminal.Keys({"Escape"});
    ASSERT_TRUE(terminal.WaitFor("| Name:"));

    // Another editor shows nothing of the text that the card showed before.
    ASSERT_TRUE(OpenLine(terminal, "Mobile:"));
    ASSERT_TRUE(terminal.WaitFor("Mobile:"));
    const std::string editor = terminal.Screen();
    for (const std::string& frameRow : FrameRows(editor)) {
        EXPECT_EQ(frameRow.find(text), std::string::npos) << editor;
        EXPECT_EQ(frameRow.find("Acme"), std::string::npos) << editor;
        EXPECT_EQ(frameRow.find("\u682A"), std::string::npos) << editor;
    }
    EXPECT_TRUE(FrameIsWhole(editor)) << "the Mobile editor";
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

INSTANTIATE_TEST_SUITE_P(EachScript, TextInTerminal, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
