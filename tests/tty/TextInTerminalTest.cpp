// Text in any script in a real terminal: every row of the frame is as wide
// as the frame, and nothing of an earlier screen stays behind.
#include <algorithm>
#include <clocale>
#include <cwchar>

#include "TmuxTerminal.h"

namespace {

using namespace vnr::test;

// The first `cells` cells of a UTF-8 line, as the C library counts them,
// and as tmux joins a character after a zero-width joiner to the one before;
// shorter when the line is.
std::string FirstCells(const std::string& line, int cells) {
    std::mbstate_t state{};
    int width = 0;
    std::size_t at = 0;
    bool joined = false;
    while (at < line.size()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
        if (n == 0 || n > line.size() - at) break;
        const int w = joined ? 0 : std::max(0, ::wcwidth(c));
        joined = c == 0x200D;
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

// The cells of a UTF-8 line, counted as FirstCells counts them.
int CellCount(const std::string& line) {
    std::mbstate_t state{};
    int width = 0;
    bool joined = false;
    for (std::size_t at = 0; at < line.size();) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
        if (n == 0 || n > line.size() - at) break;
        width += joined ? 0 : std::max(0, ::wcwidth(c));
        joined = c == 0x200D;
        at += n;
    }
    return width;
}

// Where the edit box on the row showing `text` ends: the cells up to its
// last blank line ("_"); -1 when no row shows it.
int BoxEnd(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text + "_") == std::string::npos) continue;
        return CellCount(line.substr(0, line.rfind('_') + 1));
    }
    return -1;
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

// Each character of the text beyond ASCII, as UTF-8.
std::vector<std::string> CharactersBeyondAscii(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = 1;
        while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
        if (static_cast<unsigned char>(text[at]) >= 0x80) characters.push_back(text.substr(at, n));
        at += n;
    }
    return characters;
}

// No frame row holds any piece of the text beyond ASCII, but those that show
// it (their first cells as given).
::testing::AssertionResult NothingOfTheTextBut(const std::string& screen, const std::string& text,
                                               const std::vector<std::string>& showing) {
    for (const std::string& row : FrameRows(screen)) {
        if (std::any_of(showing.begin(), showing.end(),
                        [&row](const std::string& start) { return row.rfind(start, 0) == 0; }))
            continue;
        for (const std::string& character : CharactersBeyondAscii(text)) {
            if (row.find(character) != std::string::npos)
                return ::testing::AssertionFailure()
                       << "a piece of the text stayed behind in \"" << row << "\"\n"
                       << screen;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Text {
    const char* name;
    const char* utf8;
    int firstCells;  // of its first character as shown
};

const Text kTexts[] = {
    {"Ascii", "Acme Widgets", 1},
    {"Latin", "Zo\u00EB \u00C5ngstr\u00F6m", 1},
    {"Cjk", "\u682A\u5F0F\u4F1A\u793E Acme", 2},
    {"Emoji", "Smile \U0001F600 now", 1},
    {"Combining", "Cafe\u0301 Noir", 1},
    {"Flag", "Paris \U0001F1EB\U0001F1F7 office", 1},
    {"ZwjFamily", "Family \U0001F468\u200D\U0001F469\u200D\U0001F467 firm", 1},
    {"SkinTone", "Thumbs \U0001F44D\U0001F3FD up", 1},
    {"FamilyFirst", "\U0001F468\u200D\U0001F469\u200D\U0001F467 and kin", 2},
    {"FlagAndFamily", "\U0001F1EB\U0001F1F7\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1EF\U0001F1F5 x",
     2},
};

// Under tmux's default terminal type and its own entry, whose capabilities
// let curses repeat a character by count (which counts from where curses
// thinks the cursor is).
const char* const kTerminalTypes[] = {"", "TERM=tmux-256color"};

class TextInTerminal : public TerminalScreen,
                       public ::testing::WithParamInterface<std::tuple<Text, const char*>> {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        TerminalScreen::SetUp();
    }
};

TEST_P(TextInTerminal, FillsItsCellsOnTheCardAndInTheBoxAndLeavesNothingBehind) {
    const std::string text = std::get<0>(GetParam()).utf8;
    Headless("tap IDC_CARD_NAME\ntype Work\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype " + text +
             "\ndone\ntap IDC_NAME\ntap IDC_MIDDLE\ntype " + text + "\ndone\n");
    Terminal terminal(UserCommand(std::get<1>(GetParam())));
    ASSERT_TRUE(terminal.WaitFor("Company: " + text));
    EXPECT_TRUE(FrameIsWhole(terminal.Screen())) << "the card";
    EXPECT_TRUE(NothingOfTheTextBut(terminal.Screen(), text, {"| Name:", "| Company:"}));

    // In the Company editor's box, the text and the rest of the box.
    ASSERT_TRUE(OpenLine(terminal, "Company:"));
    ASSERT_TRUE(terminal.WaitFor(text + "____"));
    EXPECT_TRUE(FrameIsWhole(terminal.Screen())) << "the Company editor";
    const int boxEnd = BoxEnd(terminal.Screen(), text);
    // In the box, Home puts the caret before the text's first cluster, and
    // the terminal's cursor stands there, whatever is drawn in that cell.
    std::istringstream editorRows(terminal.Screen());
    int boxRow = 0, boxCol = -1;
    for (std::string line; std::getline(editorRows, line); ++boxRow) {
        if (const auto at = line.find(text + "_"); at != std::string::npos) {
            boxCol = CellCount(line.substr(0, at));
            break;
        }
    }
    terminal.Click(boxCol, boxRow);
    ASSERT_TRUE(terminal.WaitFor("Kbv |")) << "the box has the focus";
    terminal.Keys({"Home"});
    ASSERT_TRUE(terminal.WaitUntil(
        [&](const std::string&) { return terminal.Cursor() == std::make_pair(boxCol, boxRow); },
        "put the cursor at the box's start (" + std::to_string(boxCol) + ", " + std::to_string(boxRow) +
            ")"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("| Name:"));
    EXPECT_TRUE(NothingOfTheTextBut(terminal.Screen(), text, {"| Name:", "| Company:"})) << "the card again";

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
    EXPECT_TRUE(NothingOfTheTextBut(editor, text, {})) << "the Mobile editor";
    // The same box, empty, ends where it ended with the text in it: the text
    // took the cells the terminal gave it, and the box's blank the rest.
    EXPECT_EQ(BoxEnd(editor, "| "), boxEnd) << editor;
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

INSTANTIATE_TEST_SUITE_P(EachScript, TextInTerminal,
                         ::testing::Combine(::testing::ValuesIn(kTexts), ::testing::ValuesIn(kTerminalTypes)),
                         [](const auto& info) {
                             std::string type = std::get<1>(info.param);
                             type = type.empty() ? "TmuxDefault" : type.substr(5);
                             std::replace(type.begin(), type.end(), '-', '_');
                             return std::string(std::get<0>(info.param).name) + "_" + type;
                         });

}  // namespace
