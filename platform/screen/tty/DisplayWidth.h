// How many terminal cells a character takes, from the character database:
// East Asian wide and full-width characters (CJK, most emoji) take two,
// combining marks and other zero-width characters none, the rest one. The
// answer does not depend on the process's locale.
#pragma once

#include <string_view>

namespace vnr::screen::tty {

int CellWidth(char32_t c);
// The cells of a line: its grapheme clusters' (GraphemeWidth.h).
int TextWidth(std::u32string_view text);

}  // namespace vnr::screen::tty
