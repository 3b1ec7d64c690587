// What the front ends do to the screen and read from it: taps at points and
// on controls, Done and the close box, the end-of-script cancel, and the
// captured screen.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/window/Controls.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A full-screen main window with a toolbar, counting its commands.
class CMainDlg : public CDialog {
public:
    CMainDlg() : CDialog(IDD_MAIN) {}
    // Command ids in the order they arrive, so a test can check the order as well as the number of
    // taps.
    std::vector<int> m_commands;
    int m_answer = 0;
    bool m_bIgnoreCancel = false;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetCommandBar()->LoadToolBar(IDR_BAR);
        return TRUE;
    }
    // With m_bIgnoreCancel set, the cancel is swallowed and the dialog stays open, which is how a
    // test gets a dialog that only a forced end can close.
    void OnCancel() override {
        if (!m_bIgnoreCancel) {
            CDialog::OnCancel();
        }
    }

protected:
    afx_msg void OnTap() { m_commands.push_back(IDC_TAP); }
    afx_msg void OnFirst() { m_commands.push_back(ID_CMD_FIRST); }
    // MessageBox blocks in its own loop, so m_answer stays 0 until the box is answered.
    afx_msg void OnAsk() { m_answer = MessageBox(u"Sure?", u"Wait", MB_YESNO); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_COMMAND(IDC_TAP, OnTap)
ON_COMMAND(ID_CMD_FIRST, OnFirst)
ON_COMMAND(ID_CMD_SECOND, OnAsk)
END_MESSAGE_MAP()

class CFormDlg : public CDialog {
public:
    CFormDlg() : CDialog(IDD_FORM) { m_bShellFullScreen = FALSE; }
};

using ScreenInputTest = FrameworkTest;

// One tap goes in each step, so its messages are handled before the next. An error string is empty
// when the tap found something, even if that does nothing: x = 25 hits the separator beside the
// first button and yields no error, while (200, 270) lies above the bar on bare dialog and does.
TEST_F(ScreenInputTest, ATapAtAPointReachesTheControlOrTheMenuBarButtonThere) {
    CMainDlg main;
    std::vector<std::string> errors;
    IdleSteps steps({
        [&] {
            errors.push_back(screen::TapPoint(POINT{20, 40}));
        },
        [&] {
            errors.push_back(screen::TapPoint(POINT{10, 300}));
        },
        [&] {
            errors.push_back(screen::TapPoint(POINT{25, 300}));
        },
        [&] {
            errors.push_back(screen::TapPoint(POINT{200, 270}));
        },
        [&] { screen::PressDone(); },
    });
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_THAT(main.m_commands, ElementsAre(IDC_TAP, ID_CMD_FIRST)) << "the separator does nothing";
    EXPECT_THAT(errors, ElementsAre("", "", "", "nothing to tap there"));
}

// The failures come first and PressClose last, because it is the one call here that succeeds and
// ends the form. The form is not full screen and loads no toolbar, so Done and the toolbar button
// are both missing.
TEST_F(ScreenInputTest, WhatCannotBeTappedOrPressedSaysWhy) {
    CFormDlg form;
    std::vector<std::string> errors;
    IdleSteps steps({[&] {
        EnableWindow(GetDlgItem(form.m_hWnd, IDC_WORD), FALSE);
        ShowWindow(GetDlgItem(form.m_hWnd, IDC_PICK), SW_HIDE);
        errors.push_back(screen::TapControl(IDC_WORD));
        errors.push_back(screen::TapControl(IDC_PICK));
        errors.push_back(screen::TapControl(4242));
        errors.push_back(screen::PressDone());
        errors.push_back(screen::TapToolbar(ID_CMD_FIRST));
        errors.push_back(screen::AnswerMessageBox("yes"));
        errors.push_back(screen::PressClose());
    }});
    EXPECT_EQ(form.DoModal(), IDCANCEL);
    // ASSERT and not EXPECT, since the lines below index into the vector.
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_THAT(errors[0], HasSubstr("disabled"));
    EXPECT_THAT(errors[1], HasSubstr("hidden"));
    EXPECT_THAT(errors[2], HasSubstr("no control 4242"));
    EXPECT_THAT(errors[3], HasSubstr("no Done button"));
    EXPECT_THAT(errors[4], HasSubstr("no button"));
    EXPECT_THAT(errors[5], HasSubstr("no message box"));
    EXPECT_EQ(errors[6], "") << "the form has a close box";
}

// The toolbar tap opens a yes/no box, so the first cancel goes to the box and answers IDNO; the
// second reaches the main dialog beneath it. Once DoModal has returned there is no window left and
// the call reports false.
TEST_F(ScreenInputTest, CancellingFromTheTopAnswersNoThenCancelsTheDialogs) {
    CMainDlg main;
    IdleSteps steps({
        [&] { screen::TapToolbar(ID_CMD_SECOND); },
        [&] { EXPECT_TRUE(screen::CancelTopWindow(false)); },
        [&] { EXPECT_TRUE(screen::CancelTopWindow(false)); },
    });
    EXPECT_EQ(main.DoModal(), IDCANCEL);
    EXPECT_EQ(main.m_answer, IDNO);
    EXPECT_FALSE(screen::CancelTopWindow(false)) << "nothing left";
}

// The argument chooses between asking and forcing. With false the dialog's OnCancel runs and may
// refuse; with true the dialog ends anyway, and DoModal still returns IDCANCEL.
TEST_F(ScreenInputTest, ADialogThatIgnoresItsCancelIsEndedByForce) {
    CMainDlg main;
    main.m_bIgnoreCancel = true;
    IdleSteps steps({
        [&] { screen::CancelTopWindow(false); },
        [&] {
            EXPECT_NE(screen::TopWindow(), nullptr) << "still open";
            screen::CancelTopWindow(true);
        },
    });
    EXPECT_EQ(main.DoModal(), IDCANCEL);
}

TEST_F(ScreenInputTest, TheCapturedScreenListsWindowsFrontFirstWithTheirFocus) {
    CMainDlg main;
    TestApp().m_pMainWnd = &main;
    screen::ScreenView seen;
    main.m_commands.clear();
    IdleSteps steps({
        [&] { screen::TapToolbar(ID_CMD_SECOND); },
        [&] {
            // Captured before the box is answered, since the answer takes the box away. The view
            // is kept outside the step and checked after DoModal.
            seen = screen::Capture();
            screen::AnswerMessageBox("yes");
        },
        [&] { screen::PressDone(); },
    });
    main.DoModal();
    ASSERT_EQ(seen.windows.size(), 2u);
    const screen::WindowView& box = seen.windows[0];
    EXPECT_TRUE(box.messageBox);
    EXPECT_FALSE(box.templateId.has_value());
    EXPECT_EQ(box.focusId, IDYES);
    EXPECT_FALSE(box.menuBar.has_value());
    const screen::WindowView& under = seen.windows[1];
    EXPECT_EQ(under.templateId, IDD_MAIN);
    EXPECT_FALSE(under.enabled) << "disabled under its message box";
    EXPECT_FALSE(under.focusId.has_value()) << "no tab stop, no focus";
    ASSERT_TRUE(under.menuBar.has_value());
    // The separator counts as a button: first, separator, second.
    EXPECT_EQ(under.menuBar->buttons.size(), 3u);
    EXPECT_EQ(main.m_answer, IDYES);
}

// A form with its list filled, for the list taps.
class CListFormDlg : public CFormDlg {
public:
    // The list is filled from count when the dialog opens; zero leaves it empty.
    explicit CListFormDlg(int count) : m_count(count) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int i = 0; i < m_count; ++i) {
            // Builds names that already sort in the order they are added, so item i of the list is
            // name i. For example 0 gives card Aa, 25 card Az, 26 card Ba, and 29 gives 29 / 26 =
            // 1 and 29 % 26 = 3, card Bd.
            std::u16string name =
                u"card " + std::u16string(1, char16_t(u'A' + i / 26)) + char16_t(u'a' + i % 26);
            SendDlgItemMessageW(m_hWnd, IDC_PICK, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        // Selects card Aa, the starting point for the tests that move with the Down key.
        SendDlgItemMessageW(m_hWnd, IDC_PICK, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    int m_count;
};

// Looks only in the front window, so it returns null when something without this control lies on
// top. The view must hold at least one window. The result points into the view and is good only as
// long as the view lives; a caller passing a temporary must copy what it needs in the same
// expression.
const screen::ControlView* PickIn(const screen::ScreenView& view) {
    for (const screen::ControlView& c : view.windows.front().controls) {
        if (c.id == IDC_PICK) {
            return &c;
        }
    }
    return nullptr;
}

// The panel starts down. The first tap raises it, the tap at the point lowers it, and the third,
// made under the message box, raises it again: true, false, true. Each state is read one step
// after its tap.
TEST_F(ScreenInputTest, TheInputPanelButtonSitsOnTheMenuBarAndTogglesThePanel) {
    CMainDlg main;
    std::vector<bool> sipAfterTaps;
    std::vector<std::optional<RECT>> buttons;
    IdleSteps steps({
        [&] {
            // Taken twice, here over the dialog's own bar and later under a message box; the loop
            // at the end holds both to the same place.
            buttons.push_back(screen::Capture().sipButton);
            EXPECT_EQ(screen::TapSipButton(), "");
        },
        [&] {
            sipAfterTaps.push_back(screen::Capture().sipUp);
            EXPECT_EQ(screen::TapPoint(POINT{225, 305}), "") << "a tap at the button's place";
        },
        [&] {
            sipAfterTaps.push_back(screen::Capture().sipUp);
            screen::TapToolbar(ID_CMD_SECOND);
        },
        [&] {
            buttons.push_back(screen::Capture().sipButton);
            EXPECT_EQ(screen::TapSipButton(), "") << "the bare bar under a message box has it too";
        },
        [&] {
            sipAfterTaps.push_back(screen::Capture().sipUp);
            screen::AnswerMessageBox("no");
        },
        [&] { screen::PressDone(); },
    });
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_THAT(sipAfterTaps, ElementsAre(true, false, true));
    ASSERT_EQ(buttons.size(), 2u);
    for (const std::optional<RECT>& b : buttons) {
        // Stops before the rectangle is read through an empty optional.
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->right, 238) << "at the right end of the bar";
        EXPECT_GE(b->top, 294);
        EXPECT_LE(b->bottom, 320);
    }
    EXPECT_FALSE(screen::Capture().sipButton.has_value()) << "no window, no bar";
    EXPECT_THAT(screen::TapSipButton(), HasSubstr("no input-panel button"));
}

// A list item can be tapped only while the list is open, so the same kind of call fails before the
// opening tap and again after the choice.
TEST_F(ScreenInputTest, ATapOpensTheListAndATapOnAnItemChoosesIt) {
    CListFormDlg form(4);
    std::vector<std::string> errors;
    const screen::ControlView* pick = nullptr;
    screen::ScreenView open;
    screen::ScreenView after;
    IdleSteps steps({
        [&] {
            errors.push_back(screen::TapListItem(0));
            errors.push_back(screen::TapControl(IDC_PICK));
        },
        [&] {
            open = screen::Capture();
            // Points into open, which is declared outside the steps and outlives them.
            pick = PickIn(open);
            ASSERT_NE(pick, nullptr);
            // The third row of the list, by its place on the screen.
            POINT third{pick->listRect.left + 10, pick->listRect.top + 1 + 2 * 13 + 6};
            // The point is 1 + 2 * 13 + 6 = 33 pixels below the list's top. With rows 13 pixels
            // high starting one pixel down, the third covers 27 to 39, so the tap picks index 2,
            // card Ac.
            errors.push_back(screen::TapPoint(third));
        },
        [&] {
            after = screen::Capture();
            errors.push_back(screen::TapListItem(1));
            screen::PressClose();
        },
    });
    form.DoModal();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_THAT(errors[0], HasSubstr("no drop-down list is open"));
    EXPECT_EQ(errors[1], "");
    EXPECT_EQ(errors[2], "");
    EXPECT_THAT(errors[3], HasSubstr("no drop-down list is open")) << "the choice closed it";
    const screen::ControlView* openPick = PickIn(open);
    ASSERT_NE(openPick, nullptr);
    EXPECT_TRUE(openPick->dropped);
    EXPECT_EQ(openPick->listRows, 4);
    EXPECT_EQ(openPick->listFirst, 0);
    EXPECT_EQ(openPick->listRect.top, openPick->rect.bottom);
    const screen::ControlView* closed = PickIn(after);
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->dropped);
    EXPECT_EQ(closed->selected, 2);
    EXPECT_EQ(closed->text, u"card Ac");
}

TEST_F(ScreenInputTest, TappingAnItemOutOfViewScrollsTheListThereFirst) {
    CListFormDlg form(30);
    std::vector<std::string> errors;
    screen::ScreenView scrolled;
    std::u16string chosen;
    IdleSteps steps({
        [&] { errors.push_back(screen::TapControl(IDC_PICK)); },
        [&] {
            // With 30 items the valid indexes are 0 to 29, so 30 is the first one past the end.
            // Neither refused tap closes the list, which the scroll and the later tap depend on.
            errors.push_back(screen::TapListItem(30));
            errors.push_back(screen::TapListItem(-1));
            // Scrolled before the tap: the tap lands on the item's row.
            PostMessageW(GetDlgItem(form.m_hWnd, IDC_PICK), win::kMsgScrollList, 3, 0);
        },
        [&] {
            scrolled = screen::Capture();
            // Item 29 is not in view when the list starts at item 3, so TapListItem has to scroll
            // before it taps.
            errors.push_back(screen::TapListItem(29));
        },
        [&] {
            // The text is copied before the temporary view goes away at the end of the statement.
            chosen = PickIn(screen::Capture())->text;
            screen::PressClose();
        },
    });
    form.DoModal();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "");
    EXPECT_THAT(errors[1], HasSubstr("no item 30 (it has 30)"));
    EXPECT_THAT(errors[2], HasSubstr("no item -1"));
    EXPECT_EQ(errors[3], "");
    const screen::ControlView* pick = PickIn(scrolled);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->listFirst, 3);
    EXPECT_TRUE(pick->listScrolls);
    EXPECT_EQ(chosen, u"card Bd") << "the last of the 30";
}

