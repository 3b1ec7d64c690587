/*
 * Turns the loss of an X window or connection into a flag that can be polled. WatchDisplay records
 * the window's id and installs the handlers; these and NoteSystemEvent set g_lost, which
 * DisplayLost reads. Nothing here clears the flag, so a loss is final. Under a driver other than
 * X, the descriptor is -1 and nothing is watched.
 */
#include "platform/screen/window/DisplayConnection.h"

#include <SDL2/SDL_syswm.h>

#include "platform/screen/window/SdlLibrary.h"

namespace vnr::screen::window {
namespace {

bool g_lost = false;
unsigned long g_window = 0;

#if defined(SDL_VIDEO_DRIVER_X11)
int OnXError(Display*, XErrorEvent* error) {
    // Only the window's own loss matters; any other error of a request is
    // left, as SDL leaves them.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        // With no window recorded, either error counts as the loss; otherwise the failed id must
        // match.
        if (g_window == 0 || error->resourceid == g_window) g_lost = true;
    }
    return 0;
}

// Xlib runs the exit handler once this returns, so OnXIOErrorExit is what keeps the process going.
int OnXIOError(Display*) {
    g_lost = true;
    return 0;
}

void OnXIOErrorExit(Display*, void*) {
    // Returning here, the X calls return instead of the process ending.
    g_lost = true;
}
#endif

}  // namespace

int DisplayDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know the layout of the caller's struct, so it is set before the
    // call.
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

void WatchDisplay(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || Sdl().GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    // Stored before the handlers are installed, so that OnXError has an id to compare with.
    g_window = info.info.x11.window;
    // The window's own events, DestroyNotify among them, come through.
    Sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (Sdl().XSetErrorHandler != nullptr) Sdl().XSetErrorHandler(reinterpret_cast<void*>(&OnXError));
    if (Sdl().XSetIOErrorHandler != nullptr) Sdl().XSetIOErrorHandler(reinterpret_cast<void*>(&OnXIOError));
    if (Sdl().XSetIOErrorExitHandler != nullptr)
        Sdl().XSetIOErrorExitHandler(info.info.x11.display, &OnXIOErrorExit, nullptr);
#else
    (void)window;
#endif
}

bool DisplayLost() {
    return g_lost;
}

void NoteSystemEvent(const SDL_SysWMmsg* message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11) {
        const XEvent& event = message->msg.x11.event;
        if (event.type == DestroyNotify && event.xdestroywindow.window == g_window) g_lost = true;
    }
#else
    (void)message;
#endif
}

}  // namespace vnr::screen::window
