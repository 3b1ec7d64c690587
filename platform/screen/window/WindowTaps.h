// What a press of the mouse taps, at a pixel of the 240 x 320 screen as the
// pixel front end paints it: the Done button on the navigation bar, the close
// box and the ok button on a dialog's caption, a key of the input panel, else
// whatever lies at that point (a control of the top window or a button of its
// menu bar).
#pragma once

#include <string>

#include "platform/screen/ScreenModel.h"

namespace vnr::screen::window {

enum class TapKind { Point, Done, Close, Key };

struct TapTarget {
    TapKind kind = TapKind::Point;
    POINT point{};        // the pixel pressed
    std::u16string text;  // what a key of the input panel types
};

TapTarget TargetAt(const ScreenView& view, POINT pixel);

// Posts the tap to the program; empty when it was posted, else why not.
std::string Tap(const TapTarget& target);

}  // namespace vnr::screen::window
