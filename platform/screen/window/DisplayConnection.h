// The descriptor the display's events arrive on, so that the message loop can
// wait on it with the others instead of asking SDL for events on a timer.
#pragma once

struct SDL_Window;

namespace vnr::screen::window {

// -1 when the video driver gives none that can be waited on.
int DisplayDescriptor(SDL_Window* window);

}  // namespace vnr::screen::window
