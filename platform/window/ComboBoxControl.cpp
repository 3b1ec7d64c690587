// The drop-down-list combo box: a list the owner chooses from, never types
// into; with CBS_SORT each string is sorted into place as it is added, in
// the order of the user's locale without regard to case (ItemCollator).
#include <algorithm>

#include "platform/window/Controls.h"
#include "platform/window/ItemCollator.h"

namespace vnr::win {
namespace {

int Count(const Window& w) {
    return w.combo.items.Size();
}

bool ValidIndex(const Window& w, WPARAM index) {
    auto i = static_cast<std::intptr_t>(index);
    return i >= 0 && i < Count(w);
}

void SyncText(Window& w) {
    w.text = w.combo.curSel >= 0 ? w.combo.items.At(w.combo.curSel) : std::u16string();
}

bool Sorted(const Window& w) {
    return (w.style & CBS_SORT) != 0;
}

// at < 0: in sorted order when the box sorts, else at the end.
int Insert(HWND hwnd, Window& w, std::intptr_t at, LPCWSTR text) {
    std::u16string item = text != nullptr ? text : u"";
    if (at > Count(w)) {
        return CB_ERR;
    }
    // Keys are kept for every item of a sorted box, also for one inserted
    // at a place of the caller's choosing, so that later sorted inserts
    // still find their place by key.
    std::string key = Sorted(w) ? ItemCollator::ForUser().SortKey(item) : std::string();
    int pos = 0;
    if (Sorted(w) && at < 0) {
        pos = w.combo.items.InsertSorted(std::move(item), std::move(key));
    } else {
        pos =
            w.combo.items.InsertAt(at < 0 ? Count(w) : static_cast<int>(at), std::move(item), std::move(key));
    }
    if (w.combo.curSel >= pos) {
        ++w.combo.curSel;
    }
    Invalidate(hwnd, nullptr);
    return pos;
}

// After the item at start (from the first with none), wrapping around;
// case is ignored. whole: the item's whole text, else its beginning.
int FindItem(const Window& w, WPARAM start, LPCWSTR text, bool whole) {
    std::u16string_view wanted = text != nullptr ? text : u"";
    int first = ValidIndex(w, start) ? static_cast<int>(start) + 1 : 0;
    int found = w.combo.items.FindFrom(first % std::max(Count(w), 1), [&](const std::u16string& item) {
        std::u16string_view shown(item);
        if (!whole) {
            if (shown.size() < wanted.size()) {
                return false;
            }
            shown = shown.substr(0, wanted.size());
        }
        return CompareItems(shown, wanted) == 0;
    });
    return found >= 0 ? found : CB_ERR;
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
            w->combo.items.Erase(i);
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
            w->combo.items.Clear();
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
            return ValidIndex(*w, wParam)
                       ? static_cast<LRESULT>(w->combo.items.At(static_cast<int>(wParam)).size())
                       : CB_ERR;
        case CB_GETLBTEXT: {
            if (!ValidIndex(*w, wParam) || lParam == 0) {
                return CB_ERR;
            }
            const std::u16string& item = w->combo.items.At(static_cast<int>(wParam));
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            std::copy(item.begin(), item.end(), out);
            out[item.size()] = 0;
            return static_cast<LRESULT>(item.size());
        }
        case CB_FINDSTRINGEXACT:
            return FindItem(*w, wParam, reinterpret_cast<LPCWSTR>(lParam), true);
        case CB_FINDSTRING:
            return FindItem(*w, wParam, reinterpret_cast<LPCWSTR>(lParam), false);
        case CB_SELECTSTRING: {
            int found = FindItem(*w, wParam, reinterpret_cast<LPCWSTR>(lParam), false);
            if (found != CB_ERR) {
                Select(hwnd, *w, found);
            }
            return found;
        }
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
