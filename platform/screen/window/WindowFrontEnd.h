// The window front end: the handheld's screen as the pixel front end paints
// it, in a window on the desktop (SDL2) at a whole-number scale, with the
// mouse as the stylus and the terminal's keys (see WindowKeys.h). Closing the
// window ends the program as Ctrl-Q does.
#pragma once

#include <memory>

#include "platform/screen/FrontEnd.h"

namespace vnr::screen::window {

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args);

}  // namespace vnr::screen::window
