/*
 * Binds wrapper objects to window handles through one map and routes window messages to them.
 * Attach enters a wrapper in the map, and the window's destruction or Detach takes it out.
 * AfxWndProc looks the wrapper up and calls WindowProc, which tries the message map through
 * OnWndMsg and hands what no entry takes to DefWindowProc. The message in progress is kept in the
 * wrapper, so handlers, which take no arguments, can still ask for its default processing.
 */
#include "platform/framework/CWnd.h"

#include <algorithm>
#include <unordered_map>

#include "platform/framework/CWinApp.h"
#include "platform/window/WindowSystem.h"

namespace {

// The wrappers that own window handles. A wrapper lets go of its handle when
// the window is destroyed; it never destroys a window itself.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

void ForgetDestroyed(HWND hWnd) {
    auto& map = PermanentMap();
    auto it = map.find(hWnd);
    if (it != map.end()) {
        // With the handle cleared here, a later Detach or destructor does nothing and cannot
        // remove another wrapper's entry should the handle value be used again.
        it->second->m_hWnd = nullptr;
        map.erase(it);
    }
}

// The whole text of a window; empty for no window.
int ReadText(HWND hWnd, CString& rString) {
    int length = hWnd != nullptr ? GetWindowTextLengthW(hWnd) : 0;
    if (length <= 0) {
        rString.Empty();
        return 0;
    }
    WCHAR* buffer = rString.GetBuffer(length);
    // The limit counts the terminating null: a text of 5 characters is read with a limit of 6.
    int copied = GetWindowTextW(hWnd, buffer, length + 1);
    rString.ReleaseBuffer(copied);
    return copied;
}

void WatchDestruction() {
    static bool installed = false;
    if (!installed) {
        vnr::win::SetDestroyObserver(&ForgetDestroyed);
        installed = true;
    }
}

}  // namespace

CWnd::~CWnd() {
    Detach();
}

BOOL CWnd::Attach(HWND hWndNew) {
    // A wrapper has at most one handle and a handle at most one wrapper; a refused call changes
    // neither.
    if (hWndNew == nullptr || m_hWnd != nullptr || !IsWindow(hWndNew) ||
        FromHandlePermanent(hWndNew) != nullptr) {
        return FALSE;
    }
    WatchDestruction();
    m_hWnd = hWndNew;
    PermanentMap()[hWndNew] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND old = m_hWnd;
    if (old != nullptr) {
        PermanentMap().erase(old);
        m_hWnd = nullptr;
    }
    return old;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto& map = PermanentMap();
    auto it = map.find(hWnd);
    return it == map.end() ? nullptr : it->second;
}

LRESULT CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (wnd == nullptr) {
        // Messages that come before Attach or after Detach still reach the window class's own
        // procedure.
        vnr::win::Window* w = vnr::win::Find(hWnd);
        return w != nullptr && w->classProc != nullptr ? w->classProc(hWnd, message, wParam, lParam) : 0;
    }
    // Handlers may send messages of their own; Default() must still see the
    // one it was called for.
    MSG saved = wnd->m_currentMsg;
    wnd->m_currentMsg = MSG{hWnd, message, wParam, lParam};
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // A handler may have destroyed the window or deleted the wrapper. Both remove the map entry,
    // so the wrapper is touched again only if the map still names it.
    if (FromHandlePermanent(hWnd) == wnd) {
        wnd->m_currentMsg = saved;
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    (void)lParam;
    const AFX_MSGMAP_ENTRY* entry = nullptr;
    if (message == WM_COMMAND) {
        // The high word is the notification code and the low word the control's ID, so a click on
        // IDOK (1) looks for code 0 and ID 1.
        entry = FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    } else {
        entry = FindMessageEntry(message, 0, 0);
    }
    if (entry == nullptr) {
        return false;
    }
    (this->*(entry->pfn))();
    // Whatever Default() returned inside the handler is dropped; the sender gets 0.
    if (pResult != nullptr) {
        *pResult = 0;
    }
    return true;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    vnr::win::Window* w = vnr::win::Find(m_hWnd);
    if (w == nullptr) {
        return 0;
    }
    // Calling AfxWndProc from here would lead back through WindowProc and recurse without end, so
    // windows of that class get the system's default processing.
    WNDPROC proc =
        w->classProc != nullptr && w->classProc != &CWnd::AfxWndProc ? w->classProc : &DefWindowProcW;
    return proc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    return DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam);
}

void CWnd::OnPaint() {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString) {
    SetDlgItemTextW(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    return ReadText(GetDlgItem(m_hWnd, nID), rString);
}

void CWnd::SetWindowText(LPCWSTR lpszString) {
    SetWindowTextW(m_hWnd, lpszString);
}

void CWnd::GetWindowText(CString& rString) const {
    ReadText(m_hWnd, rString);
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
    if (lpszCaption == nullptr && AfxGetApp() != nullptr) {
        lpszCaption = AfxGetApp()->m_pszAppName;
    }
    return MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    vnr::win::Window* w = vnr::win::Find(m_hWnd);
    if (w == nullptr) {
        return;
    }
    // Over the owner (or the alternate one) when it is shown, else over the
    // screen's work area; kept inside the work area.
    RECT area = vnr::win::kWorkArea;
    HWND center =
        pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : (w->parent != nullptr ? w->parent : w->owner);
    if (IsWindowVisible(center)) {
        GetWindowRect(center, &area);
    }
    RECT r = vnr::win::ScreenRect(*w);
    LONG width = r.right - r.left;
    LONG height = r.bottom - r.top;
    // Half of the spare room goes on each side: a width of 200 in an area from 0 to 240 gives 20.
    LONG x = area.left + (area.right - area.left - width) / 2;
    LONG y = area.top + (area.bottom - area.top - height) / 2;
    const RECT& work = vnr::win::kWorkArea;
    // The left and top limits are applied last, so a window larger than the work area keeps its
    // top left corner visible and runs over at the right or bottom.
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    if (w->parent != nullptr) {
        // A child's position counts from its parent's client area, while the sums above are in
        // screen coordinates.
        POINT origin = vnr::win::ClientOrigin(*vnr::win::Find(w->parent));
        x -= origin.x;
        y -= origin.y;
    }
    if (x != w->rect.left || y != w->rect.top) {
        MoveWindow(m_hWnd, x, y, width, height, TRUE);
    }
}

BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}

BOOL CWnd::DestroyWindow() {
    return ::DestroyWindow(m_hWnd);
}
