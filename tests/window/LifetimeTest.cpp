// Destroying windows, and the modal loop: WM_DESTROY while the children still
// exist, owned windows first, EndDialog and its result, the message box.
#include <gmock/gmock.h>

#include "DialogFixture.h"
#include "platform/window/WindowSystem.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;

// RecordDestroy is a plain function and can capture nothing, so it reaches the running test's list
// through this pointer. The test sets it before DestroyWindow and clears it before the list goes
// out of scope; while it is null, nothing is recorded.
std::vector<std::string>* g_order = nullptr;

// Records the control's WM_DESTROY, then lets its class handle everything.
LRESULT RecordDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    win::Window* w = win::Find(hwnd);
    if (message == WM_DESTROY && g_order != nullptr) {
        g_order->push_back("control " + std::to_string(w->id));
    }
    // Forwards to classProc, because the test has put this function into the window's proc, and
    // calling proc here would recurse without end.
    return w->classProc(hwnd, message, wParam, lParam);
}

// The dialog's handler and the two controls write into one list, so the order of the entries is
// the order in which WM_DESTROY arrived. Reading the control's text from the handler shows that
// the control still works at that moment, not merely that its handle exists.
TEST_F(DialogTest, WmDestroyReachesTheDialogWhileItsControlsAreStillThere) {
    std::vector<std::string> order;
    g_order = &order;
    HWND dlg = Create(IDD_GROUPS);
    for (int id : {IDC_FIRST_CHOICE, IDC_AFTER_GROUP}) {
        win::Find(GetDlgItem(dlg, id))->proc = &RecordDestroy;
    }
    SetDlgItemTextW(dlg, IDC_AFTER_GROUP, u"kept");
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) {
            // The array starts zeroed and the string below always takes four units, the length of
            // "kept". If the control were already gone, the entry would hold zeros and the
            // comparison would fail.
            WCHAR text[16] = {};
            GetDlgItemTextW(hwnd, IDC_AFTER_GROUP, text, 16);
            order.push_back("dialog, reading \"" + std::string(text, text + 4) + "\"");
        }
        return std::nullopt;
    };
    // Fetched before the dialog goes, since GetDlgItem finds nothing in a destroyed dialog.
    HWND first = GetDlgItem(dlg, IDC_FIRST_CHOICE);
    DestroyWindow(dlg);
    // Cleared while the list still lives, so that no window destroyed later writes into a dead
    // vector.
    g_order = nullptr;
    EXPECT_THAT(order, ElementsAre("dialog, reading \"kept\"", "control 1040", "control 1043"));
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(DialogTest, DestroyingAnOwnerDestroysTheWindowsItOwnsFirst) {
    HWND owner = Create(IDD_LABELS);
    HWND owned = Create(IDD_LAYOUT, owner);
    bool ownedGoneFirst = false;
    // The check has to run inside the owner's WM_DESTROY. Once DestroyWindow returns, both windows
    // are gone and their order can no longer be told.
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY && hwnd == owner) {
            ownedGoneFirst = !IsWindow(owned);
        }
        return std::nullopt;
    };
    DestroyWindow(owner);
    EXPECT_TRUE(ownedGoneFirst);
}

TEST_F(DialogTest, TheModalLoopEndsWithTheResultGivenToEndDialog) {
    HWND dlg = Create(IDD_GROUPS);
    handler = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_THIRD_CHOICE) {
            EndDialog(hwnd, 33);
        }
        return std::nullopt;
    };
    // Each step waits until the loop has handled everything the step before posted. The second tap
    // sends a command the handler ignores, so the loop must go on; only the third reaches
    // EndDialog, which supplies the 33.
    IdleSteps steps({
        [&] { EXPECT_TRUE(IsWindowVisible(dlg)) << "the loop shows the dialog"; },
        [&] { Tap(GetDlgItem(dlg, IDC_SECOND_CHOICE)); },
        [&] { Tap(GetDlgItem(dlg, IDC_THIRD_CHOICE)); },
    });
    EXPECT_EQ(win::RunModalLoop(dlg), 33);
    EXPECT_TRUE(IsWindow(dlg)) << "the loop's owner destroys the dialog, not EndDialog";
}

// The handler destroys the dialog while the loop is still dispatching one of its messages. No
// EndDialog gives a result, so the loop must see that its window is gone and return -1 instead of
// waiting on.
TEST_F(DialogTest, TheModalLoopNoticesADialogDestroyedByAHandler) {
    HWND dlg = Create(IDD_GROUPS);
    handler = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_FIRST_CHOICE) {
            DestroyWindow(hwnd);
        }
        return std::nullopt;
    };
    IdleSteps steps({[&] { Tap(GetDlgItem(dlg, IDC_FIRST_CHOICE)); }});
    EXPECT_EQ(win::RunModalLoop(dlg), -1);
}

