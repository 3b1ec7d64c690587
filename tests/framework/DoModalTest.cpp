// CDialog::DoModal: the ways a dialog ends and their results, nested dialogs
// and their owners, WM_DESTROY with the controls still there, a dialog ended
// during its initialisation, a missing template.
#include <gmock/gmock.h>

#include <functional>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/window/WindowHooks.h"

namespace vnr::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// A form that keeps what its controls held when it was destroyed.
class CFormDlg : public CDialog {
public:
    explicit CFormDlg(UINT id = IDD_FORM) : CDialog(id) { m_bShellFullScreen = FALSE; }

    // Both hooks are optional; an empty one is skipped. A test sets them before DoModal, which
    // does not return until the dialog has ended.
    std::function<void(CFormDlg&)> m_onInit;
    std::function<void(CFormDlg&)> m_onCommand;
    // These copies outlive the window, so a test can check them after DoModal, when m_hWnd is null
    // again.
    CString m_strWordAtDestroy;
    int m_nResultAtDestroy = 0;
    HWND m_hOwnerAtInit = nullptr;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Read before the hook runs, so the owner is known even if the hook ends the dialog.
        m_hOwnerAtInit = GetWindow(m_hWnd, GW_OWNER);
        if (m_onInit) {
            m_onInit(*this);
        }
        return TRUE;
    }
    using CDialog::m_nModalResult;

