// The drop-down-list combo box: a list the owner chooses from, never types
// into; with CBS_SORT each string is sorted into place as it is added.
#include <algorithm>

#include "platform/window/Controls.h"

namespace vnr::win {
namespace {

int Count(const Window& w) {
    return static_cast<int>(w.combo.items.size());
}

bool ValidIndex(const Window& w, WPARAM index) {
    auto i = static_cast<std::intptr_t>(index);
    return i >= 0 && i < Count(w);
}

void SyncText(Window& w) {
    w.text = w.combo.curSel >= 0 ? w.combo.items[static_cast<size_t>(w.combo.curSel)] : std::u16string();
}

int Insert(HWND hwnd, Window& w, std::intptr_t at, LPCWSTR text) {
    std::u16string item = text != nullptr ? text : u"";
    auto& items = w.combo.items;
    size_t pos = items.size();
    if ((w.style & CBS_SORT) != 0 && at < 0) {
        auto it = std::upper_bound(
            items.begin(), items.end(), item,
            [](const std::u16string& a, const std::u16string& b) { return CompareItems(a, b) < 0; });
        pos = static_cast<size_t>(it - items.begin());
    } else if (at >= 0) {
        if (at > Count(w)) {
            return CB_ERR;
        }
        pos = static_cast<size_t>(at);
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), item);
    if (w.combo.curSel >= static_cast<int>(pos)) {
        ++w.combo.curSel;
    }
    Invalidate(hwnd, nullptr);
    return static_cast<int>(pos);
}

int FindExact(const Window& w, WPARAM start, LPCWSTR text) {
    std::u16string_view wanted = text != nullptr ? text : u"";
    int n = Count(w);
    int first = ValidIndex(w, start) ? static_cast<int>(start) + 1 : 0;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        if (CompareItems(w.combo.items[static_cast<size_t>(i)], wanted) == 0) {
            return i;
        }
    }
    return CB_ERR;
}

void Select(HWND hwnd, Window& w, int index) {
    w.combo.curSel = index;
    SyncText(w);
    Invalidate(hwnd, nullptr);
}

void UserSelect(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (w == nullptr || index == w->combo.curSel) {
        return;
    }
    Select(hwnd, *w, index);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (msg) {
        case CB_ADDSTRING:
            return Insert(hwnd, *w, -1, reinterpret_cast<LPCWSTR>(lParam));
        case CB_INSERTSTRING: {
            auto at = static_cast<std::intptr_t>(wParam);
            return Insert(hwnd, *w, at < 0 ? Count(*w) : at, reinterpret_cast<LPCWSTR>(lParam));
        }
        case CB_DELETESTRING: {
            if (!ValidIndex(*w, wParam)) {
                return CB_ERR;
            }
            auto i = static_cast<int>(wParam);
            w->combo.items.erase(w->combo.items.begin() + i);
            if (w->combo.curSel == i) {
                w->combo.curSel = -1;
            } else if (w->combo.curSel > i) {
                --w->combo.curSel;
            }
            SyncText(*w);
            Invalidate(hwnd, nullptr);
            return Count(*w);
        }
        case CB_RESETCONTENT:
            w->combo.items.clear();
            Select(hwnd, *w, -1);
            return CB_OKAY;
        case CB_GETCOUNT:
            return Count(*w);
        case CB_GETCURSEL:
            return w->combo.curSel;
        case CB_SETCURSEL:
            if (!ValidIndex(*w, wParam)) {
                Select(hwnd, *w, -1);
                return CB_ERR;
            }
            Select(hwnd, *w, static_cast<int>(wParam));
            return w->combo.curSel;
        case CB_GETLBTEXTLEN:
            return ValidIndex(*w, wParam) ? static_cast<LRESULT>(w->combo.items[wParam].size()) : CB_ERR;
        case CB_GETLBTEXT: {
            if (!ValidIndex(*w, wParam) || lParam == 0) {
                return CB_ERR;
            }
            const std::u16string& item = w->combo.items[wParam];
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            std::copy(item.begin(), item.end(), out);
            out[item.size()] = 0;
            return static_cast<LRESULT>(item.size());
        }
        case CB_FINDSTRINGEXACT:
            return FindExact(*w, wParam, reinterpret_cast<LPCWSTR>(lParam));
        case kMsgChooseItem:
            if (ValidIndex(*w, wParam)) {
                UserSelect(hwnd, static_cast<int>(wParam));
            }
            return 0;
        case WM_KEYDOWN: {
            int next = w->combo.curSel;
            if (wParam == VK_DOWN) {
                next = std::min(next + 1, Count(*w) - 1);
            } else if (wParam == VK_UP) {
                next = next < 0 ? 0 : std::max(next - 1, 0);
            }
            if (next >= 0 && next < Count(*w)) {
                UserSelect(hwnd, next);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case WM_SETFOCUS:
            NotifyParent(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(hwnd, CBN_KILLFOCUS);
            return 0;
        case WM_SETTEXT:
            return CB_ERR;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace vnr::win
