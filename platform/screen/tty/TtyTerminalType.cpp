// Kept apart: <term.h> defines a macro for every terminal capability.
#include "platform/screen/tty/TtyTerminalType.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vnr::screen::tty {

bool TerminalTypeKnown(std::string* why) {
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0) {
        *why =
            "the terminal screen needs a terminal type (TERM); run it with --headless --script FILE (see "
            "--help)";
        return false;
    }
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != OK) {
        *why = std::string("the terminal type ") + type +
               " is not known here; set TERM, or run it with --headless";
        return false;
    }
    // Only asked: initscr sets the terminal up again when drawing starts.
    del_curterm(cur_term);
    cur_term = nullptr;
    return true;
}

}  // namespace vnr::screen::tty
