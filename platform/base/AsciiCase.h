// Words of file formats and command lines (vCard names, INI keys, verbs)
// compared without case: only the 26 ASCII letters have case here, every
// other byte, UTF-8 ones too, stands for itself. Names a person gives are
// compared with FoldCase instead.
#pragma once

#include <string>
#include <string_view>

namespace vnr {

char AsciiUpper(char c);
std::string AsciiUpper(std::string_view text);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix);
// For names that come as UTF-16 (a file's extension): units past ASCII
// stand for themselves.
bool EndsWithNoCaseAscii(std::u16string_view text, std::u16string_view end);

}  // namespace vnr
