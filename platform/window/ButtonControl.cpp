// The push button and the default push button: a tap takes the focus and
// tells the parent (BN_CLICKED) when the stylus is lifted; Space clicks the
// focused button.
#include "platform/window/Controls.h"

namespace vnr::win {

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (msg) {
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case WM_LBUTTONUP:
            NotifyParent(hwnd, BN_CLICKED);
            return 0;
        case WM_KEYUP:
            // Space on the focused button clicks it, as a tap does.
            if (wParam == VK_SPACE) {
                NotifyParent(hwnd, BN_CLICKED);
            }
            return 0;
        case BM_CLICK:
            SendMessageW(hwnd, WM_LBUTTONDOWN, 0, 0);
            SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON |
                   ((w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace vnr::win
