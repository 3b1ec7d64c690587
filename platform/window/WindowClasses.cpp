/*
 * Maps class names to the window kind and procedure a new window starts with, and holds small
 * helpers shared by the controls. CreateWindowExW looks a name up in a fixed table, and the
 * procedure found there then receives the window's messages. Controls report back to their parent
 * through WM_COMMAND.
 */
#include <array>

#include "platform/base/Utf.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogManager.h"

namespace vnr::win {
namespace {

LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcW(hwnd, msg, wParam, lParam);
}

struct NamedClass {
    std::u16string_view name;
    WindowClass cls;
};

const std::array<NamedClass, 6> kClasses{{
    {u"STATIC", {WindowKind::Static, &StaticProc}},
    {u"EDIT", {WindowKind::Edit, &EditProc}},
    {u"BUTTON", {WindowKind::Button, &ButtonProc}},
    {u"COMBOBOX", {WindowKind::ComboBox, &ComboBoxProc}},
    {u"#32770", {WindowKind::Dialog, &DialogClassProc}},
    {u"MENU_WORKER", {WindowKind::MenuBar, &MenuBarProc}},
}};

}  // namespace

// Only the requested name is folded, so the names in the table must already be in folded form.
// "Edit" matches "EDIT"; an unknown name gives nullopt.
std::optional<WindowClass> FindWindowClass(std::u16string_view name) {
    std::u16string folded = FoldCase(name);
    for (const NamedClass& c : kClasses) {
        if (folded == c.name) {
            return c.cls;
        }
    }
    return std::nullopt;
}

const char* ClassName(WindowKind kind) {
    switch (kind) {
        case WindowKind::Static:
            return "Static";
        case WindowKind::Edit:
            return "Edit";
        case WindowKind::Button:
            return "Button";
        case WindowKind::ComboBox:
            return "ComboBox";
        case WindowKind::Dialog:
        case WindowKind::MessageBox:
            return "Dialog";
        case WindowKind::MenuBar:
            return "MenuBar";
    }
    return "";
}

void NotifyParent(HWND control, WORD code) {
    Window* w = Find(control);
    if (w == nullptr || w->parent == nullptr) {
        return;
    }
    // The low word carries the control's id and the high word the code, so ids are cut to 16 bits.
    SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                 reinterpret_cast<LPARAM>(control));
}

// Orders by folded characters, then by length: "ab" against "ABC" ties on two characters, and 2 <
// 3 gives -1.
int CompareItems(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = FoldCase(a[i]);
        char16_t y = FoldCase(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return 0;
}

}  // namespace vnr::win
