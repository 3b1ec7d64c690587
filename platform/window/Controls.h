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

// The open list of a drop-down combo box, in screen coordinates: below the
// box (above it when the screen has more room there), one row per item up to
// the rows the template's dropped height leaves below the box and the work
// area allows; a scroll bar at its right when it holds more items than rows.
inline constexpr int kListRowHeight = 13;
inline constexpr int kListScrollBarWidth = 13;
struct ComboList {
    RECT rect{};  // with its one-pixel border
    int rows = 0;
    bool scrolls = false;
};
ComboList ComboListOf(const Window& combo);
// What a point (screen coordinates) of an open list is over: an item's
// index, or one of these.
inline constexpr int kListOutside = -1;
inline constexpr int kListScrollUp = -2;
inline constexpr int kListScrollDown = -3;
inline constexpr int kListNoItem = -4;  // an empty row below the last item
int ComboListHit(const Window& combo, POINT screenPoint);
// The first item the list shows once it has scrolled just enough that item
// `index` shows.
int ComboTopShowing(const Window& combo, int index);
// Scrolls an open list to a first item (the front ends' scrolling before a
// tap on an item out of view). wParam: the first item.
inline constexpr UINT kMsgScrollList = WM_APP + 0x3F02;

// Case-insensitive order of a sorted combo box.
int CompareItems(std::u16string_view a, std::u16string_view b);

}  // namespace vnr::win

namespace vnr::win {

// The menu bar at the bottom of the screen: the buttons of its toolbar, left
// to right, separators narrower. Rectangles in screen coordinates.
inline constexpr int kSeparatorWidth = 6;
std::vector<RECT> MenuBarButtonRects(const Window& bar);

}  // namespace vnr::win
