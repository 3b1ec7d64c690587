// The shell as the dialogs see it: m_bShellFullScreen on and off, the Done
// button, the input panel, the command bar given to every modal dialog.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/shell/ShellState.h"
#include "platform/window/Controls.h"
#include "platform/window/WindowSystem.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;

// Copies of what the dialog saw while it was open; its window is gone when the checks run after
// DoModal.
struct Seen {
    RECT rect{};
    bool done = false;
    bool sipUp = false;
    bool active = false;
    int settingChanges = 0;
};

// Looks at itself once it runs.
class CLookDlg : public CDialog {
public:
    explicit CLookDlg(UINT id) : CDialog(id) {}
    Seen m_seen;

    // Counts the input panel's notices ahead of the message map and passes the message on, so the
    // dialog's normal handling still takes place. Other setting changes are not counted.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == WM_SETTINGCHANGE && wParam == SPI_SETSIPINFO) {
            ++m_seen.settingChanges;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }

    // Call this only while the dialog is open: the result of Find is used without a null check.
    void Look() {
        GetWindowRect(m_hWnd, &m_seen.rect);
        m_seen.done = vnr::win::Find(m_hWnd)->dialog.doneButton;
        m_seen.sipUp = vnr::shell::IsSipUp();
        m_seen.active = GetActiveWindow() == m_hWnd;
    }
};

struct ShellCase {
    const char* what;
    UINT templateId;
    BOOL fullScreen;
    RECT rect;
    bool done;
    bool sipUp;
};