// The buttons stand in the order of the box's child windows. The last one is also the one the test
// taps, so it doubles as the expected answer.
struct BoxCase {
    const char* what;
    UINT type;
    std::vector<int> buttons;
    int focused;
};

TEST_F(DialogTest, AMessageBoxOffersOneButtonPerAnswerAndFocusesTheDefault) {
    const BoxCase cases[] = {
        {"MB_OK", MB_OK, {IDOK}, IDOK},
        {"MB_YESNO", MB_YESNO | MB_ICONERROR, {IDYES, IDNO}, IDYES},
        {"MB_YESNO, second default", MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {"MB_OKCANCEL", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK},
    };
    for (const BoxCase& c : cases) {
        // Clears the screen for each case, so that FrontWindow can only find the box of this case.
        ResetScreen();
        std::vector<int> buttons;
        int focused = 0;
        std::u16string text;
        // The step runs inside MessageBoxW's own loop, while the box is up. What it sees is copied
        // to the locals above, because the box no longer exists when the checks are made.
        IdleSteps steps({[&] {
            HWND box = FrontWindow();
            for (HWND h = GetWindow(box, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
                // The message text is the child with the id IDC_STATIC; every other child is
                // counted as a button, so an unexpected extra control would make the lists differ.
                if (GetDlgCtrlID(h) == IDC_STATIC) {
                    text = TextOf(h);
                } else {
                    buttons.push_back(GetDlgCtrlID(h));
                }
            }
            focused = GetDlgCtrlID(GetFocus());
            // Tapping the last button tells the answer from the default: for plain MB_YESNO the
            // focus is on IDYES, yet the call must return IDNO.
            Tap(GetDlgItem(box, c.buttons.back()));
        }});
        EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Wait", c.type), c.buttons.back()) << c.what;
        EXPECT_EQ(text, u"Sure?") << c.what;
        EXPECT_EQ(buttons, c.buttons) << c.what;
        EXPECT_EQ(focused, c.focused) << c.what;
    }
}

TEST_F(DialogTest, EscapeAnswersABoxWithOnlyOkButNotAQuestion) {
    IdleSteps okSteps({[] { PostKey(GetFocus(), VK_ESCAPE); }});
    EXPECT_EQ(MessageBoxW(nullptr, u"Done.", u"Note", MB_OK), IDOK);
    // This takes over the idle handler from okSteps, whose single step has been taken by then. If
    // Escape closed the question, MessageBoxW would return before the second step, and the
    // destructor would report that step as untaken.
    IdleSteps questionSteps({
        [] { PostKey(GetFocus(), VK_ESCAPE); },
        [] { Tap(GetDlgItem(FrontWindow(), IDNO)); },
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Wait", MB_YESNO), IDNO);
}

TEST_F(DialogTest, AMessageBoxOverADialogDisablesItAndGivesItsFocusBack) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    bool ownerEnabledDuring = true;
    HWND boxOwner = nullptr;
    int answer = 0;
    // The message box opens from within a handler, so its loop runs nested in the dialog's loop.
    // The box's answer goes on to EndDialog and comes out of RunModalLoop at the end.
    handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            answer = MessageBoxW(hwnd, u"Sure?", u"Wait", MB_YESNO);
            EndDialog(hwnd, answer);
        }
        return std::nullopt;
    };
    // One list of steps serves both loops. The first two run in the dialog's loop, where the tap
    // puts the focus on the edit and Return produces the IDOK command; the third runs in the box's
    // loop.
    IdleSteps steps({
        [&] { Tap(edit); },
        [&] { PostKey(edit, VK_RETURN); },
        [&] {
            // The owner's state is sampled while the box is open, because the test expects it to
            // be enabled again after the box closes.
            ownerEnabledDuring = IsWindowEnabled(dlg) != FALSE;
            boxOwner = GetWindow(FrontWindow(), GW_OWNER);
            Tap(GetDlgItem(FrontWindow(), IDYES));
        },
    });
    EXPECT_EQ(win::RunModalLoop(dlg), IDYES);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_EQ(boxOwner, dlg);
    EXPECT_TRUE(IsWindowEnabled(dlg));
    EXPECT_EQ(GetFocus(), edit);
}

}  // namespace
}  // namespace vnr::test

