// The parts of an open drop-down list, where every front end draws them and
// where a tap on them lands: the one source of the list's inner geometry.
#pragma once

#include "platform/base/WinTypes.h"

namespace vnr::win {

// In screen pixels, from the list's rectangle (its one-pixel border
// included, as ComboListOf gives it) and whether it scrolls: the rows lie
// inside the border, left of the scroll bar, one kListRowHeight each from
// the top; the bar's upper half scrolls up and its lower half down.
struct ComboListParts {
    RECT inner{};       // inside the border
    RECT items{};       // where the rows lie
    RECT scrollBar{};   // empty when the list does not scroll
    RECT scrollUp{};    // the bar's upper half
    RECT scrollDown{};  // the bar's lower half

    // The row'th row shown, 0 for the first.
    RECT Row(int row) const;
};

ComboListParts ComboListPartsOf(const RECT& list, bool scrolls);

}  // namespace vnr::win
