// The static control: text (SS_LEFT, SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP)
// or an icon (SS_ICON); with SS_NOTIFY a tap tells the parent (STN_CLICKED).
#include "platform/window/Controls.h"

namespace vnr::win {

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (msg) {
        case WM_LBUTTONDOWN:
            if ((w->style & SS_NOTIFY) != 0) {
                NotifyParent(hwnd, STN_CLICKED);
            }
            return 0;
        case STM_SETICON: {
            HICON old = w->icon;
            w->icon = reinterpret_cast<HICON>(wParam);
            Invalidate(hwnd, nullptr);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(w->icon);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace vnr::win