// The plain case is 223 - 17 = 206 wide and 217 - 102 = 115 high. That leaves (240 - 206) / 2 = 17
// at each side, and 26 + (268 - 115) / 2 = 102, rounded down, at the top.
TEST_F(FrameworkTest, FullScreenDialogsFillTheScreenBetweenTheBarsWithDoneAndThePanelDown) {
    const ShellCase cases[] = {
        {"full screen", IDD_FORM, TRUE, {0, 26, 240, 294}, true, false},
        {"full screen, template not centred", IDD_EDITOR, TRUE, {0, 26, 240, 294}, true, false},
        {"plain: template size, centred, panel left up", IDD_FORM, FALSE, {17, 102, 223, 217}, false, true},
    };
    for (const ShellCase& c : cases) {
        // Clears what the last case left behind. The panel is then raised before the dialog opens,
        // so a full-screen dialog has to lower it and a plain one has to leave it up.
        ResetScreen();
        SipShowIM(SIPF_ON);
        CLookDlg dlg(c.templateId);
        dlg.m_bShellFullScreen = c.fullScreen;
        IdleSteps steps({[&] {
            dlg.Look();
            PostMessageW(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        }});
        dlg.DoModal();
        EXPECT_EQ(dlg.m_seen.rect, c.rect) << c.what;
        EXPECT_EQ(dlg.m_seen.done, c.done) << c.what;
        EXPECT_EQ(dlg.m_seen.sipUp, c.sipUp) << c.what;
        EXPECT_TRUE(dlg.m_seen.active) << c.what;
    }
}

TEST_F(FrameworkTest, TheDoneButtonEndsTheDialogWithIdOk) {
    CLookDlg dlg(IDD_EDITOR);
    // Posts the command with its notification code spelled out. BN_CLICKED is 0, so this equals a
    // bare IDOK.
    IdleSteps steps({[&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(FrameworkTest, TheInputPanelGoesUpAndDownAndDialogsHearOfIt) {
    CLookDlg dlg(IDD_FORM);
    dlg.m_bShellFullScreen = FALSE;
    std::vector<bool> states;
    // Three of the calls matter differently: the first SIPF_ON is a change, the second is not, and
    // SIPF_OFF is the other change, which makes two notices.
    IdleSteps steps({[&] {
        states.push_back(vnr::shell::IsSipUp());
        SipShowIM(SIPF_ON);
        states.push_back(vnr::shell::IsSipUp());
        SipShowIM(SIPF_ON);
        SipShowIM(SIPF_OFF);
        states.push_back(vnr::shell::IsSipUp());
        PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
    }});
    dlg.DoModal();
    EXPECT_THAT(states, ElementsAre(false, true, false));
    EXPECT_EQ(dlg.m_seen.settingChanges, 2) << "only changes are told";
    // 294 - 80 = 214. The rectangle is the same whether or not the panel is showing; here it is
    // already down.
    EXPECT_EQ(vnr::shell::SipRect(), (RECT{0, 214, 240, 294})) << "80 pixels above the menu bar";
}

// Loads a toolbar onto the command bar it was given.
class CBarDlg : public CDialog {
public:
    CBarDlg() : CDialog(IDD_MAIN) {}
    bool m_bHadBar = false;
    BOOL m_bLoaded = FALSE;
    // Starts as TRUE, the opposite of the expected result, so the check fails if OnInitDialog
    // never got to the call.
    BOOL m_bMissingLoaded = TRUE;
    HWND m_hBar = nullptr;
    std::vector<int> m_buttons;
    SIZE m_loadedButton{};
    SIZE m_loadedImage{};

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The bar already exists at this point. If it did not, the early return leaves the
        // starting values for the test to report.
        CCeCommandBar* bar = GetCommandBar();
        m_bHadBar = bar != nullptr;
        if (bar == nullptr) {
            return TRUE;
        }
        // Kept apart from the bar object, because GetCommandBar returns null after DoModal and the
        // test still has to ask whether the window is gone.
        m_hBar = bar->m_hWnd;
        m_bMissingLoaded = bar->LoadToolBar(IDD_MISSING);
        m_bLoaded = bar->LoadToolBar(IDR_BAR);
        const vnr::win::Window* w = vnr::win::Find(m_hBar);
        for (const auto& b : w->menuBar.buttons) {
            m_buttons.push_back(b.id);
        }
        // Read before SetSizes replaces them: loading gives buttons 22 high, and the call below
        // makes them 21.
        m_loadedButton = w->menuBar.buttonSize;
        m_loadedImage = w->menuBar.imageSize;
        bar->SetSizes(SIZE{23, 21}, SIZE{16, 15});
        return TRUE;
    }
};

TEST_F(FrameworkTest, EveryModalDialogGetsACommandBarThatDoModalTakesAway) {
    CBarDlg dlg;
    SIZE setButton{};
    RECT barRect{};
    // The new size and the bar's place are read while the dialog runs, since DoModal destroys the
    // bar on its way out.
    IdleSteps steps({[&] {
        setButton = vnr::win::Find(dlg.m_hBar)->menuBar.buttonSize;
        GetWindowRect(dlg.m_hBar, &barRect);
        PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
    }});
    dlg.DoModal();
    EXPECT_TRUE(dlg.m_bHadBar) << "before OnInitDialog";
    EXPECT_FALSE(dlg.m_bMissingLoaded);
    EXPECT_TRUE(dlg.m_bLoaded);
    EXPECT_THAT(dlg.m_buttons, ElementsAre(ID_CMD_FIRST, 0, ID_CMD_SECOND)) << "the placeholder is gone";
    EXPECT_EQ(dlg.m_loadedButton.cx, 23);
    EXPECT_EQ(dlg.m_loadedButton.cy, 22);
    EXPECT_EQ(dlg.m_loadedImage.cx, 16);
    EXPECT_EQ(dlg.m_loadedImage.cy, 15);
    EXPECT_EQ(setButton.cy, 21);
    EXPECT_EQ(barRect, (RECT{0, 294, 240, 320}));
    EXPECT_EQ(dlg.GetCommandBar(), nullptr);
    EXPECT_FALSE(IsWindow(dlg.m_hBar));
}

// Gets its toolbar from CBarDlg::OnInitDialog and adds only the handler for the first button.
class CCommandDlg : public CBarDlg {
public:
    int m_nFirst = 0;

protected:
    afx_msg void OnFirst() { ++m_nFirst; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCommandDlg, CBarDlg)
ON_COMMAND(ID_CMD_FIRST, OnFirst)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, ATapOnAToolbarButtonSendsItsCommand) {
    CCommandDlg dlg;
    IdleSteps steps({
        [&] {
            // The separator is 29 - 23 = 6 wide, against 23 for a button, and 317 - 296 = 21 high,
            // the height given to SetSizes.
            std::vector<RECT> rects = vnr::win::MenuBarButtonRects(*vnr::win::Find(dlg.m_hBar));
            ASSERT_EQ(rects.size(), 3u);
            EXPECT_EQ(rects[1], (RECT{23, 296, 29, 317})) << "a separator is narrow";
            const RECT& r = rects[0];
            // A button-up alone is enough to send the command. The point lies two pixels inside
            // the first button, in the same coordinates as the rectangles.
            PostMessageW(dlg.m_hBar, WM_LBUTTONUP, 0,
                         MAKELPARAM(static_cast<WORD>(r.left + 2), static_cast<WORD>(r.top + 2)));
        },
        [&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0); },
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nFirst, 1);
}

}  // namespace
}  // namespace vnr::test
