// The terminal front end: draws the handheld's screen in a terminal with
// ncurses and feeds the keyboard and mouse taps to the program.
//
// Keys: a stylus cursor moves over every place a stylus could tap (Ctrl and
// the arrows, or Ctrl-N and Ctrl-P through them in order) and Ctrl-T taps
// where it is; a mouse click taps where it lands. Tab, Shift-Tab, Enter,
// Escape, Backspace, the arrows, Home, End and Delete go to the focused
// control; other keys type into it (Y and N answer a message box); F1 to F9
// are the toolbar's buttons from the left, F10 the Done button, F12 the close
// box; Ctrl-Q cancels every window from the top until the program ends, as
// SIGINT, SIGTERM and SIGHUP do. The legend beside the screen says so.
#pragma once

#include <memory>

#include "platform/screen/FrontEnd.h"

namespace vnr::screen::tty {

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args);

}  // namespace vnr::screen::tty
