// GraphemeWidth: text as the terminal takes it, in grapheme clusters (ICU's
// character break iterator): a letter with its combining marks, a flag (two
// regional indicators), an emoji joined to others by zero-width joiners, an
// emoji with its skin tone. Each cluster takes the cells the terminal gives
// it: the widths of its characters (CellWidth) added up, by the rules of the
// terminal at hand (ClusterProbe asks it). Unless it says otherwise, those
// of tmux: a character joined by a zero-width joiner draws into the cells of
// the one before it, so a flag takes two cells, a family of joined emoji the
// two of its first, an emoji with a skin tone four (the tone drawn beside it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnr::screen::tty {

// Where terminals differ.
struct ClusterRules {
    bool joinsJoinedEmoji = true;  // an emoji after a zero-width joiner takes no cells of its own
    bool joinsSkinTones = false;   // a skin tone takes no cells of its own
    bool selectorWidens = false;   // the emoji selector (U+FE0F) makes a one-cell character two
};
// The rules GraphemeWidth goes by from now on, for the whole process.
void SetClusterRules(const ClusterRules& rules);

struct Grapheme {
    std::u32string text;
    int width = 0;
};

std::vector<Grapheme> GraphemesOf(std::u32string_view text);
int GraphemeWidth(std::u32string_view cluster);
// The cells curses counts for the cluster: the widths of its characters
// added up, none joined. Where they differ from GraphemeWidth, the cluster
// cannot be handed to curses character by character.
int CursesWidth(std::u32string_view cluster);

}  // namespace vnr::screen::tty
