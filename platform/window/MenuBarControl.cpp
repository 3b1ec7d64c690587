// The menu bar: a tap on one of its toolbar buttons sends the button's
// command to the window the bar belongs to.
#include "platform/window/Controls.h"

namespace vnr::win {

// Places the buttons side by side from the bar's left edge. It adds one rectangle per entry,
// separators included, so an index into the result is also an index into menuBar.buttons, which
// MenuBarProc relies on.
std::vector<RECT> MenuBarButtonRects(const Window& bar) {
    std::vector<RECT> rects;
    LONG x = bar.rect.left;
    LONG height = bar.menuBar.buttonSize.cy;
    // Centres the row in the bar: buttons 20 high in a bar 26 high start 3 below its top.
    LONG top = bar.rect.top + (bar.rect.bottom - bar.rect.top - height) / 2;
    for (const ToolbarButton& b : bar.menuBar.buttons) {
        LONG width = b.id == 0 ? kSeparatorWidth : bar.menuBar.buttonSize.cx;
        rects.push_back(RECT{x, top, x + width, top + height});
        x += width;
    }
    return rects;
}

LRESULT MenuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    if (msg != WM_LBUTTONUP) {
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    POINT p{static_cast<short>(LOWORD(static_cast<WPARAM>(lParam))),
            static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)))};
    std::vector<RECT> rects = MenuBarButtonRects(*w);
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        int id = w->menuBar.buttons[i].id;
        // Right and bottom edges are exclusive, so a tap on the edge two buttons share hits just
        // the right-hand one. An id of 0 is a separator, which takes up room but sends nothing.
        if (id != 0 && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            SendMessageW(w->owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(hwnd));
            break;
        }
    }
    return 0;
}

}  // namespace vnr::win
