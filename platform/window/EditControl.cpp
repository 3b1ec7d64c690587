// The single-line edit box: a caret and a selection, typed characters replace
// the selection, Backspace deletes it or the character before the caret,
// Delete the one after; Left and Right move the caret a character as the
// line is shown (right to left in Arabic or Hebrew), Home and End to the
// ends. No limit on the length unless EM_LIMITTEXT sets one.
#include <algorithm>

#include "platform/base/Utf.h"
#include "platform/window/BidiText.h"
#include "platform/window/Controls.h"

namespace vnr::win {
namespace {

// A negative position means the end of the text, so 0 and -1 select all: with 5 units, 0 to 5.
// selStart may lie after selEnd, which is the caret, so users of the range take min and max.
void SetSelection(Window& w, int start, int end) {
    int length = static_cast<int>(w.text.size());
    auto clamp = [length](int v) { return v < 0 ? length : std::min(v, length); };
    w.edit.selStart = clamp(start);
    w.edit.selEnd = clamp(end);
}

// Notifying runs the parent's code, which may change or destroy this control, so callers do this
// last and use no Window pointer afterwards.
void Changed(HWND hwnd) {
    Invalidate(hwnd, nullptr);
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

void Replace(HWND hwnd, std::u16string_view insert) {
    Window* w = Find(hwnd);
    int from = std::min(w->edit.selStart, w->edit.selEnd);
    int to = std::max(w->edit.selStart, w->edit.selEnd);
    // An insert that would pass the limit is refused whole, not cut. With limit 5 and 5 units, one
    // unit typed over 2 selected gives 5 - 2 + 1 = 4 and fits; with nothing selected it gives 6
    // and is dropped.
    if (w->edit.limit > 0 &&
        static_cast<int>(w->text.size()) - (to - from) + static_cast<int>(insert.size()) > w->edit.limit) {
        return;
    }
    w->text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
    // The caret is set after the text has changed, since SetSelection clamps to the current
    // length.
    int caret = from + static_cast<int>(insert.size());
    SetSelection(*w, caret, caret);
    Changed(hwnd);
}

void Backspace(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w->edit.selStart != w->edit.selEnd) {
        Replace(hwnd, u"");
        return;
    }
    int caret = w->edit.selEnd;
    if (caret == 0) {
        return;
    }
    int from = caret - 1;
    // A character outside the basic plane is one unit pair.
    if (from > 0 && IsLowSurrogate(w->text[from]) && IsHighSurrogate(w->text[from - 1])) {
        --from;
    }
    SetSelection(*w, from, caret);
    Replace(hwnd, u"");
}

// The caret keys: Left and Right by one character, Home and End, Delete the
// selection or the character after the caret.
void MoveCaret(HWND hwnd, UINT key) {
    Window* w = Find(hwnd);
    int length = static_cast<int>(w->text.size());
    int from = std::min(w->edit.selStart, w->edit.selEnd);
    int to = std::max(w->edit.selStart, w->edit.selEnd);
    int caret = w->edit.selEnd;
    switch (key) {
        // The text stays in logical order; the arrows go by what is shown.
        case VK_LEFT:
            caret = from != to ? from : CaretLeftOf(w->text, caret);
            break;
        case VK_RIGHT:
            caret = from != to ? to : CaretRightOf(w->text, caret);
            break;
        case VK_HOME:
            caret = 0;
            break;
        case VK_END:
            caret = length;
            break;
        case VK_DELETE:
            if (from == to && to < length) {
                SetSelection(*w, from, to + 1);
            }
            Replace(hwnd, u"");
            return;
        default:
            return;
    }
    SetSelection(*w, caret, caret);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (msg) {
        case WM_SETTEXT:
            w->text = lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            // The old positions may lie beyond the new text, so they are reset before the parent
            // hears of the change.
            SetSelection(*w, 0, 0);
            Changed(hwnd);
            return TRUE;
        case WM_CHAR: {
            auto ch = static_cast<char16_t>(wParam);
            // Other control characters below 0x20, such as Tab and Return, are dropped.
            if (ch == VK_BACK) {
                Backspace(hwnd);
            } else if (ch >= 0x20) {
                Replace(hwnd, std::u16string_view(&ch, 1));
            }
            return 0;
        }
        case WM_KEYDOWN:
            MoveCaret(hwnd, static_cast<UINT>(wParam));
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            // SetFocus runs handlers that may destroy this window, so it is looked up anew. The
            // caret goes to the end wherever the click fell.
            if (Window* e = Find(hwnd)) {
                int end = static_cast<int>(e->text.size());
                SetSelection(*e, end, end);
            }
            return 0;
        }
        case WM_SETFOCUS:
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case EM_SETSEL:
            SetSelection(*w, static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
            return 0;
        case EM_GETSEL:
            if (wParam != 0) {
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->edit.selStart);
            }
            if (lParam != 0) {
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->edit.selEnd);
            }
            // The packed result has 16 bits for each position; the pointers, either of which may
            // be null, receive the full values.
            return MAKELPARAM(static_cast<WORD>(w->edit.selStart), static_cast<WORD>(w->edit.selEnd));
        case EM_LIMITTEXT:
            w->edit.limit = static_cast<int>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return w->edit.limit;
        case WM_GETDLGCODE:
            // DLGC_WANTARROWS keeps IsDialogMessageW from moving the focus on arrow keys, and
            // DLGC_HASSETSEL has MoveFocus select the text. Tab and Return are not claimed, so
            // they stay with the dialog.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace vnr::win
