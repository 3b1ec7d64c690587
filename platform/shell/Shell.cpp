// The handheld shell: full-screen dialogs with the Done button on the
// navigation bar, the menu bar at the bottom, and the input panel above it.
#include "platform/shell/Shell.h"

#include "platform/shell/ShellState.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

namespace {

using vnr::win::Find;
using vnr::win::Window;

bool g_sipUp = false;

bool IsDialog(const Window* w) {
    return w != nullptr &&
           (w->kind == vnr::win::WindowKind::Dialog || w->kind == vnr::win::WindowKind::MessageBox);
}

}  // namespace

namespace vnr::shell {

bool IsSipUp() {
    return g_sipUp;
}

RECT SipRect() {
    const RECT& work = vnr::win::kWorkArea;
    return RECT{work.left, work.bottom - vnr::win::kSipHeight, work.right, work.bottom};
}

HWND MenuBarOf(HWND hwnd) {
    for (HWND h : vnr::win::AllTopLevel()) {
        Window* w = Find(h);
        if (w != nullptr && w->kind == vnr::win::WindowKind::MenuBar && w->owner == hwnd) {
            return h;
        }
    }
    return nullptr;
}

std::optional<RECT> SipButton() {
    for (HWND h : vnr::win::ZOrder()) {
        const Window* w = Find(h);
        if (!IsDialog(w) || !w->Visible()) {
            continue;
        }
        // The top window hides the bar when it reaches over it.
        if (vnr::win::ScreenRect(*w).bottom > vnr::win::kWorkArea.bottom) {
            return std::nullopt;
        }
        const LONG right = vnr::win::kScreenWidth - 2;
        const LONG top = vnr::win::kWorkArea.bottom + (vnr::win::kMenuBarHeight - kSipButtonHeight) / 2;
        return RECT{right - kSipButtonWidth, top, right, top + kSipButtonHeight};
    }
    return std::nullopt;
}

void TapSipButton() {
    SipShowIM(g_sipUp ? SIPF_OFF : SIPF_ON);
}

}  // namespace vnr::shell

BOOL SipShowIM(DWORD dwFlag) {
    bool up = (dwFlag & SIPF_ON) != 0;
    if (up == g_sipUp) {
        return TRUE;
    }
    g_sipUp = up;
    // Every top-level window hears of the change, as from a broadcast.
    for (HWND h : vnr::win::AllTopLevel()) {
        if (IsDialog(Find(h))) {
            SendMessageW(h, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
        }
    }
    return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* pshidi) {
    if (pshidi == nullptr) {
        return FALSE;
    }
    Window* w = Find(pshidi->hDlg);
    if (!IsDialog(w)) {
        return FALSE;
    }
    if ((pshidi->dwMask & SHIDIM_FLAGS) == 0) {
        return TRUE;
    }
    DWORD flags = pshidi->dwFlags;
    HWND hDlg = pshidi->hDlg;
    if ((flags & SHIDIF_DONEBUTTON) != 0) {
        w->dialog.doneButton = true;
    }
    if ((flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_SIZEDLG)) != 0) {
        // The caption moves to the navigation bar; the dialog fills the space
        // between the bars (and the menu bar's too without one).
        w->dialog.fullScreen = true;
        const RECT& work = vnr::win::kWorkArea;
        int bottom = work.bottom;
        if ((flags & SHIDIF_FULLSCREENNOMENUBAR) != 0) {
            bottom = vnr::win::kScreenHeight;
        } else if ((flags & SHIDIF_SIZEDLGFULLSCREEN) == 0 && g_sipUp) {
            bottom -= vnr::win::kSipHeight;
        }
        MoveWindow(hDlg, work.left, work.top, work.right - work.left, bottom - work.top, TRUE);
    }
    if ((flags & SHIDIF_SIPDOWN) != 0) {
        SipShowIM(SIPF_OFF);
    }
    return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (pmbi == nullptr || Find(pmbi->hwndParent) == nullptr) {
        return FALSE;
    }
    // The menu-bar resource holds one placeholder button, which is removed:
    // the bar starts empty whether or not the program has the resource.
    const RECT& work = vnr::win::kWorkArea;
    HWND bar = CreateWindowExW(0, u"MENU_WORKER", u"", WS_POPUP | WS_VISIBLE, work.left, work.bottom,
                               work.right - work.left, vnr::win::kMenuBarHeight, pmbi->hwndParent, 0, nullptr,
                               nullptr);
    if (bar == nullptr) {
        return FALSE;
    }
    pmbi->hwndMB = bar;
    return TRUE;
}

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai, DWORD) {
    if (psai == nullptr || Find(hwnd) == nullptr) {
        return FALSE;
    }
    if (LOWORD(wParam) == WA_INACTIVE) {
        psai->fActive = 0;
        psai->fSipOnDeactivation = g_sipUp ? 1 : 0;
        psai->hwndLastFocus = GetFocus();
    } else {
        psai->fActive = 1;
    }
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai) {
    if (psai == nullptr || Find(hwnd) == nullptr) {
        return FALSE;
    }
    if (wParam == SPI_SETSIPINFO) {
        // Full-screen dialogs keep their size: the panel is drawn over their
        // lower part, which holds nothing of the program's dialogs.
        psai->fSipUp = g_sipUp ? 1 : 0;
    }
    return TRUE;
}
