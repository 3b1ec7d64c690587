/*
 * Asks SDL for the window's native handles and, under X11, returns the descriptor of its display
 * connection.
 */
#include "platform/screen/window/DisplayConnection.h"

#include <SDL2/SDL_syswm.h>

#include "platform/screen/window/SdlLibrary.h"


namespace vnr::screen::window {

int DisplayDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the struct, so it is set ahead of the query.
    SDL_VERSION(&info.version);
    if (window == nullptr || Sdl().GetWindowWMInfo(window, &info) != SDL_TRUE) {
        return -1;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11 && Sdl().XConnectionNumber != nullptr) {
        return Sdl().XConnectionNumber(info.info.x11.display);
    }
#endif
    return -1;
}

}  // namespace vnr::screen::window
