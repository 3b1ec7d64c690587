// The shell's state, for the front ends and the tests: the input panel and
// the full-screen dialogs' bars.
#pragma once

#include <optional>

#include "platform/base/WinTypes.h"

namespace vnr::shell {

bool IsSipUp();
// Where the input panel sits when it is up: 80 pixels above the menu bar.
RECT SipRect();
// The menu bar SHCreateMenuBar made for a window, or null.
HWND MenuBarOf(HWND hwnd);

// The input-panel button at the right end of the menu bar: shown while any
// window is, on the top window's menu bar or on the shell's bare bar below a
// window that has none; not while the top window covers the bar.
inline constexpr int kSipButtonWidth = 24;
inline constexpr int kSipButtonHeight = 22;
std::optional<RECT> SipButton();
// A tap on the input-panel button: the panel goes down when it is up and up
// when it is down. The shell takes the tap itself, as another program's
// window, so it acts at once rather than through the program's queue.
void TapSipButton();

}  // namespace vnr::shell
