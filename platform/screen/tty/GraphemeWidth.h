// GraphemeWidth: text as the terminal takes it, in grapheme clusters (ICU's
// character break iterator): a letter with its combining marks, a flag (two
// regional indicators), an emoji joined to others by zero-width joiners, an
// emoji with its skin tone. Each cluster takes the cells a terminal gives
// it: the widths of its characters (CellWidth) added up, except that a
// character joined by a zero-width joiner draws into the cell of the one
// before it. So a flag takes two cells, a family of joined emoji the two of
// its first, an emoji with a skin tone four (the modifier is drawn beside
// it), as tmux and xterm draw them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnr::screen::tty {

struct Grapheme {
    std::u32string text;
    int width = 0;
};

std::vector<Grapheme> GraphemesOf(std::u32string_view text);
int GraphemeWidth(std::u32string_view cluster);
// Whether the terminal draws the cluster into one cell from characters that
// each take cells of their own (a joined emoji sequence): such a cluster
// cannot be handed to the curses library as one character.
bool JoinsWideCharacters(std::u32string_view cluster);

}  // namespace vnr::screen::tty
