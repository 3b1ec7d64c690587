// The window calls of Window.h, on the model of WindowSystem.h.
#include <algorithm>

#include "platform/window/Controls.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

using vnr::win::Find;
using vnr::win::Window;

namespace {

// Copies at most max - 1 characters and ends the buffer with a zero, which the result does not
// count. For "Hello" and max 4, n is min(5, 3) = 3: the buffer holds "Hel" and a zero, and 3 is
// returned. A null buffer or a max below 1 gets nothing written.
int CopyText(const std::u16string& text, LPWSTR out, int max) {
    if (out == nullptr || max <= 0) {
        return 0;
    }
    int n = std::min(static_cast<int>(text.size()), max - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
    return n;
}

}  // namespace

// Checks class and parent, then lets CreateWindowObject build the window, which sends WM_CREATE
// before this returns. The result is also null when the WM_CREATE handler answers -1 or destroys
// the window.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, int nID, HINSTANCE, LPVOID lpParam) {
    // An atom is a small integer carried in the pointer, so it has to be turned away before the
    // lookup reads it as a string.
    if (lpClassName == nullptr || IS_INTRESOURCE(lpClassName)) {
        return nullptr;
    }
    auto cls = vnr::win::FindWindowClass(lpClassName);
    // Only WS_CHILD makes a live parent mandatory. Without that style hWndParent may be null, and
    // a live one supplies the owner instead.
    if (!cls || ((dwStyle & WS_CHILD) != 0 && Find(hWndParent) == nullptr)) {
        return nullptr;
    }
    vnr::win::CreateParams p;
    p.kind = cls->kind;
    p.proc = cls->proc;
    p.style = dwStyle;
    p.exStyle = dwExStyle;
    // The rectangle holds edges, not sizes: X 10 with nWidth 100 gives right 110. For a child the
    // edges are relative to the parent's client area.
    p.rect = RECT{X, Y, X + nWidth, Y + nHeight};
    p.parent = hWndParent;
    p.id = nID;
    p.text = lpWindowName != nullptr ? lpWindowName : u"";
    p.param = lpParam;
    return vnr::win::CreateWindowObject(p);
}

BOOL IsWindow(HWND hWnd) {
    return Find(hWnd) != nullptr ? TRUE : FALSE;
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
    return vnr::win::IsDescendant(hWndParent, hWnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
    return vnr::win::DestroyWindowTree(hWnd) ? TRUE : FALSE;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return 0;
    }
    switch (nIndex) {
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWL_ID:
            return w->id;
        case GWL_USERDATA:
            return w->userData;
        default:
            return 0;
    }
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return 0;
    }
    // Must be read before the switch overwrites it. A stored 0 and a failed call look the same to
    // the caller.
    LONG old = GetWindowLongW(hWnd, nIndex);
    switch (nIndex) {
        // Writes the bits alone. ShowWindow and EnableWindow are the calls that change WS_VISIBLE
        // and WS_DISABLED together with messages, repainting and focus.
        case GWL_STYLE:
            w->style = static_cast<DWORD>(dwNewLong);
            break;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(dwNewLong);
            break;
        case GWL_ID:
            w->id = dwNewLong;
            break;
        case GWL_USERDATA:
            w->userData = dwNewLong;
            break;
        default:
            return 0;
    }
    return old;
}

// Looks at direct children only, in list order, so the first of two children with the same id is
// the one found.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr) {
        return nullptr;
    }
    for (HWND child : dlg->children) {
        Window* c = Find(child);
        if (c != nullptr && c->id == nIDDlgItem) {
            return child;
        }
    }
    return nullptr;
}

// A top-level window reports 0 whatever its id field holds.
int GetDlgCtrlID(HWND hWnd) {
    Window* w = Find(hWnd);
    return w != nullptr && !w->IsTopLevel() ? w->id : 0;
}

