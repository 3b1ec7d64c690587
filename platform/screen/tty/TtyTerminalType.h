// Whether the terminal on standard output is one ncurses can drive, asked
// before anything is drawn.
#pragma once

#include <string>

namespace vnr::screen::tty {

// False, with the reason, when TERM is unset, "dumb" or has no description.
bool TerminalTypeKnown(std::string* why);

}  // namespace vnr::screen::tty
