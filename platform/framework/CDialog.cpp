#include "platform/framework/CDialog.h"

#include "platform/framework/CWinApp.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "platform/window/WindowSystem.h"

namespace {

// The menu-bar resource every modal dialog's command bar is made from.
constexpr UINT kMenuBarId = 28700;
// Full screen, the Done button, the input panel down.
constexpr DWORD kShellFullScreenFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;

bool OwnedBy(HWND candidate, HWND owner) {
    for (HWND h = candidate; h != nullptr; h = GetWindow(h, GW_OWNER)) {
        if (h == owner) {
            return true;
        }
    }
    return false;
}

// The window of a family that takes input: the frontmost shown and enabled
// one among a top-level window and those it owns, so that a dialog run from
// a dialog is owned by it, not by the window underneath both.
HWND LastActivePopup(HWND root) {
    for (HWND h : vnr::win::ZOrder()) {
        if (IsWindowVisible(h) && IsWindowEnabled(h) && OwnedBy(h, root)) {
            return h;
        }
    }
    return root;
}

// The owner of a modal dialog: its parent's window, else the application's
// main window (never the dialog itself), or the dialog in front of either.
HWND ModalOwner(const CWnd* self, CWnd* parent) {
    HWND owner = nullptr;
    if (parent != nullptr) {
        owner = parent->GetSafeHwnd();
    } else if (CWinApp* app = AfxGetApp();
               app != nullptr && app->m_pMainWnd != self && app->m_pMainWnd != nullptr) {
        owner = app->m_pMainWnd->GetSafeHwnd();
    }
    HWND root = vnr::win::RootOf(owner);
    return root != nullptr ? LastActivePopup(root) : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    const vnr::res::ResourceFile* resources = vnr::res::ProgramResources();
    std::optional<vnr::res::DialogTemplate> tmpl =
        resources != nullptr ? resources->LoadDialog(static_cast<std::uint16_t>(m_nIDTemplate))
                             : std::nullopt;
    if (!tmpl || m_hWnd != nullptr) {
        return -1;
    }
    HWND owner = ModalOwner(this, m_pParentWnd);
    bool disabledOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disabledOwner) {
        EnableWindow(owner, FALSE);
    }
    m_nModalResult = -1;
    HWND hDlg = vnr::win::CreateDialogFromTemplate(*tmpl, static_cast<int>(m_nIDTemplate), owner,
                                                   &CWnd::AfxWndProc, 0, [this](HWND h) { Attach(h); });
    INT_PTR result = -1;
    if (hDlg != nullptr) {
        result = vnr::win::RunModalLoop(hDlg);
        if (result != -1) {
            m_nModalResult = static_cast<int>(result);
        }
    }
    // The owner is enabled first, so that hiding the dialog hands activation
    // back to it.
    if (disabledOwner && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    if (m_hWnd != nullptr) {
        ShowWindow(m_hWnd, SW_HIDE);
        ::DestroyWindow(m_hWnd);
    }
    Detach();
    if (m_pCommandBar) {
        m_pCommandBar->DestroyWindow();
        m_pCommandBar.reset();
    }
    return result;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    ::EndDialog(m_hWnd, nResult);
}

CCeCommandBar* CDialog::GetCommandBar() const {
    return m_pCommandBar.get();
}

void CDialog::CreateCommandBar() {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof(mbi);
    mbi.hwndParent = m_hWnd;
    mbi.nToolBarId = kMenuBarId;
    mbi.hInstRes = AfxGetInstanceHandle();
    if (!SHCreateMenuBar(&mbi)) {
        return;
    }
    m_pCommandBar = std::make_unique<CCeCommandBar>();
    m_pCommandBar->Attach(mbi.hwndMB);
}

BOOL CDialog::OnInitDialog() {
    if (m_bShellFullScreen) {
        SetForegroundWindow();
        SHINITDLGINFO info{SHIDIM_FLAGS, m_hWnd, kShellFullScreenFlags};
        SHInitDialog(&info);
    }
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}
void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
        case WM_INITDIALOG:
            CreateCommandBar();
            *pResult = OnInitDialog();
            return true;
        case WM_ACTIVATE:
            SHHandleWMActivate(m_hWnd, wParam, lParam, &m_sai, 0);
            break;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(m_hWnd, wParam, lParam, &m_sai);
            break;
        default:
            break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
