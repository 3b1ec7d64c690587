// What a press of the mouse taps at a pixel of the 240 x 320 screen: the
// place of the top window's tap targets under it (the Done button, the close
// box, a toolbar or input-panel button, a key of the input panel, an item or
// scroll arrow of an open list, a control), else the point itself, as a
// stylus tap there would. The stylus cursor follows the mouse.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/screen/StylusCursor.h"
#include "platform/screen/TapTargets.h"

namespace vnr::screen {

// The index of the place under `pixel`; the last one listed when places
// overlap. None when no place is there.
std::optional<std::size_t> PlaceAt(const std::vector<TapTarget>& targets, POINT pixel);

// Taps at `pixel` and puts the cursor on the place pressed. A control is
// tapped at the very point pressed (an edit box puts its caret there); any
// other place is tapped as a whole. Empty when the tap was posted, else why not.
std::string PressAt(StylusCursor& cursor, POINT pixel);

}  // namespace vnr::screen
