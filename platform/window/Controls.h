// The window classes of the system's controls and of dialogs.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/window/WindowSystem.h"

namespace vnr::win {

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MenuBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct WindowClass {
    WindowKind kind;
    WNDPROC proc;
};
// Class names compare without regard to case; dialogs are "#32770".
std::optional<WindowClass> FindWindowClass(std::u16string_view name);
// The class name the front ends show ("Static", "Edit", "Button", "ComboBox").
const char* ClassName(WindowKind kind);

// A user's choice of a combo box item (the front ends' "choose"): selects it
// and notifies the parent as a selection from the list does. wParam: index.
inline constexpr UINT kMsgChooseItem = WM_APP + 0x3F01;

// Sends WM_COMMAND with a notification code to a control's parent.
void NotifyParent(HWND control, WORD code);

// Case-insensitive order of a sorted combo box.
int CompareItems(std::u16string_view a, std::u16string_view b);

}  // namespace vnr::win

namespace vnr::win {

// The menu bar at the bottom of the screen: the buttons of its toolbar, left
// to right, separators narrower. Rectangles in screen coordinates.
inline constexpr int kSeparatorWidth = 6;
std::vector<RECT> MenuBarButtonRects(const Window& bar);

}  // namespace vnr::win
