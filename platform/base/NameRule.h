// The one rule for names that a person or a file gives: of cards, registry
// keys and values, installed components. A name is one line of text, so it
// holds no line break of any kind, and it is more than blanks, which no one
// can tell apart on a screen or in a list.
#pragma once

#include <string_view>

namespace vnr {

// LF, VT, FF, CR, NEL (U+0085), LINE SEPARATOR (U+2028), PARAGRAPH SEPARATOR (U+2029).
bool IsLineBreak(char16_t unit);
bool HoldsLineBreak(std::u16string_view name);

// Not empty, and nothing but white space (spaces, tabs, no-break and the
// other Unicode spaces).
bool IsBlanksOnly(std::u16string_view name);

enum class NameFault { None, LineBreak, BlanksOnly };

// Whether a name can be taken; an empty name is for each caller to judge
// (a value's empty name is its key's default value).
NameFault FaultOfName(std::u16string_view name);

}  // namespace vnr
