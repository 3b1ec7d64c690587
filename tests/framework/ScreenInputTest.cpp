// What the front ends do to the screen and read from it: taps at points and
// on controls, Done and the close box, the end-of-script cancel, and the
// captured screen.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A full-screen main window with a toolbar, counting its commands.
class CMainDlg : public CDialog {
public:
    CMainDlg() : CDialog(IDD_MAIN) {}
    std::vector<int> m_commands;
    int m_answer = 0;
    bool m_bIgnoreCancel = false;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetCommandBar()->LoadToolBar(IDR_BAR);
        return TRUE;
    }
    void OnCancel() override {
        if (!m_bIgnoreCancel) {
            CDialog::OnCancel();
        }
    }

protected:
    afx_msg void OnTap() { m_commands.push_back(IDC_TAP); }
    afx_msg void OnFirst() { m_commands.push_back(ID_CMD_FIRST); }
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
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_THAT(errors[0], HasSubstr("disabled"));
    EXPECT_THAT(errors[1], HasSubstr("hidden"));
    EXPECT_THAT(errors[2], HasSubstr("no control 4242"));
    EXPECT_THAT(errors[3], HasSubstr("no Done button"));
    EXPECT_THAT(errors[4], HasSubstr("no button"));
    EXPECT_THAT(errors[5], HasSubstr("no message box"));
    EXPECT_EQ(errors[6], "") << "the form has a close box";
}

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
    EXPECT_EQ(under.menuBar->buttons.size(), 3u);
    EXPECT_EQ(main.m_answer, IDYES);
}

}  // namespace
}  // namespace vnr::test