// The text travels as a message, so the window's own procedure can react to it; DefWindowProcW
// does the storing when the message gets that far.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (Find(hWnd) == nullptr) {
        return FALSE;
    }
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (Find(hWnd) == nullptr) {
        // Leaves an empty string for a dead window, so a caller that ignores the result does not
        // read an unset buffer.
        if (lpString != nullptr && nMaxCount > 0) {
            lpString[0] = 0;
        }
        return 0;
    }
    return static_cast<int>(
        SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd) {
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    return SetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

// An absent item needs no check here: GetDlgItem's null makes GetWindowTextW empty the buffer and
// return 0.
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    return static_cast<UINT>(GetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString, cchMax));
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item != nullptr ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    Window* w = Find(hWnd);
    if (w == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = vnr::win::ScreenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
    Window* w = Find(hWnd);
    if (w == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = vnr::win::ClientRect(*w);
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* lpPoint) {
    Window* w = Find(hWnd);
    if (w == nullptr || lpPoint == nullptr) {
        return FALSE;
    }
    // The origin adds up the offsets of the ancestors. A child at (5, 8) in a captionless
    // top-level parent at (100, 50) has origin (105, 58), so the point (1, 1) becomes (106, 59).
    POINT o = vnr::win::ClientOrigin(*w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    if (Find(hWnd) == nullptr) {
        return FALSE;
    }
    vnr::win::MoveWindowObject(hWnd, RECT{X, Y, X + nWidth, Y + nHeight});
    // Sent after the move, so a handler that asks for the client area gets the new one. It goes
    // out even when only the position changed.
    SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(nWidth), static_cast<WORD>(nHeight)));
    return TRUE;
}

// Any command other than SW_HIDE shows the window. The result is the visibility before the call,
// not success.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    if (Find(hWnd) == nullptr) {
        return FALSE;
    }
    return vnr::win::ShowWindowObject(hWnd, nCmdShow != SW_HIDE) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    Window* w = Find(hWnd);
    return w != nullptr && vnr::win::ReallyVisible(*w) ? TRUE : FALSE;
}

// The result tells whether the window was disabled before the call. If the state already matches,
// no message is sent.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    BOOL wasDisabled = w->Enabled() ? FALSE : TRUE;
    if ((bEnable != FALSE) == w->Enabled()) {
        return wasDisabled;
    }
    if (bEnable != FALSE) {
        w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
        w->style |= WS_DISABLED;
        // The style is changed first, so a WM_KILLFOCUS handler already sees the window as
        // disabled.
        if (vnr::win::FocusObject() == hWnd) {
            vnr::win::SetFocusObject(nullptr);
        }
    }
    SendMessageW(hWnd, WM_ENABLE, bEnable != FALSE ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    Window* w = Find(hWnd);
    return w != nullptr && w->Enabled() ? TRUE : FALSE;
}

HWND SetFocus(HWND hWnd) {
    return vnr::win::SetFocusObject(hWnd);
}
HWND GetFocus() {
    return vnr::win::FocusObject();
}

BOOL SetForegroundWindow(HWND hWnd) {
    // A child handle stands for its top-level window, since only those have a place in the
    // z-order.
    HWND root = vnr::win::RootOf(hWnd);
    Window* w = Find(root);
    if (w == nullptr) {
        return FALSE;
    }
    vnr::win::RaiseWithOwned(root);
    // A hidden or disabled window is still raised, and the call still succeeds, but it is not made
    // active.
    if (w->Visible() && w->Enabled()) {
        vnr::win::Activate(root);
    }
    return TRUE;
}

HWND GetForegroundWindow() {
    return vnr::win::ActiveObject();
}
HWND GetActiveWindow() {
    return vnr::win::ActiveObject();
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL) {
    if (Find(hWnd) == nullptr) {
        return FALSE;
    }
    vnr::win::Invalidate(hWnd, lpRect);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    if (lpRect == nullptr || !w->invalid) {
        w->invalid.reset();
        return TRUE;
    }
    // The invalid region is kept as one rectangle: only a part that covers it
    // validates it.
    const RECT& r = *w->invalid;
    // With (10, 10, 50, 50) invalid, validating (0, 0, 60, 60) clears it, while (0, 0, 30, 60)
    // leaves the whole rectangle pending.
    if (lpRect->left <= r.left && lpRect->top <= r.top && lpRect->right >= r.right &&
        lpRect->bottom >= r.bottom) {
        w->invalid.reset();
    }
    return TRUE;
}

