// The drop-down-list combo box: a list the owner chooses from, never types
// into; with CBS_SORT each string is sorted into place as it is added, in
// the order of the user's locale without regard to case (ItemCollator).
//
// A tap on the box, F4, Alt+Down or Space opens its list over the dialog; a
// tap on an item chooses it and closes the list. The arrows select as they
// move, open or not; Enter closes the list on the item it is on, Escape
// closes it and goes back to the selection it had when it opened, a tap
// elsewhere or the loss of the focus closes it as it is. While the list is
// open the box takes every tap of its dialog, as a captured stylus does.
#include <algorithm>

#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"
#include "platform/base/ItemCollator.h"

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
    w.text = w.combo.curSel >= 0 ? std::u16string(w.combo.items.At(w.combo.curSel)) : std::u16string();
}

bool Sorted(const Window& w) {
    return (w.style & CBS_SORT) != 0;
}

// at < 0: in sorted order when the box sorts, else at the end.
int Insert(HWND hwnd, Window& w, std::intptr_t at, LPCWSTR text) {
    std::u16string_view item = text != nullptr ? text : u"";
    if (at > Count(w)) {
        return CB_ERR;
    }
    // Keys are kept for every item of a sorted box, also for one inserted
    // at a place of the caller's choosing, so that later sorted inserts
    // still find their place by key.
    std::string key = Sorted(w) ? ItemCollator::ForUser().SortKey(item) : std::string();
    int pos = 0;
    if (Sorted(w) && at < 0) {
        pos = w.combo.items.InsertSorted(item, key);
    } else {
        pos = w.combo.items.InsertAt(at < 0 ? Count(w) : static_cast<int>(at), item, key);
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
    int found = w.combo.items.FindFrom(first % std::max(Count(w), 1), [&](std::u16string_view item) {
        std::u16string_view shown = item;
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

int FieldHeight(const Window& w) {
    return w.rect.bottom - w.rect.top;
}

void InvalidateList(HWND hwnd, const Window& w) {
    Invalidate(hwnd, nullptr);
    // The list lies over the dialog's other controls, which show again.
    if (Window* parent = Find(w.parent)) {
        RECT list = ComboListOf(w).rect;
        POINT origin = ClientOrigin(*parent);
        RECT part{list.left - origin.x, list.top - origin.y, list.right - origin.x, list.bottom - origin.y};
        Invalidate(parent->handle, &part);
    }
}

void ScrollTo(Window& w, int top) {
    int rows = ComboListOf(w).rows;
    w.combo.topIndex = std::clamp(top, 0, std::max(0, Count(w) - rows));
}

void OpenList(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->combo.dropped) {
        return;
    }
    NotifyParent(hwnd, CBN_DROPDOWN);
    w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    w->combo.dropped = true;
    w->combo.hot = w->combo.curSel;
    w->combo.selWhenOpened = w->combo.curSel;
    w->combo.topIndex = 0;
    ScrollTo(*w, ComboTopShowing(*w, std::max(w->combo.hot, 0)));
    InvalidateList(hwnd, *w);
}

enum class Closing { Choose, Keep, Revert };

// Closes the list: on the item it is on (a tap on an item, Enter), as it is
// (a tap elsewhere, the focus gone), or back where it was when it opened
// (Escape).
void CloseList(HWND hwnd, Closing how) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->combo.dropped) {
        return;
    }
    InvalidateList(hwnd, *w);
    w->combo.dropped = false;
    if (how == Closing::Choose && w->combo.hot >= 0 && w->combo.hot < Count(*w)) {
        UserSelect(hwnd, w->combo.hot);
    } else if (how == Closing::Revert && w->combo.selWhenOpened < Count(*w)) {
        // Back to what it was, no selection included.
        UserSelect(hwnd, w->combo.selWhenOpened);
    }
    NotifyParent(hwnd, how == Closing::Choose ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(hwnd, CBN_CLOSEUP);
}

// The arrows in an open list select as they move, as they do in the box.
void MoveHot(HWND hwnd, Window& w, int to) {
    if (Count(w) == 0) {
        return;
    }
    w.combo.hot = std::clamp(to, 0, Count(w) - 1);
    ScrollTo(w, ComboTopShowing(w, w.combo.hot));
    Invalidate(hwnd, nullptr);
    UserSelect(hwnd, w.combo.hot);
}

POINT ScreenPointOf(const Window& w, LPARAM lParam) {
    POINT origin = ClientOrigin(w);
    auto x = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
    auto y = static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)));
    return POINT{origin.x + x, origin.y + y};
}

bool InField(const Window& w, POINT p) {
    RECT r = ScreenRect(w);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void ButtonDown(HWND hwnd, LPARAM lParam) {
    SetFocus(hwnd);
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    POINT p = ScreenPointOf(*w, lParam);
    if (!w->combo.dropped) {
        if (InField(*w, p)) {
            OpenList(hwnd);
        }
        return;
    }
    if (ComboListHit(*w, p) == kListOutside) {
        CloseList(hwnd, Closing::Keep);
    }
}

void ButtonUp(HWND hwnd, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->combo.dropped) {
        return;
    }
    int hit = ComboListHit(*w, ScreenPointOf(*w, lParam));
    int rows = ComboListOf(*w).rows;
    if (hit >= 0) {
        w->combo.hot = hit;
        CloseList(hwnd, Closing::Choose);
    } else if (hit == kListScrollUp || hit == kListScrollDown) {
        int page = std::max(1, rows - 1);
        ScrollTo(*w, w->combo.topIndex + (hit == kListScrollUp ? -page : page));
        Invalidate(hwnd, nullptr);
    }
}