protected:
    afx_msg void OnDestroy() {
        // A parent receives WM_DESTROY before its child windows are destroyed, so the edit box can
        // still be read here.
        GetDlgItemText(IDC_WORD, m_strWordAtDestroy);
        m_nResultAtDestroy = m_nModalResult;
        CWnd::OnDestroy();
    }
    afx_msg void OnPick() {
        // A hook that calls DoModal keeps this handler on the stack until the nested dialog has
        // ended.
        if (m_onCommand) {
            m_onCommand(*this);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
ON_WM_DESTROY()
ON_COMMAND(IDC_PICK, OnPick)
END_MESSAGE_MAP()

// An editor that hands WM_CLOSE to the default processing, as if it had no
// handler for it.
class CEditorDlg : public CDialog {
public:
    CEditorDlg() : CDialog(IDD_EDITOR) {}
    int m_nCloses = 0;

protected:
    afx_msg void OnClose() {
        ++m_nCloses;
        // Passes on the message being handled. Without it the close request would stop here and
        // the dialog would stay open.
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEditorDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

using DoModalTest = FrameworkTest;

// The function gets the dialog's window and only triggers the ending; the result is what DoModal
// should then return.
struct EndCase {
    const char* what;
    std::function<void(HWND)> end;
    INT_PTR result;
};

TEST_F(DoModalTest, EachWayOfEndingGivesItsResult) {
    const EndCase cases[] = {
        {"the OK button", [](HWND h) { Tap(GetDlgItem(h, IDOK)); }, IDOK},
        {"Enter in the edit box", [](HWND h) { PostKey(GetDlgItem(h, IDC_WORD), VK_RETURN); }, IDOK},
        {"Escape", [](HWND h) { PostKey(GetDlgItem(h, IDC_WORD), VK_ESCAPE); }, IDCANCEL},
        {"the close box", [](HWND h) { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"WM_CLOSE", [](HWND h) { PostMessageW(h, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const EndCase& c : cases) {
        ResetScreen();
        CFormDlg dlg;
        // Set up before DoModal, which blocks. The lambda captures by reference and reads m_hWnd
        // when it runs, since the window does not exist yet on this line.
        IdleSteps steps({[&] { c.end(dlg.m_hWnd); }});
        EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
        // Requires the result to be stored before the window is destroyed, not after.
        EXPECT_EQ(dlg.m_nResultAtDestroy, c.result) << c.what << ": WM_DESTROY knows how it ended";
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
    }
}

TEST_F(DoModalTest, TheCloseBoxGoesThroughWmCloseAndItsDefaultProcessing) {
    CEditorDlg dlg;
    IdleSteps steps({[&] { PostMessageW(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Exactly one close shows that SC_CLOSE arrived as WM_CLOSE and did not end the dialog by a
    // shortcut.
    EXPECT_EQ(dlg.m_nCloses, 1);
}

TEST_F(DoModalTest, WmDestroyStillReadsTheControls) {
    CFormDlg dlg;
    // The steps depend on their order: the tap picks the edit box, the text goes in, and OK comes
    // last because it destroys the controls.
    IdleSteps steps({
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_WORD)); },
        [&] { PostChars(GetDlgItem(dlg.m_hWnd, IDC_WORD), u"Home"); },
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDOK)); },
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_strWordAtDestroy, CString(u"Home"));
}

TEST_F(DoModalTest, ANestedDialogIsOwnedByTheMainWindowAndReturnsItsOwnResult) {
    CFormDlg main;
    // Set before DoModal, so the main dialog is already the application's main window while it is
    // being created. The later check that it has no owner covers this case.
    TestApp().m_pMainWnd = &main;
    CFormDlg inner;
    INT_PTR innerResult = 0;
    bool mainDisabledDuring = false;
    // The inner loop runs inside the main dialog's command handler, so innerResult is assigned
    // only once the inner dialog has closed.
    main.m_onCommand = [&](CFormDlg&) { innerResult = inner.DoModal(); };
    // The first step opens the inner dialog, the second acts while it is open, and the third
    // reaches the main dialog after control has returned to it.
    IdleSteps steps({
        [&] { PostMessageW(main.m_hWnd, WM_COMMAND, IDC_PICK, 0); },
        [&] {
            // Sampled while the inner dialog is up, because the state to be checked is over by the
            // time DoModal returns.
            mainDisabledDuring = IsWindowEnabled(main.m_hWnd) == FALSE;
            PostKey(GetDlgItem(inner.m_hWnd, IDC_WORD), VK_ESCAPE);
        },
        [&] { Tap(GetDlgItem(main.m_hWnd, IDOK)); },
    });
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(main.m_hOwnerAtInit, nullptr) << "the main window has no owner of its own";
    EXPECT_NE(inner.m_hOwnerAtInit, nullptr);
    EXPECT_TRUE(mainDisabledDuring);
}

TEST_F(DoModalTest, ADialogRunFromANestedOneIsOwnedByItAndDisablesIt) {
    CFormDlg main;
    TestApp().m_pMainWnd = &main;
    CFormDlg inner;
    CFormDlg innermost;
    bool innerDisabledDuring = false;
    // Each command opens the next dialog from within the previous one's handler, so three modal
    // calls are nested and must end from the innermost outwards.
    main.m_onCommand = [&](CFormDlg&) { inner.DoModal(); };
    inner.m_onCommand = [&](CFormDlg&) { innermost.DoModal(); };
    IdleSteps steps({
        [&] { PostMessageW(main.m_hWnd, WM_COMMAND, IDC_PICK, 0); },
        [&] { PostMessageW(inner.m_hWnd, WM_COMMAND, IDC_PICK, 0); },
        [&] {
            innerDisabledDuring = IsWindowEnabled(inner.m_hWnd) == FALSE;
            PostKey(GetDlgItem(innermost.m_hWnd, IDC_WORD), VK_ESCAPE);
        },
        [&] { PostKey(GetDlgItem(inner.m_hWnd, IDC_WORD), VK_ESCAPE); },
        [&] { Tap(GetDlgItem(main.m_hWnd, IDOK)); },
    });
    HWND innerWindow = nullptr;
    // The handle is kept separately because inner.m_hWnd is null again when the owners are
    // compared.
    inner.m_onInit = [&](CFormDlg& self) { innerWindow = self.m_hWnd; };
    EXPECT_EQ(main.DoModal(), IDOK);
    EXPECT_EQ(innermost.m_hOwnerAtInit, innerWindow) << "the dialog it was run from, not the main window";
    EXPECT_TRUE(innerDisabledDuring) << "only the dialog on top takes input";
}

TEST_F(DoModalTest, AMessageBoxOverADialogIsOwnedByIt) {
    CFormDlg dlg;
    int answer = 0;
    HWND owner = nullptr;
    HWND dialog = nullptr;
    dlg.m_onCommand = [&](CFormDlg& self) {
        // Blocks inside the command handler until a button is chosen, so the owner has to be
        // looked up from the next step, while the box is in front.
        answer = self.MessageBox(u"Sure?", u"Wait", MB_YESNO | MB_ICONERROR);
    };
    IdleSteps steps({
        [&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, IDC_PICK, 0); },
        [&] {
            owner = GetWindow(FrontWindow(), GW_OWNER);
            dialog = dlg.m_hWnd;
            Tap(GetDlgItem(FrontWindow(), IDYES));
        },
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDOK)); },
    });
    dlg.DoModal();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(owner, dialog);
    // Without this, the comparison above would also pass if both handles were null.
    EXPECT_NE(owner, nullptr);
}

TEST_F(DoModalTest, ADialogEndedInOnInitDialogIsNeverShown) {
    std::vector<platform::TopLevelEvent> events;
    // The hook ignores which window an event belongs to, so any top-level window being shown would
    // fail the test.
    platform::SetTopLevelHook([&](platform::TopLevelEvent e, HWND) { events.push_back(e); });
    CFormDlg dlg(IDD_MAIN);
    // No idle steps are needed, since the dialog ends itself. The 5 matches no button handled
    // here, so it can only have come from this EndDialog call.
    dlg.m_onInit = [](CFormDlg& self) { self.EndDialog(5); };
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_THAT(events, Not(Contains(platform::TopLevelEvent::Shown)));
}

TEST_F(DoModalTest, AMissingTemplateGivesMinusOneAndNoWindow) {
    CFormDlg dlg(IDD_MISSING);
    // A failed creation gives -1. With no window there is nothing for a step to act on, so the
    // call has to return by itself.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(platform::TopLevelWindows().empty());
}

}  // namespace
}  // namespace vnr::test
