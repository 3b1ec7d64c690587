// CursesCells: the canvas's cells written to the terminal through curses.
// A cell holds a grapheme cluster, and curses takes one spacing character a
// cell with the marks after it; so a cluster of several spacing characters
// (a flag, an emoji with a skin tone in tmux) goes in as each of them in its
// own cells, where the terminal puts them too. A cluster the terminal gives
// other cells than curses would count (emoji joined by zero-width joiners)
// goes to curses as its first character, blanks after it up to its width,
// and is written whole over them after each refresh; a line that showed one
// is drawn afresh once it no longer does, so that nothing of it stays behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/tty/TtyCanvas.h"

namespace vnr::screen::tty {

class CursesCells {
public:
    // The colour pair that marks the stylus cursor's cells (0 for none).
    CursesCells(bool unicode, bool colours, short cursorPair);

    // Every cell of the canvas into curses' screen, from its top-left corner.
    void Put(const Canvas& canvas);
    // Curses' refresh, then the joined clusters over it.
    void Refresh();

private:
    struct Joined {
        int row = 0;
        int col = 0;
        std::u32string text;
        std::uint8_t style = 0;
        bool operator==(const Joined&) const = default;
    };

    bool m_unicode;
    bool m_colours;
    short m_cursorPair;
    std::vector<Joined> m_joined;  // of the canvas put last
    std::vector<Joined> m_shown;   // on the terminal now
};

}  // namespace vnr::screen::tty