// The first tap on OK is used up closing the list, and the same tap one step later ends the form
// with IDOK.
TEST_F(ScreenInputTest, WhileTheListIsOpenATapElsewhereOnlyClosesIt) {
    CListFormDlg form(3);
    std::vector<bool> dropped;
    std::u16string word;
    IdleSteps steps({
        [&] { screen::TapControl(IDC_PICK); },
        [&] {
            dropped.push_back(PickIn(screen::Capture())->dropped);
            screen::TapControl(IDOK);
        },
        [&] {
            dropped.push_back(PickIn(screen::Capture())->dropped);
            EXPECT_NE(screen::TopWindow(), nullptr) << "the tap on OK only closed the list";
            screen::TapControl(IDOK);
        },
    });
    EXPECT_EQ(form.DoModal(), IDOK);
    EXPECT_THAT(dropped, ElementsAre(true, false));
}

struct KeyNameCase {
    const char* key;
    int focusAfter;
};

// Focus starts on OK. Tab moves on to the word box, while Shift-Tab goes back past the first stop
// and wraps round to the list. A new form for each case puts the focus back at OK.
TEST_F(ScreenInputTest, ShiftTabAndTheListKeysAreNamedKeys) {
    // Tab stops of the form: OK, the word box, the list.
    const KeyNameCase cases[] = {
        {"Tab", IDC_WORD},
        {"Shift-Tab", IDC_PICK},
        {"Shift+Tab", IDC_PICK},
    };
    for (const KeyNameCase& c : cases) {
        CListFormDlg form(3);
        int focus = 0;
        IdleSteps steps({
            [&] { EXPECT_EQ(screen::PressKey(c.key), ""); },
            [&] {
                // Focus is read a step after the key, once the key has been handled.
                focus = GetDlgCtrlID(GetFocus());
                screen::PressClose();
            },
        });
        form.DoModal();
        EXPECT_EQ(focus, c.focusAfter) << c.key;
    }
    // Shift-Tab first puts the focus on the list, or the openers would go to the OK button. Down
    // then moves from card Aa to card Ab, and Enter takes the choice and closes the list without
    // pressing OK.
    for (const char* opener : {"F4", "Alt-Down", "Alt+Down", "Space"}) {
        CListFormDlg form(3);
        bool dropped = false;
        std::u16string text;
        IdleSteps steps({
            [&] { screen::PressKey("Shift-Tab"); },
            [&] { EXPECT_EQ(screen::PressKey(opener), "") << opener; },
            [&] {
                dropped = PickIn(screen::Capture())->dropped;
                screen::PressKey("Down");
                screen::PressKey("Enter");
            },
            [&] {
                text = PickIn(screen::Capture())->text;
                EXPECT_NE(screen::TopWindow(), nullptr) << opener << ": Enter stayed in the list";
                screen::PressClose();
            },
        });
        form.DoModal();
        EXPECT_TRUE(dropped) << opener;
        EXPECT_EQ(text, u"card Ab") << opener;
    }
}