LRESULT KeyDown(HWND hwnd, Window& w, WPARAM key) {
    if (w.combo.dropped) {
        switch (key) {
            case VK_UP:
                MoveHot(hwnd, w, w.combo.hot < 0 ? 0 : w.combo.hot - 1);
                break;
            case VK_DOWN:
                MoveHot(hwnd, w, w.combo.hot + 1);
                break;
            case VK_HOME:
                MoveHot(hwnd, w, 0);
                break;
            case VK_END:
                MoveHot(hwnd, w, Count(w) - 1);
                break;
            case VK_RETURN:
            case VK_F4:
                CloseList(hwnd, Closing::Choose);
                break;
            case VK_ESCAPE:
                CloseList(hwnd, Closing::Revert);
                break;
            default:
                break;
        }
        return 0;
    }
    if (key == VK_F4 || key == VK_SPACE) {
        OpenList(hwnd);
        return 0;
    }
    int next = w.combo.curSel;
    if (key == VK_DOWN) {
        next = std::min(next + 1, Count(w) - 1);
    } else if (key == VK_UP) {
        next = next < 0 ? 0 : std::max(next - 1, 0);
    }
    if (next >= 0 && next < Count(w)) {
        UserSelect(hwnd, next);
    }
    return 0;
}

}  // namespace

ComboList ComboListOf(const Window& combo) {
    ComboList list;
    RECT field = ScreenRect(combo);
    int count = Count(combo);
    int templateRows = (combo.combo.droppedHeight - FieldHeight(combo) - 2) / kListRowHeight;
    int below = (kWorkArea.bottom - field.bottom - 2) / kListRowHeight;
    int above = (field.top - kWorkArea.top - 2) / kListRowHeight;
    int room = std::max(below, above);
    int wanted = std::clamp(count, 1, std::max(1, templateRows));
    list.rows = std::max(1, std::min(wanted, room));
    list.scrolls = count > list.rows;
    int height = list.rows * kListRowHeight + 2;
    bool upwards = below < list.rows && above > below;
    LONG top = upwards ? field.top - height : field.bottom;
    list.rect = RECT{field.left, top, field.right, top + height};
    return list;
}

int ComboListHit(const Window& combo, POINT p) {
    ComboList list = ComboListOf(combo);
    const RECT& r = list.rect;
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) {
        return kListOutside;
    }
    ComboListParts parts = ComboListPartsOf(r, list.scrolls);
    if (list.scrolls && p.x >= parts.scrollBar.left) {
        return p.y < parts.scrollDown.top ? kListScrollUp : kListScrollDown;
    }
    int row = std::clamp(static_cast<int>(p.y - parts.items.top) / kListRowHeight, 0, list.rows - 1);
    int index = combo.combo.topIndex + row;
    return index < Count(combo) ? index : kListNoItem;
}

int ComboTopShowing(const Window& combo, int index) {
    int rows = ComboListOf(combo).rows;
    int top = combo.combo.topIndex;
    if (index < top) {
        top = index;
    } else if (index >= top + rows) {
        top = index - rows + 1;
    }
    return std::clamp(top, 0, std::max(0, Count(combo) - rows));
}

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
                w->combo.hot = -1;
                return CB_ERR;
            }
            Select(hwnd, *w, static_cast<int>(wParam));
            w->combo.hot = w->combo.curSel;
            return w->combo.curSel;
        case CB_GETLBTEXTLEN:
            return ValidIndex(*w, wParam)
                       ? static_cast<LRESULT>(w->combo.items.At(static_cast<int>(wParam)).size())
                       : CB_ERR;
        case CB_GETLBTEXT: {
            if (!ValidIndex(*w, wParam) || lParam == 0) {
                return CB_ERR;
            }
            const std::u16string_view item = w->combo.items.At(static_cast<int>(wParam));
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
            if (!ValidIndex(*w, wParam)) {
                return 0;
            }
            if (w->combo.dropped) {
                w->combo.hot = static_cast<int>(wParam);
                CloseList(hwnd, Closing::Choose);
            } else {
                UserSelect(hwnd, static_cast<int>(wParam));
            }
            return 0;
        case WM_KEYDOWN:
            return KeyDown(hwnd, *w, wParam);
        case WM_SYSKEYDOWN:
            // Alt+Down or Alt+Up opens the list, or closes it on its item.
            if (wParam == VK_DOWN || wParam == VK_UP) {
                if (w->combo.dropped) {
                    CloseList(hwnd, Closing::Choose);
                } else {
                    OpenList(hwnd);
                }
                return 0;
            }
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case CB_SHOWDROPDOWN:
            if (wParam != 0) {
                OpenList(hwnd);
            } else {
                CloseList(hwnd, Closing::Keep);
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return w->combo.dropped ? TRUE : FALSE;
        case CB_GETTOPINDEX:
            return w->combo.topIndex;
        case CB_SETTOPINDEX:
        case kMsgScrollList:
            if (!ValidIndex(*w, wParam)) {
                return CB_ERR;
            }
            ScrollTo(*w, static_cast<int>(wParam));
            Invalidate(hwnd, nullptr);
            return CB_OKAY;
        case WM_LBUTTONDOWN:
            ButtonDown(hwnd, lParam);
            return 0;
        case WM_LBUTTONUP:
            ButtonUp(hwnd, lParam);
            return 0;
        case WM_SETFOCUS:
            NotifyParent(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            CloseList(hwnd, Closing::Keep);
            NotifyParent(hwnd, CBN_KILLFOCUS);
            return 0;
        case WM_SETTEXT:
            return CB_ERR;
        case WM_GETDLGCODE:
            // While the list is open, Enter and Escape are the list's, not the dialog's.
            if (w->combo.dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
                return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
            }
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace vnr::win
