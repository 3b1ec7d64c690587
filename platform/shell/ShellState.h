// The shell's state, for the front ends and the tests: the input panel and
// the full-screen dialogs' bars.
#pragma once

#include "platform/base/WinTypes.h"

namespace vnr::shell {

bool IsSipUp();
// Where the input panel sits when it is up: 80 pixels above the menu bar.
RECT SipRect();
// The menu bar SHCreateMenuBar made for a window, or null.
HWND MenuBarOf(HWND hwnd);

}  // namespace vnr::shell
