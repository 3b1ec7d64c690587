/*
 * Turns a person's taps, keys and text into window messages for the frontmost dialog or message
 * box. A call finds that window, checks that the target is there and can take the input, and then
 * posts messages, or returns the reason why not. The checks see the state at the time of the call,
 * while the messages run later in the order they were posted, so steps that depend on each other
 * are posted in sequence. An open drop-down list comes first: most taps elsewhere go to its combo
 * box and only close it.
 */
#include "platform/screen/Input.h"

#include <algorithm>
#include <array>

#include "platform/screen/ScreenModel.h"
#include "platform/shell/ShellState.h"
#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen {
namespace {

using vnr::win::Find;
using vnr::win::Window;
using vnr::win::WindowKind;

// Accepts null, so the result of Find can be passed straight in. A hidden dialog does not count,
// which lets TopWindow look past it to the next one.
bool IsDialogWindow(const Window* w) {
    return w != nullptr && w->Visible() &&
           (w->kind == WindowKind::Dialog || w->kind == WindowKind::MessageBox);
}

std::string Describe(int id) {
    return "control " + std::to_string(id);
}

// The point at the middle of a window, in its client coordinates.
LPARAM Middle(const Window& w) {
    // A client rectangle starts at 0,0, so half of right and bottom is the middle: 80 by 20 gives
    // 40,10.
    RECT r = vnr::win::ClientRect(w);
    return MAKELPARAM(static_cast<WORD>(r.right / 2), static_cast<WORD>(r.bottom / 2));
}

// The down must be posted before the up, since the two together make the tap. The point is in the
// client coordinates of `hwnd`.
void PostTap(HWND hwnd, LPARAM point) {
    PostMessageW(hwnd, WM_LBUTTONDOWN, 0, point);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, point);
}

// Gives an empty string when the tap may go ahead. The top window is tested first, because its
// controls cannot be used while it is disabled, whatever their own state.
std::string CheckTappable(const Window& top, const Window& control) {
    if (!top.Enabled()) {
        return "the top window is disabled";
    }
    if (!control.Visible()) {
        return Describe(control.id) + " is hidden";
    }
    if (!control.Enabled()) {
        return Describe(control.id) + " is disabled";
    }
    return "";
}

// Looks at direct children only and takes the first match. Hidden and disabled controls are found
// too, so a caller that means to tap one asks CheckTappable next.
HWND ControlWithId(const Window& top, int id) {
    for (HWND child : top.children) {
        const Window* c = Find(child);
        if (c != nullptr && c->id == id) {
            return child;
        }
    }
    return nullptr;
}

HWND FirstControlOfKind(const Window& top, WindowKind kind) {
    for (HWND child : top.children) {
        const Window* c = Find(child);
        if (c != nullptr && c->kind == kind) {
            return child;
        }
    }
    return nullptr;
}

// The combo box of the top window whose list is open, or null.
const Window* DroppedCombo(const Window& top) {
    for (HWND child : top.children) {
        const Window* c = Find(child);
        if (c != nullptr && c->kind == WindowKind::ComboBox && c->combo.dropped) {
            return c;
        }
    }
    return nullptr;
}

// A tap at a screen point, posted to a window in its client coordinates
// (which lie outside it for a tap that an open list takes).
void PostTapAt(const Window& w, POINT point) {
    // The offsets can be negative, for a point above or left of the window. The cast to WORD keeps
    // the low 16 bits: -5 is sent as 65531, which reads as -5 again when taken as a signed 16-bit
    // value.
    POINT origin = vnr::win::ClientOrigin(w);
    PostTap(w.handle,
            MAKELPARAM(static_cast<WORD>(point.x - origin.x), static_cast<WORD>(point.y - origin.y)));
}

POINT MiddleOf(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The right and bottom edges are outside, so of two rectangles that share an edge only one holds a
// point on it.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

enum class Modifier { None, Shift, Alt };

struct KeyName {
    std::string_view name;
    UINT vk;
    Modifier modifier = Modifier::None;
};
// Names match exactly, case included. The names that ActionOfKey gives its Press actions must be
// found here, or PressKey refuses them as unknown. Held keys have two entries, one for each
// spelling.
constexpr std::array<KeyName, 19> kKeys{{
    {"Tab", VK_TAB},
    {"Shift-Tab", VK_TAB, Modifier::Shift},
    {"Shift+Tab", VK_TAB, Modifier::Shift},
    {"Enter", VK_RETURN},
    {"Escape", VK_ESCAPE},
    {"Backspace", VK_BACK},
    {"Space", VK_SPACE},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
    {"Left", VK_LEFT},
    {"Right", VK_RIGHT},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"Delete", VK_DELETE},
    {"F4", VK_F4},
    {"Alt-Down", VK_DOWN, Modifier::Alt},
    {"Alt+Down", VK_DOWN, Modifier::Alt},
    {"Alt-Up", VK_UP, Modifier::Alt},
    {"Alt+Up", VK_UP, Modifier::Alt},
}};

