// The descriptor the display's events arrive on, so that the message loop can
// wait on it with the others instead of asking SDL for events on a timer.
#pragma once

struct SDL_Window;
struct SDL_SysWMmsg;

namespace vnr::screen::window {

// -1 when the video driver gives none that can be waited on.
int DisplayDescriptor(SDL_Window* window);

// Installs the X library's handlers of errors and of a lost connection, whose
// defaults end the process (exit 1) with none of the program's tidy end: an
// error about the window (destroyed from outside) or a connection gone marks
// the display lost, and the X calls that follow return without effect.
void WatchDisplay(SDL_Window* window);
// Whether the window or the connection has been lost since.
bool DisplayLost();
// A window system's event as SDL passes it on (SDL_SYSWMEVENT): the window
// destroyed from outside is lost too.
void NoteSystemEvent(const struct SDL_SysWMmsg* message);

}  // namespace vnr::screen::window
