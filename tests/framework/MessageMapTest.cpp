// Message maps: entries bound to handlers, a class's map falling through to
// its base's, and the CDialog map that ends a dialog on IDOK and IDCANCEL.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/shell/ShellState.h"

namespace vnr::test {
namespace {

class CTapDlg : public CDialog {
public:
    // The two label counters stay separate from m_nOKs so a test can tell which map entry a
    // command went through.
    CTapDlg() : CDialog(IDD_MAIN) {}
    int m_nTaps = 0;
    int m_nOKs = 0;

    // Counts first, then lets CDialog::OnOK end the dialog with IDOK. Without the base call
    // DoModal would not return after the posted IDOK.
    void OnOK() override {
        ++m_nOKs;
        CDialog::OnOK();
    }

protected:
    afx_msg void OnTap() { ++m_nTaps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTapDlg, CDialog)
ON_COMMAND(IDC_TAP, OnTap)
END_MESSAGE_MAP()

// Adds an entry of its own; everything else is its base's.
class CCountingTapDlg : public CTapDlg {
public:
    int m_nPaintedTaps = 0;

protected:
    afx_msg void OnPaintedTap() { ++m_nPaintedTaps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingTapDlg, CTapDlg)
ON_COMMAND(IDC_PAINTED, OnPaintedTap)
END_MESSAGE_MAP()

class CFocusDlg : public CDialog {
public:
    CFocusDlg() : CDialog(IDD_FORM) { m_bShellFullScreen = FALSE; }
    int m_nFocused = 0;

protected:
    // Raises the input panel from the handler, so the test can see both that the entry ran and
    // that its effect reached the shell.
    afx_msg void OnWordFocus() {
        ++m_nFocused;
        SipShowIM(SIPF_ON);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFocusDlg, CDialog)
ON_EN_SETFOCUS(IDC_WORD, OnWordFocus)
END_MESSAGE_MAP()

using MessageMapTest = FrameworkTest;

// The steps run while DoModal is pumping messages, since dlg.m_hWnd is a live window only then.
// They capture dlg by reference and read the handle when they run, not when the list is built.
TEST_F(MessageMapTest, ATapOnANotifyingLabelReachesItsCommandEntry) {
    CTapDlg dlg;
    IdleSteps steps({
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_TAP)); },
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_PAINTED)); },
        [&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0); },
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nTaps, 1) << "a label without an entry does nothing";
    EXPECT_EQ(dlg.m_nOKs, 1) << "IDOK reaches the override through CDialog's map";
}

// IDC_PAINTED is found in the derived map, IDC_TAP one level up in CTapDlg's, and IDCANCEL two
// levels up in CDialog's, so one run walks the whole chain.
TEST_F(MessageMapTest, ADerivedMapFallsThroughToItsBases) {
    CCountingTapDlg dlg;
    IdleSteps steps({
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_TAP)); },
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_PAINTED)); },
        [&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, IDCANCEL, 0); },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nTaps, 1);
    EXPECT_EQ(dlg.m_nPaintedTaps, 1);
}

struct LookupCase {
    const char* what;
    UINT message;
    UINT code;
    UINT id;
    bool found;
};

// Looks entries up directly, with no window created. BN_CLICKED is 0, so a plain command and a
// click carry the same code; EN_SETFOCUS differs, and IDC_TAP is then not found although its id is
// mapped.
TEST_F(MessageMapTest, EntriesMatchMessageNotificationAndId) {
    CCountingTapDlg dlg;
    const LookupCase cases[] = {
        {"its own command", WM_COMMAND, 0, IDC_PAINTED, true},
        {"its base's command", WM_COMMAND, 0, IDC_TAP, true},
        {"CDialog's IDOK", WM_COMMAND, 0, IDOK, true},
        {"CDialog's IDCANCEL", WM_COMMAND, BN_CLICKED, IDCANCEL, true},
        {"another notification of a mapped id", WM_COMMAND, EN_SETFOCUS, IDC_TAP, false},
        {"an id nobody maps", WM_COMMAND, 0, 4242, false},
        {"a message nobody maps", WM_PAINT, 0, 0, false},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(dlg.FindMessageEntry(c.message, c.code, c.id) != nullptr, c.found) << c.what;
    }
}

TEST_F(MessageMapTest, EnSetFocusReachesItsEntryWhenTheBoxIsTapped) {
    CFocusDlg dlg;
    bool sipUpAfterTap = false;
    IdleSteps steps({
        [&] { EXPECT_EQ(dlg.m_nFocused, 0) << "the OK button has the first focus"; },
        [&] { Tap(GetDlgItem(dlg.m_hWnd, IDC_WORD)); },
        [&] {
            // Read while the dialog is still open, before the posted IDOK is handled, so that
            // closing it cannot affect the answer.
            sipUpAfterTap = vnr::shell::IsSipUp();
            PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0);
        },
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nFocused, 1);
    EXPECT_TRUE(sipUpAfterTap);
}

}  // namespace
}  // namespace vnr::test
