// The edit box keeps its text in logical order and moves its caret through
// the characters as they are shown: right to left in Arabic and Hebrew, over
// a whole cluster (a letter with its marks, an emoji with its modifier).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "platform/window/BidiText.h"

namespace vnr::test {
namespace {

struct CaretCase {
    const char* what;
    std::u16string text;
    int from;
    bool right;               // the key pressed again and again
    std::vector<int> carets;  // after each press
};

const CaretCase kCarets[] = {
    {"Latin, right", u"abc", 0, true, {1, 2, 3, 3}},
    {"Latin, left", u"abc", 3, false, {2, 1, 0, 0}},
    {"Arabic: Left goes on through the word", u"مرحبا", 0, false, {1, 2, 3, 4, 5, 5}},
    {"Arabic: Right goes back to its start", u"مرحبا", 5, true, {4, 3, 2, 1, 0, 0}},
    // "abc" then Hebrew, shown as a b c ם ו ל ש: the end of the text stands
    // right after the c, the start of the Hebrew at the line's right end.
    {"Latin then Hebrew, right", u"abcשלום", 0, true, {1, 2, 7, 6, 5, 4, 3, 3}},
    {"Latin then Hebrew, left", u"abcשלום", 3, false, {4, 5, 6, 7, 2, 1, 0, 0}},
    {"a combining mark goes with its letter", u"e\u0301x", 0, true, {2, 3}},
    {"an emoji with a skin tone is one step", u"a\U0001F44D\U0001F3FDb", 0, true, {1, 5, 6}},
    {"a flag is one step", u"\U0001F1EB\U0001F1F7", 4, false, {0, 0}},
};

TEST(BidiText, TheCaretStepsThroughTheCharactersAsShown) {
    for (const CaretCase& c : kCarets) {
        std::vector<int> carets;
        int caret = c.from;
        for (std::size_t i = 0; i < c.carets.size(); ++i) {
            caret = c.right ? win::CaretRightOf(c.text, caret) : win::CaretLeftOf(c.text, caret);
            carets.push_back(caret);
        }
        EXPECT_EQ(carets, c.carets) << c.what;
    }
}

TEST(BidiText, InAFrontEndThatShowsTheTextInItsOrderTheCaretGoesByClusterInThatOrder) {
    win::SetLineOrder(win::LineOrder::Logical);
    const std::u16string text = u"abשלום\U0001F1EB\U0001F1F7";
    std::vector<int> right, left;
    for (int caret = 0, i = 0; i < 8; ++i) right.push_back(caret = win::CaretRightOf(text, caret));
    for (int caret = 10, i = 0; i < 8; ++i) left.push_back(caret = win::CaretLeftOf(text, caret));
    win::SetLineOrder(win::LineOrder::Visual);
    EXPECT_EQ(right, (std::vector<int>{1, 2, 3, 4, 5, 6, 10, 10}));
    EXPECT_EQ(left, (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 0}));
}

TEST(BidiText, RunsStandFromTheLeftWithTheParagraphTakingItsFirstStrongDirection) {
    using Runs = std::vector<std::tuple<std::size_t, std::size_t, bool>>;
    auto runs = [](std::u16string_view text) {
        Runs out;
        for (const win::BidiRun& r : win::VisualRuns(text))
            out.emplace_back(r.start, r.length, r.rightToLeft);
        return out;
    };
    EXPECT_EQ(runs(u""), Runs{});
    EXPECT_EQ(runs(u"abc"), (Runs{{0, 3, false}}));
    EXPECT_EQ(runs(u"abc שלום"), (Runs{{0, 4, false}, {4, 4, true}}));
    // A right-to-left paragraph: the Latin word at the left, the Hebrew right.
    EXPECT_EQ(runs(u"שלום abc"), (Runs{{5, 3, false}, {0, 5, true}}));
}

TEST_F(DialogTest, TheArrowKeysMoveAnEditBoxsCaretAsTheTextIsShown) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, u"abcשלום");
    SendMessageW(edit, EM_SETSEL, 2, 2);
    std::vector<int> carets;
    for (int i = 0; i < 3; ++i) {
        SendMessageW(edit, WM_KEYDOWN, VK_RIGHT, 0);
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        carets.push_back(static_cast<int>(end));
    }
    EXPECT_EQ(carets, (std::vector<int>{7, 6, 5}));
    // The text itself is as typed.
    std::u16string text(16, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), 16)));
    EXPECT_EQ(text, u"abcשלום");
}

}  // namespace
}  // namespace vnr::test