void PostKeyPress(HWND target, const KeyName& key) {
    // No message is posted for the Alt key itself; the bit in the last argument is what tells that
    // it is held.
    if (key.modifier == Modifier::Alt) {
        // A key held with Alt comes as a system key, with the Alt bit set.
        PostMessageW(target, WM_SYSKEYDOWN, key.vk, 1 | KF_ALTDOWN_BIT);
        PostMessageW(target, WM_SYSKEYUP, key.vk, 1 | KF_ALTDOWN_BIT);
        return;
    }
    // Shift goes down before the key and comes up after it, so the program meets the key while
    // Shift is held.
    if (key.modifier == Modifier::Shift) {
        PostMessageW(target, WM_KEYDOWN, VK_SHIFT, 1);
    }
    PostMessageW(target, WM_KEYDOWN, key.vk, 1);
    // These two key codes equal their characters (8 and 32), so vk serves for WM_CHAR as well. The
    // other keys get no character message here.
    if (key.vk == VK_BACK || key.vk == VK_SPACE) {
        PostMessageW(target, WM_CHAR, key.vk, 1);
    }
    PostMessageW(target, WM_KEYUP, key.vk, 1);
    if (key.modifier == Modifier::Shift) {
        PostMessageW(target, WM_KEYUP, VK_SHIFT, 1);
    }
}

}  // namespace

// Takes the first match, which is the frontmost because the order runs from front to back. Other
// kinds of window in it are passed over.
HWND TopWindow() {
    for (HWND h : vnr::win::ZOrder()) {
        if (IsDialogWindow(Find(h))) {
            return h;
        }
    }
    return nullptr;
}

std::string TapControl(int id) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return "no window is shown";
    }
    const Window* control = Find(ControlWithId(*top, id));
    if (control == nullptr) {
        return "the top window has no " + Describe(id);
    }
    if (std::string why = CheckTappable(*top, *control); !why.empty()) {
        return why;
    }
    // The combo box that owns the open list is left out of this case: a tap on it goes on below as
    // an ordinary tap and closes its list.
    if (const Window* combo = DroppedCombo(*top); combo != nullptr && combo != control) {
        // The open list takes the tap, which closes it: a point of the
        // control could lie under the list and choose an item instead.
        PostMessageW(combo->handle, CB_SHOWDROPDOWN, FALSE, 0);
        // Success here means the list was told to close; the control itself was not tapped, and a
        // second call is needed for that.
        return "";
    }
    PostTap(control->handle, Middle(*control));
    return "";
}

std::string TapSipButton() {
    // The button is not part of a window's controls, so the shell is asked whether it shows, and
    // the shell is handed the tap.
    if (!vnr::shell::SipButton()) {
        return "the screen shows no input-panel button";
    }
    vnr::shell::TapSipButton();
    return "";
}

std::string TapListItem(int index) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return "no window is shown";
    }
    const Window* combo = DroppedCombo(*top);
    if (combo == nullptr) {
        return "no drop-down list is open";
    }
    // Checked before anything is posted, so a bad index leaves the list as it was. An empty list
    // refuses every index.
    int count = static_cast<int>(combo->combo.items.Size());
    if (index < 0 || index >= count) {
        return "the list has no item " + std::to_string(index) + " (it has " + std::to_string(count) + ")";
    }
    if (!top->Enabled()) {
        return "the top window is disabled";
    }
    // The top row the list must have for the item to show. When it differs from the present one,
    // the scroll is posted ahead of the tap.
    int first = vnr::win::ComboTopShowing(*combo, index);
    if (first != combo->combo.topIndex) {
        PostMessageW(combo->handle, vnr::win::kMsgScrollList, static_cast<WPARAM>(first), 0);
    }
    vnr::win::ComboList list = vnr::win::ComboListOf(*combo);
    // The row is counted from the new top, since the scroll will have run when the tap arrives:
    // for item 7 with top row 3, the tap goes to row 4.
    PostTapAt(*combo, MiddleOf(vnr::win::ComboListPartsOf(list.rect, list.scrolls).Row(index - first)));
    return "";
}

