// What a person does on the screen, for the front ends: each action is posted
// to the program as the stylus or the keys would post it, and runs when the
// program's loop takes it. Each returns an empty string when it was posted,
// else why it cannot be done.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace vnr::screen {

// The frontmost visible dialog or message box, or null.
HWND TopWindow();

// A tap on the control with that id in the top window. A combo box opens its
// list, or closes it when it is open. While a list is open, a tap on any other
// control only closes it, as a tap anywhere outside the list does.
std::string TapControl(int id);
// A tap on the menu bar button of the top window with that command id.
std::string TapToolbar(int id);
// A tap on the input-panel button of the menu bar (see ShellState.h).
std::string TapSipButton();
// A tap on item `index` (0-based, of the whole list) of the open drop-down
// list of a combo box in the top window; the list is scrolled first so that
// the item shows.
std::string TapListItem(int index);
// A tap at a point of the screen (pixels): the input-panel button, an open
// drop-down list (a tap elsewhere closes it), a control of the top window,
// or a button of its menu bar.
std::string TapPoint(POINT point);
// Scrolls the open drop-down list of the top window by `rows` (negative:
// up), as far as it goes.
std::string ScrollOpenList(int rows);
// Characters typed into the control that has the focus.
std::string TypeText(std::u16string_view text);
// "Tab", "Shift-Tab", "Enter", "Escape", "Backspace", "Space", "Up", "Down",
// "F4", "Alt-Down", "Alt-Up" (also written "Shift+Tab", "Alt+Down", ...), and
// the caret keys "Left", "Right", "Home", "End", "Delete".
std::string PressKey(std::string_view name);
// Chooses the item with that text in the top window's combo box.
std::string ChooseItem(std::u16string_view text);
// The Done button on the navigation bar, for the top window.
std::string PressDone();
// The close box on the top window's caption.
std::string PressClose();
// "ok", "yes", "no" or "cancel" on the message box on top.
std::string AnswerMessageBox(std::string_view answer);

// One step of ending the program from the top: the message box on top is
// answered as cancelled (No for yes/no, OK for a box with only OK), the
// dialog on top gets IDCANCEL. With force, it is ended with that answer
// directly, for a dialog that ignores IDCANCEL. False when no window is left.
bool CancelTopWindow(bool force);

}  // namespace vnr::screen
