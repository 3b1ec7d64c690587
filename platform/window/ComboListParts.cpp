/*
 * Derives the parts from the outside in: the border comes off first, then the scroll bar's strip
 * at the right, then that strip is halved.
 */
#include "platform/window/ComboListParts.h"

#include "platform/window/Controls.h"

namespace vnr::win {

RECT ComboListParts::Row(int row) const {
    const LONG top = items.top + row * kListRowHeight;
    return RECT{items.left, top, items.right, top + kListRowHeight};
}

ComboListParts ComboListPartsOf(const RECT& list, bool scrolls) {
    ComboListParts parts;
    parts.inner = RECT{list.left + 1, list.top + 1, list.right - 1, list.bottom - 1};
    parts.items = parts.inner;
    if (!scrolls) {
        return parts;
    }
    parts.items.right -= kListScrollBarWidth;
    parts.scrollBar = RECT{parts.items.right, parts.inner.top, parts.inner.right, parts.inner.bottom};
    // A RECT's bottom is exclusive, so the shared edge belongs to the lower half: from 11 to 50 it
    // is 30, leaving 19 and 20 pixels.
    const LONG half = (parts.inner.top + parts.inner.bottom) / 2;
    parts.scrollUp = RECT{parts.scrollBar.left, parts.scrollBar.top, parts.scrollBar.right, half};
    parts.scrollDown = RECT{parts.scrollBar.left, half, parts.scrollBar.right, parts.scrollBar.bottom};
    return parts;
}

}  // namespace vnr::win