namespace vnr::test {
namespace {

TEST_F(DialogTest, AHiddenDialogKeepsNoFocusAndGetsItBackWhenShownAgain) {
    HWND dlg = Create(IDD_LAYOUT);
    ShowWindow(dlg, SW_SHOW);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    SetFocus(edit);
    // Hiding keeps the windows alive, so the edit's handle stays good. The second SW_SHOW has to
    // bring the focus back by itself, without another SetFocus.
    ShowWindow(dlg, SW_HIDE);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    ShowWindow(dlg, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), dlg);
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(DialogTest, ADialogWithNothingToFocusLeavesNoFocusInTheDialogBehindIt) {
    HWND dlg = Create(IDD_LAYOUT);
    ShowWindow(dlg, SW_SHOW);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    SetFocus(edit);
    HWND over = Create(IDD_LABELS, dlg);
    Settle();
    // Stops here if the new dialog did not become active, since an empty focus would then prove
    // nothing about the dialog behind.
    ASSERT_EQ(GetActiveWindow(), over);
    EXPECT_EQ(GetFocus(), nullptr) << "keys must not reach the box behind the dialog in front";
    DestroyWindow(over);
    Settle();
    EXPECT_EQ(GetFocus(), edit) << "the box gets the focus back with its window";
}

}  // namespace
}  // namespace vnr::test

namespace vnr::test {
namespace {

struct WrapCase {
    const char16_t* text;
    int lines;
};

TEST_F(DialogTest, AMessageBoxIsAsTallAsItsWrappedText) {
    // 34 characters fit a line of the box.
    const WrapCase cases[] = {
        {u"Keep going?", 1},
        {u"Are you sure you wish to delete this card?", 2},
        {u"One\nTwo\nThree", 3},
        {u"A card name can have at most 259 characters.", 2},
        {u"0123456789012345678901234567890123456789012345678901234567890123456789", 3},
        {u"", 1},
    };
    for (const WrapCase& c : cases) {
        ResetScreen();
        RECT text{};
        IdleSteps steps({[&] {
            // The text is the box's first child. Its rectangle is taken before the tap, because
            // the tap closes the box.
            GetWindowRect(GetWindow(FrontWindow(), GW_CHILD), &text);
            Tap(GetDlgItem(FrontWindow(), IDOK));
        }});
        MessageBoxW(nullptr, c.text, u"Note", MB_OK);
        // A line is 13 pixels high, so three lines must measure 39. A failure names its case by
        // the length of the text.
        EXPECT_EQ(text.bottom - text.top, c.lines * 13) << std::u16string(c.text).size();
    }
}

}  // namespace
}  // namespace vnr::test

namespace vnr::test {
namespace {

struct IconCase {
    const char* what;
    UINT type;
    bool icon;
};

TEST_F(DialogTest, AMessageBoxWithAnIconTypeKeepsItsLeftForTheIcon) {
    const IconCase cases[] = {
        {"no icon", MB_YESNO, false},
        {"MB_ICONERROR", MB_YESNO | MB_ICONERROR, true},
        {"MB_ICONWARNING", MB_OK | MB_ICONWARNING, true},
        {"MB_ICONQUESTION", MB_YESNO | MB_ICONQUESTION, true},
        {"MB_ICONINFORMATION", MB_OK | MB_ICONINFORMATION, true},
    };
    for (const IconCase& c : cases) {
        ResetScreen();
        RECT text{};
        RECT box{};
        RECT icon{};
        UINT type = 0;
        IdleSteps steps({[&] {
            HWND front = FrontWindow();
            GetWindowRect(GetWindow(front, GW_CHILD), &text);
            GetWindowRect(front, &box);
            // The icon is not a child window, so its place is read from the box's own dialog
            // state, together with the type the box was opened with.
            icon = win::Find(front)->dialog.messageBoxIcon;
            type = win::Find(front)->dialog.messageBoxType;
            // Return presses the focused button, which closes the MB_OK and MB_YESNO boxes alike;
            // the answer does not matter here.
            PostKey(GetFocus(), VK_RETURN);
        }});
        MessageBoxW(nullptr, u"Are you sure you wish to delete this card?", u"Wait", c.type);
        EXPECT_EQ(type, c.type) << c.what;
        if (!c.icon) {
            EXPECT_EQ(text.left - box.left, 8) << c.what;
            EXPECT_EQ(icon.right - icon.left, 0) << c.what;
            continue;
        }
        EXPECT_EQ(icon, (RECT{8, 8, 40, 40})) << c.what;
        // The icon ends at 40, and a gap of 8 puts the text at 48. Without an icon the same gap of
        // 8 is counted from the box's edge.
        EXPECT_EQ(text.left - box.left, 48) << c.what << ": the text starts right of the icon";
        EXPECT_EQ(box.right - text.right, 8) << c.what;
        // 28 characters a line beside the icon: the question takes two lines,
        // which stand level with the icon's middle.
        EXPECT_EQ(text.bottom - text.top, 2 * 13) << c.what;
        // The text is measured on the screen but the icon inside the box, and subtracting box.top
        // + 16 brings both to the same origin. The icon's middle is (8 + 40) / 2 = 24; two lines
        // are 26 high, so they must run from 11 to 37.
        int textMiddle = (text.top + text.bottom) / 2 - (box.top + 16);
        EXPECT_EQ(textMiddle, (icon.top + icon.bottom) / 2) << c.what;
    }
}

}  // namespace
}  // namespace vnr::test