std::string TapToolbar(int id) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return "no window is shown";
    }
    const Window* bar = Find(vnr::shell::MenuBarOf(top->handle));
    if (bar == nullptr) {
        return "the top window has no menu bar";
    }
    std::vector<RECT> rects = vnr::win::MenuBarButtonRects(*bar);
    for (size_t i = 0; i < rects.size(); ++i) {
        // Rectangles and buttons run in parallel, so one index serves both. An id of 0 names no
        // button and is never matched.
        if (id != 0 && bar->menuBar.buttons[i].id == id) {
            if (!top->Enabled()) {
                return "the top window is disabled";
            }
            const RECT& r = rects[i];
            // The open list gets the tap at the button's place on the screen, which closes the
            // list; the button's command does not run.
            if (const Window* combo = DroppedCombo(*top)) {
                PostTapAt(*combo, MiddleOf(r));
                return "";
            }
            PostTap(bar->handle, MAKELPARAM(static_cast<WORD>((r.left + r.right) / 2),
                                            static_cast<WORD>((r.top + r.bottom) / 2)));
            return "";
        }
    }
    return "the menu bar has no button " + std::to_string(id);
}

// The order of the tests decides who gets a point that several areas cover: the input-panel
// button, then an open list, then the menu bar, then the controls.
std::string TapPoint(POINT point) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return "no window is shown";
    }
    auto inside = [&point](const RECT& r) { return Inside(r, point); };
    // Tested before the open list, so the input panel can be raised or lowered without closing the
    // list.
    if (std::optional<RECT> sip = vnr::shell::SipButton(); sip && inside(*sip)) {
        vnr::shell::TapSipButton();
        return "";
    }
    // An open list takes every tap: on an item it chooses, elsewhere it closes.
    if (const Window* combo = DroppedCombo(*top)) {
        if (!top->Enabled()) {
            return "the top window is disabled";
        }
        PostTapAt(*combo, point);
        return "";
    }
    if (const Window* bar = Find(vnr::shell::MenuBarOf(top->handle))) {
        if (inside(bar->rect)) {
            // The point goes to the bar as it is, with no client origin taken off, as TapToolbar
            // does with its button rectangles.
            PostTap(bar->handle, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
            return "";
        }
    }
    // The last control in template order is drawn last, so it is the one on top.
    for (auto it = top->children.rbegin(); it != top->children.rend(); ++it) {
        const Window* c = Find(*it);
        // A hidden control lets the tap through to one beneath it. A disabled control does not:
        // the check below stops there and gives the reason.
        if (c == nullptr || !c->Visible() || !inside(vnr::win::ScreenRect(*c))) {
            continue;
        }
        if (std::string why = CheckTappable(*top, *c); !why.empty()) {
            return why;
        }
        PostTapAt(*c, point);
        return "";
    }
    return "nothing to tap there";
}

std::string ScrollOpenList(int rows) {
    const Window* top = Find(TopWindow());
    const Window* combo = top != nullptr ? DroppedCombo(*top) : nullptr;
    if (combo == nullptr) {
        return "no list is open to scroll";
    }
    const vnr::win::ComboList list = vnr::win::ComboListOf(*combo);
    const int count = static_cast<int>(combo->combo.items.Size());
    // The last top row that still fills the list: 20 items in 6 rows give 14. The max covers a
    // list shorter than its rows, where a negative limit would break clamp's rule that the low
    // bound is not above the high one.
    const int last = std::max(0, count - list.rows);
    // With the top at 12 and a last top of 14, scrolling by 5 stops at 14. A list already at its
    // end posts nothing and still counts as success.
    const int first = std::clamp(combo->combo.topIndex + rows, 0, last);
    if (first != combo->combo.topIndex) {
        PostMessageW(combo->handle, vnr::win::kMsgScrollList, static_cast<WPARAM>(first), 0);
    }
    return "";
}

std::string TypeText(std::u16string_view text) {
    const Window* focus = Find(vnr::win::FocusObject());
    if (focus == nullptr) {
        return "no control has the focus";
    }
    if (focus->kind != WindowKind::Edit) {
        return "the control with the focus (" + Describe(focus->id) + ") takes no text";
    }
    // One message for each UTF-16 unit, so a character outside the basic plane arrives as two. All
    // go to the control that has the focus now, even if an earlier character moves the focus on.
    // Empty text posts nothing and succeeds.
    for (char16_t unit : text) {
        PostMessageW(focus->handle, WM_CHAR, unit, 1);
    }
    return "";
}

std::string PressKey(std::string_view name) {
    for (const KeyName& key : kKeys) {
        if (key.name != name) {
            continue;
        }
        // With no focused control the key goes to the top window itself, so that Enter or Escape
        // still reaches a dialog.
        HWND target = vnr::win::FocusObject();
        if (target == nullptr) {
            target = TopWindow();
        }
        if (target == nullptr) {
            return "no window is shown";
        }
        PostKeyPress(target, key);
        return "";
    }
    return "unknown key " + std::string(name) +
           " (Tab, Shift-Tab, Enter, Escape, Backspace, Space, Up, Down, Left, Right, Home, End, Delete, F4, "
           "Alt-Down, Alt-Up)";
}

