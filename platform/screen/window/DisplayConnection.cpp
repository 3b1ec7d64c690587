#include "platform/screen/window/DisplayConnection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace vnr::screen::window {

int DisplayDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
        return -1;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        return XConnectionNumber(info.info.x11.display);
    }
#endif
    return -1;
}

}  // namespace vnr::screen::window