// Only reads the pending rectangle; BeginPaint or ValidateRect clears it. A null lpRect just asks
// whether anything is pending.
BOOL GetUpdateRect(HWND hWnd, RECT* lpRect, BOOL) {
    Window* w = Find(hWnd);
    if (w == nullptr || !w->invalid) {
        if (lpRect != nullptr) {
            *lpRect = RECT{0, 0, 0, 0};
        }
        return FALSE;
    }
    if (lpRect != nullptr) {
        *lpRect = *w->invalid;
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return FALSE;
    }
    // Paints at once instead of waiting for NextWindowToPaint to pick the window. Nothing is sent
    // while it or an ancestor is hidden.
    if (w->invalid && vnr::win::ReallyVisible(*w)) {
        SendMessageW(hWnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    Window* w = Find(hWnd);
    if (w == nullptr || lpPaint == nullptr) {
        return nullptr;
    }
    // The window handle itself serves as the device context, which is why EndPaint has nothing to
    // release.
    lpPaint->hdc = reinterpret_cast<HDC>(hWnd);
    lpPaint->fErase = TRUE;
    lpPaint->rcPaint = w->invalid.value_or(RECT{0, 0, 0, 0});
    // Ends the paint request, and must come after rcPaint is taken. If the rectangle stayed,
    // NextWindowToPaint would keep finding this window.
    w->invalid.reset();
    return lpPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT*) {
    return Find(hWnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return nullptr;
    }
    // CreateWindowObject sets a parent or an owner, not both, so the fallback only matters for
    // top-level windows.
    return w->parent != nullptr ? w->parent : w->owner;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return nullptr;
    }
    std::vector<HWND> siblings;
    // Children are ordered by their parent's list, top-level windows by the z-order.
    if (Window* parent = Find(w->parent)) {
        siblings = parent->children;
    } else {
        siblings = vnr::win::ZOrder();
    }
    // A menu bar is not in the z-order, so the search ends at end() and GW_HWNDNEXT and
    // GW_HWNDPREV give null for it.
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
        case GW_OWNER:
            return w->owner;
        case GW_CHILD:
            return w->children.empty() ? nullptr : w->children.front();
        case GW_HWNDFIRST:
            return siblings.empty() ? nullptr : siblings.front();
        case GW_HWNDLAST:
            return siblings.empty() ? nullptr : siblings.back();
        case GW_HWNDNEXT:
            return it == siblings.end() || std::next(it) == siblings.end() ? nullptr : *std::next(it);
        case GW_HWNDPREV:
            return it == siblings.end() || it == siblings.begin() ? nullptr : *std::prev(it);
        default:
            return nullptr;
    }
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hWnd);
    if (w == nullptr) {
        return 0;
    }
    switch (Msg) {
        case WM_SETTEXT:
            w->text = lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            // A caption is drawn by the frame or the navigation bar; only a
            // control's own area needs painting again.
            if (!w->IsTopLevel()) {
                vnr::win::Invalidate(hWnd, nullptr);
            }
            return TRUE;
        case WM_GETTEXT:
            return CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        // Drops the pending rectangle without drawing, so a procedure that leaves WM_PAINT to this
        // default is not asked again and again.
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved, so they are masked off: 0xF063 &
            // 0xFFF0 is 0xF060, which is SC_CLOSE. Sending WM_CLOSE rather than destroying here
            // lets the window's procedure refuse.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                SendMessageW(hWnd, WM_CLOSE, 0, 0);
            }
            return 0;
        // Swaps the handle in the chosen slot and returns the previous one. Neither icon is
        // destroyed here.
        case WM_SETICON: {
            HICON& slot = wParam == ICON_BIG ? w->icon : w->smallIcon;
            HICON old = slot;
            slot = reinterpret_cast<HICON>(lParam);
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            return 0;
    }
}