std::string ChooseItem(std::u16string_view text) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return "no window is shown";
    }
    // With several combo boxes in the window, the first in child order is the one used.
    const Window* combo = Find(FirstControlOfKind(*top, WindowKind::ComboBox));
    if (combo == nullptr) {
        return "the top window has no combo box";
    }
    if (std::string why = CheckTappable(*top, *combo); !why.empty()) {
        return why;
    }
    // The whole text must match, case included. The search comes before any message, so an unknown
    // item does not leave the list open.
    const int found = combo->combo.items.FindFrom(0, [&](std::u16string_view item) { return item == text; });
    if (found < 0) {
        return "the combo box has no such item";
    }
    // A tap opens the list (unless it is open already), the choice closes it.
    if (!combo->combo.dropped) {
        PostTap(combo->handle, Middle(*combo));
    }
    // Posted after the tap, so the list is open by the time the choice arrives. The message
    // carries the item's index, not its text.
    PostMessageW(combo->handle, vnr::win::kMsgChooseItem, static_cast<WPARAM>(found), 0);
    return "";
}

// A tap outside an open list closes it and does nothing else, on the
// navigation bar as anywhere: true when there was one to close.
bool ClosedOpenList() {
    const Window* top = Find(TopWindow());
    const Window* combo = top != nullptr ? DroppedCombo(*top) : nullptr;
    if (combo == nullptr) {
        return false;
    }
    PostMessageW(combo->handle, CB_SHOWDROPDOWN, FALSE, 0);
    return true;
}

std::string PressDone() {
    // The captured view is used here because it tells whether the top window shows a Done button;
    // its first window is the top one.
    ScreenView screen = Capture();
    if (screen.windows.empty()) {
        return "no window is shown";
    }
    const WindowView& top = screen.windows.front();
    if (!top.doneButton) {
        return "the top window has no Done button";
    }
    // Asked only once the button is known to be there, so a refused press leaves an open list
    // alone. When a list was closed, the press is used up and Done must be pressed again.
    if (ClosedOpenList()) {
        return "";
    }
    PostMessageW(top.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return "";
}

std::string PressClose() {
    ScreenView screen = Capture();
    if (screen.windows.empty()) {
        return "no window is shown";
    }
    const WindowView& top = screen.windows.front();
    if (!top.closeBox) {
        return "the top window has no close box";
    }
    if (ClosedOpenList()) {
        return "";
    }
    // Sent as the system's close command, where Done sends IDOK; the dialog can tell the two
    // apart.
    PostMessageW(top.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return "";
}

std::string AnswerMessageBox(std::string_view answer) {
    const Window* top = Find(TopWindow());
    if (top == nullptr || top->kind != WindowKind::MessageBox) {
        return "no message box to answer";
    }
    // Answers are matched in lower case. 0 can stand for an unknown word because none of the four
    // button ids is 0.
    int id = answer == "ok"       ? IDOK
             : answer == "yes"    ? IDYES
             : answer == "no"     ? IDNO
             : answer == "cancel" ? IDCANCEL
                                  : 0;
    if (id == 0) {
        return "unknown answer " + std::string(answer) + " (ok, yes, no, cancel)";
    }
    // Checked here although TapControl would refuse too, so that the message names the answer and
    // not a control number.
    if (ControlWithId(*top, id) == nullptr) {
        return "the message box has no " + std::string(answer) + " button";
    }
    return TapControl(id);
}

bool CancelTopWindow(bool force) {
    const Window* top = Find(TopWindow());
    if (top == nullptr) {
        return false;
    }
    if (top->kind == WindowKind::MessageBox) {
        // The order picks the mildest answer the box offers: Cancel if it has one, No for yes/no,
        // and OK only when neither is there. Yes is never given.
        for (int id : {IDCANCEL, IDNO, IDOK}) {
            if (HWND button = ControlWithId(*top, id)) {
                if (force) {
                    EndDialog(top->handle, id);
                } else {
                    // Find cannot give null here, since ControlWithId returns only a child that it
                    // has just found the same way.
                    PostTap(button, Middle(*Find(button)));
                }
                return true;
            }
        }
    }
    // Reached by dialogs, and by a message box that has none of the three buttons.
    if (force) {
        EndDialog(top->handle, IDCANCEL);
    } else {
        PostMessageW(top->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(top->handle, IDCANCEL)));
    }
    // True means there was a window to cancel, not that it has closed. EndFromTheTop watches for
    // the same window coming back: its count is 0, 1, then 2 on the third step, and from there it
    // passes force.
    return true;
}

}  // namespace vnr::screen
