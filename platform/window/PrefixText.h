// How a static shows its text: a single & is hidden and marks the next
// character (underlined), && shows one &; SS_NOPREFIX shows the text as it is.
#pragma once

#include <string>
#include <string_view>

namespace vnr::win {

struct PrefixText {
    std::u16string shown;
    int underline = -1;  // index in shown of the marked character, -1 for none
};

PrefixText ParsePrefix(std::u16string_view text, bool noPrefix);

}  // namespace vnr::win
