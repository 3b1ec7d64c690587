// The terminal front end: draws the handheld's screen in a terminal with
// ncurses and feeds the keyboard and mouse taps to the program.
//
// Keys: Tab, Enter, Escape, Backspace, Up and Down go to the focused control;
// other keys type into it (Y and N answer a message box); F1 to F9 are the
// toolbar's buttons from the left, F10 the Done button, F12 the close box;
// Ctrl-Q cancels every window from the top until the program ends. A mouse
// click taps where it lands.
#pragma once

#include <memory>

#include "platform/screen/FrontEnd.h"

namespace vnr::screen::tty {

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args);

}  // namespace vnr::screen::tty
