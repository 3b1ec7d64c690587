// The card window's pattern: its OnPaint refills its labels, and it is
// painted again once a dialog over it closes, and only then. And CComboBox,
// which wraps a combo box without taking over its messages.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CComboBox.h"
#include "platform/framework/CDialog.h"
#include "platform/framework/CPaintDC.h"
#include "platform/window/Controls.h"
#include "platform/window/WindowSystem.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;

class CPickDlg : public CDialog {
public:
    CPickDlg() : CDialog(IDD_FORM) { m_bShellFullScreen = FALSE; }
    CComboBox m_wndPick;
    CString m_strPicked;
    CString m_strNoItem;
    WNDPROC m_procAfterAttach = nullptr;
    std::vector<std::u16string> m_shown;

    // Adds the names out of order on purpose: zeta, Alpha, mid are read back as Alpha, mid, zeta,
    // which shows that the list sorts and ignores case. SetCurSel(0) therefore selects Alpha, not
    // the first name added.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_wndPick.Attach(GetDlgItem(m_hWnd, IDC_PICK));
        // Taken right after Attach, so a wrapper that replaced the control's window procedure
        // would show up as something other than ComboBoxProc.
        m_procAfterAttach = vnr::win::Find(m_wndPick.m_hWnd)->proc;
        for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
            m_wndPick.AddString(name);
        }
        for (int i = 0; i < m_wndPick.GetCount(); ++i) {
            CString item;
            m_wndPick.GetLBText(i, item);
            m_shown.emplace_back(item.View());
        }
        m_wndPick.SetCurSel(0);
        return TRUE;
    }

protected:
    // WM_DESTROY reaches a parent before its children are destroyed, so the combo box can still be
    // read here. After DoModal returns it is gone.
    afx_msg void OnDestroy() {
        m_wndPick.GetLBText(m_wndPick.GetCurSel(), m_strPicked);
        // Starts with text in it, so an empty result proves that GetLBText(-1) cleared the string
        // and did not merely leave it alone.
        m_strNoItem = u"stale";
        m_wndPick.GetLBText(-1, m_strNoItem);
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPickDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, ACComboBoxWrapsTheControlWithoutTakingItOverAndLetsGoWhenItIsDestroyed) {
    // Selection starts at Alpha, index 0, and two Down keys take it to index 2, zeta. The handle
    // is copied into control because the wrapper's own m_hWnd is null by the time of the checks.
    CPickDlg dlg;
    HWND control = nullptr;
    IdleSteps steps({[&] {
        control = dlg.m_wndPick.m_hWnd;
        Tap(control);
        PostKey(control, VK_DOWN);
        PostKey(control, VK_DOWN);
        Tap(GetDlgItem(dlg.m_hWnd, IDOK));
    }});
    dlg.DoModal();
    EXPECT_EQ(dlg.m_procAfterAttach, &vnr::win::ComboBoxProc) << "not subclassed";
    EXPECT_THAT(dlg.m_shown, ElementsAre(u"Alpha", u"mid", u"zeta"));
    EXPECT_EQ(dlg.m_strPicked, CString(u"zeta"));
    EXPECT_TRUE(dlg.m_strNoItem.IsEmpty()) << "no item, no text";
    EXPECT_EQ(dlg.m_wndPick.m_hWnd, nullptr) << "the wrapper let go of the destroyed control";
    EXPECT_FALSE(IsWindow(control));
}

TEST_F(FrameworkTest, AWrapperThatGoesAwayLeavesItsControlAlone) {
    CPickDlg dlg;
    bool aliveAfterWrapper = false;
    IdleSteps steps({[&] {
        HWND word = GetDlgItem(dlg.m_hWnd, IDC_WORD);
        {
            // The inner block ends the wrapper's life while the dialog is still running. IDC_WORD
            // is the word box and not a combo box, which does not matter here: only attaching and
            // going out of scope are tested.
            CComboBox temporary;
            temporary.Attach(word);
        }
        aliveAfterWrapper = IsWindow(word) != FALSE;
        Tap(GetDlgItem(dlg.m_hWnd, IDOK));
    }});
    dlg.DoModal();
    EXPECT_TRUE(aliveAfterWrapper);
}

// Counts its paints and refills its labels in each, as the card window does.
class CMainDlg : public CDialog {
public:
    CMainDlg() : CDialog(IDD_MAIN) {}
    int m_nPaints = 0;

protected:
    // CPaintDC must be constructed even though nothing is drawn with it: it begins and ends the
    // paint, which marks the window as painted. Without it WM_PAINT would keep coming and the
    // counts would be meaningless.
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        ++m_nPaints;
        SetDlgItemText(IDC_PAINTED, CString::FromUtf8("Painted " + std::to_string(m_nPaints)));
        SetDlgItemText(IDC_TAP, u"Tap");
    }
    // Runs a nested modal loop, so this handler does not return until the picker closes. The outer
    // test's steps go on running meanwhile.
    afx_msg void OnTap() {
        CPickDlg dlg;
        dlg.DoModal();
    }
    afx_msg void OnAsk() { MessageBox(u"Sure?", u"Wait", MB_YESNO); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_WM_PAINT()
ON_COMMAND(IDC_TAP, OnTap)
ON_COMMAND(IDC_PAINTED, OnAsk)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, TheMainWindowIsPaintedAgainWhenADialogOverItClosesAndOnlyThen) {
    CMainDlg main;
    // Points at a local object; the fixture sets it back to null in SetUp and TearDown, so no
    // later test sees it.
    TestApp().m_pMainWnd = &main;
    std::vector<int> paints;
    // Each step records the count before it acts, so a number shows the result of the step before
    // it.
    auto record = [&] { paints.push_back(main.m_nPaints); };
    IdleSteps steps({
        [&] { record(); },
        [&] { Tap(GetDlgItem(main.m_hWnd, IDC_TAP)); },
        [&] {
            record();
            // The picker is now the front window, so its OK button is looked up there and not in
            // main.
            Tap(GetDlgItem(FrontWindow(), IDOK));
        },
        [&] {
            record();
            Tap(GetDlgItem(main.m_hWnd, IDC_PAINTED));
        },
        [&] {
            record();
            Tap(GetDlgItem(FrontWindow(), IDNO));
        },
        [&] {
            record();
            PostMessageW(main.m_hWnd, WM_COMMAND, IDOK, 0);
        },
    });
    main.DoModal();
    // Shown: 1. The picker open: still 1. Closed: 2. The question open: 2. Answered: 3.
    EXPECT_THAT(paints, ElementsAre(1, 1, 2, 2, 3));
}

}  // namespace
}  // namespace vnr::test