// MessageBoxW runs its own modal loop, so the steps work here without any dialog.
// CancelTopWindow(false) closes the OK-only boxes as well as the yes/no ones, so one step serves
// all the cases.
TEST_F(ScreenInputTest, TheCapturedMessageBoxSaysWhichIconItShows) {
    struct {
        UINT type;
        screen::MessageIcon icon;
    } const cases[] = {
        {MB_YESNO, screen::MessageIcon::None},
        {MB_YESNO | MB_ICONERROR, screen::MessageIcon::Error},
        {MB_OK | MB_ICONWARNING, screen::MessageIcon::Warning},
        {MB_YESNO | MB_ICONQUESTION, screen::MessageIcon::Question},
        {MB_OK | MB_ICONINFORMATION, screen::MessageIcon::Information},
    };
    for (const auto& c : cases) {
        screen::ScreenView seen;
        IdleSteps steps({[&] {
            seen = screen::Capture();
            screen::CancelTopWindow(false);
        }});
        MessageBoxW(nullptr, u"Sure?", u"Wait", c.type);
        // Guards the call to front() below, which needs a window in the view.
        ASSERT_FALSE(seen.windows.empty());
        const screen::WindowView& box = seen.windows.front();
        EXPECT_EQ(box.messageBoxType, c.type);
        EXPECT_EQ(box.icon, c.icon) << c.type;
        // A box without an icon has no icon rectangle worth checking.
        if (c.icon == screen::MessageIcon::None) {
            continue;
        }
        // The icon covers 8 to 40 pixels from the box's left edge, so the first control has to
        // start further right than 40.
        EXPECT_EQ(box.iconRect.left, box.rect.left + 8) << c.type;
        EXPECT_EQ(box.iconRect.right - box.iconRect.left, 32) << c.type;
        EXPECT_LT(box.iconRect.right, box.controls.front().rect.left) << c.type << ": left of the text";
    }
}

}  // namespace
}  // namespace vnr::test
