// CWnd's operations on a running dialog, and the strings and icons of the
// program's resources.
#include <gmock/gmock.h>

#include "FrameworkTest.h"
#include "platform/framework/CDialog.h"
#include "platform/window/Icons.h"

namespace vnr::test {
namespace {

// Runs a real modal dialog that records its rectangle before and after CenterWindow, then reads
// the program's string and icon resources directly. The dialog keeps what it saw in members
// because the checks run after DoModal has returned. An idle step posts IDOK, which ends the modal
// loop.
class CPlainDlg : public CDialog {
public:
    explicit CPlainDlg(UINT id, BOOL fullScreen) : CDialog(id) { m_bShellFullScreen = fullScreen; }
    RECT m_before{};
    RECT m_after{};
    CString m_strText;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetWindowRect(m_hWnd, &m_before);
        CenterWindow();
        GetWindowRect(m_hWnd, &m_after);
        SetWindowText(u"Renamed");
        GetWindowText(m_strText);
        return TRUE;
    }
};

struct CenterCase {
    const char* what;
    UINT templateId;
    BOOL fullScreen;
    RECT before;
    RECT after;
};

TEST_F(FrameworkTest, CenterWindowCentresOverTheWorkAreaAndLeavesAFullScreenDialogInPlace) {
    // The 206 by 188 dialog ends up centred in the area from 0,26 to 240,294: (240 - 206) / 2 = 17
    // and 26 + (268 - 188) / 2 = 66.
    const CenterCase cases[] = {
        {"a dialog at its template's 0,0", IDD_EDITOR, FALSE, {0, 0, 206, 188}, {17, 66, 223, 254}},
        {"a full-screen dialog", IDD_EDITOR, TRUE, {0, 26, 240, 294}, {0, 26, 240, 294}},
    };
    for (const CenterCase& c : cases) {
        ResetScreen();
        CPlainDlg dlg(c.templateId, c.fullScreen);
        // The lambda captures by reference and reads m_hWnd when it runs, since there is no window
        // before DoModal.
        IdleSteps steps({[&] { PostMessageW(dlg.m_hWnd, WM_COMMAND, IDOK, 0); }});
        dlg.DoModal();
        EXPECT_EQ(dlg.m_before, c.before) << c.what;
        EXPECT_EQ(dlg.m_after, c.after) << c.what;
        EXPECT_EQ(dlg.m_strText, CString(u"Renamed")) << c.what;
    }
}

TEST(ProgramResources, StringsComeWholeCutToTheBufferOrAsAPointer) {
    WCHAR buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadStringW(AfxGetInstanceHandle(), IDS_GREETING, buffer, 32), 11);
    EXPECT_EQ(std::u16string(buffer), u"Hello, card");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Room for 6 units takes 5 characters and the terminator, so 5 is returned.
    EXPECT_EQ(LoadStringW(AfxGetInstanceHandle(), IDS_GREETING, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Hello") << "cut, and terminated";
    const WCHAR* direct = nullptr;
    // With a length of 0 the call stores a pointer to the resource text itself. That text need not
    // be terminated, hence the explicit 11 below.
    EXPECT_EQ(LoadStringW(AfxGetInstanceHandle(), IDS_GREETING, reinterpret_cast<LPWSTR>(&direct), 0), 11);
    EXPECT_EQ(std::u16string(direct, 11), u"Hello, card");
    buffer[0] = u'#';
    EXPECT_EQ(LoadStringW(AfxGetInstanceHandle(), IDS_EMPTY_SLOT, buffer, 32), 0);
    EXPECT_EQ(buffer[0], 0) << "a missing string gives an empty one";
}

TEST(ProgramResources, IconsLoadByTheirIdAndAMissingOneIsNull) {
    HICON icon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_TINY));
    EXPECT_EQ(win::IconResourceId(icon), IDI_TINY);
    EXPECT_EQ(LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_TINY + 1)), nullptr);
}

}  // namespace
}  // namespace vnr::test
