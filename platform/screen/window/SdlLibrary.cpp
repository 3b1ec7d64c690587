/*
 * Opens SDL2 at run time and fills a table of function pointers from it, once per process. LoadSdl
 * and Sdl both reach the table through Library; LoadSdl reports a failure, while Sdl hands out the
 * table unchecked. The X calls are optional: one not found stays null and is no error. The
 * libraries are left open, since the pointers lead into them.
 */
#include "platform/screen/window/SdlLibrary.h"

#include <dlfcn.h>

namespace vnr::screen::window {
namespace {

struct Loaded {
    SdlLibrary calls;
    std::string error;  // empty when every call was found
};

// Call is deduced from the table's field, so the cast takes the type declared there. Only the
// first missing name is kept: with SDL_ShowWindow and SDL_PollEvent both absent, the error reads
// "SDL2 has no SDL_ShowWindow".
template <typename Call>
bool Bind(void* library, const char* name, Call& call, std::string& error) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (call == nullptr && error.empty()) {
        error = std::string("SDL2 has no ") + name;
    }
    return call != nullptr;
}

Loaded Load() {
    Loaded loaded;
    // RTLD_NOW resolves the library's undefined functions here, so one that cannot be resolved
    // fails the load instead of a later call.
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sdl == nullptr) {
        // Read once into a variable, because dlerror clears its message when read and a second
        // call would give null.
        const char* why = dlerror();
        loaded.error = std::string("cannot load SDL2: ") + (why != nullptr ? why : "not found");
        return loaded;
    }
    SdlLibrary& c = loaded.calls;
    std::string& e = loaded.error;
    Bind(sdl, "SDL_SetHint", c.SetHint, e);
    Bind(sdl, "SDL_InitSubSystem", c.InitSubSystem, e);
    Bind(sdl, "SDL_QuitSubSystem", c.QuitSubSystem, e);
    Bind(sdl, "SDL_Quit", c.Quit, e);
    Bind(sdl, "SDL_GetError", c.GetError, e);
    Bind(sdl, "SDL_CreateWindow", c.CreateWindow, e);
    Bind(sdl, "SDL_DestroyWindow", c.DestroyWindow, e);
    Bind(sdl, "SDL_GetDisplayUsableBounds", c.GetDisplayUsableBounds, e);
    Bind(sdl, "SDL_ShowWindow", c.ShowWindow, e);
    Bind(sdl, "SDL_RaiseWindow", c.RaiseWindow, e);
    Bind(sdl, "SDL_RestoreWindow", c.RestoreWindow, e);
    Bind(sdl, "SDL_GetWindowFlags", c.GetWindowFlags, e);
    Bind(sdl, "SDL_SetWindowTitle", c.SetWindowTitle, e);
    Bind(sdl, "SDL_SetWindowIcon", c.SetWindowIcon, e);
    Bind(sdl, "SDL_GetWindowSurface", c.GetWindowSurface, e);
    Bind(sdl, "SDL_UpdateWindowSurface", c.UpdateWindowSurface, e);
    Bind(sdl, "SDL_CreateRGBSurfaceWithFormatFrom", c.CreateRGBSurfaceWithFormatFrom, e);
    Bind(sdl, "SDL_FreeSurface", c.FreeSurface, e);
    Bind(sdl, "SDL_UpperBlit", c.UpperBlit, e);
    Bind(sdl, "SDL_PollEvent", c.PollEvent, e);
    Bind(sdl, "SDL_EventState", c.EventState, e);
    Bind(sdl, "SDL_StartTextInput", c.StartTextInput, e);
    Bind(sdl, "SDL_StopTextInput", c.StopTextInput, e);
    Bind(sdl, "SDL_GetWindowWMInfo", c.GetWindowWMInfo, e);
    // SDL loads the X library itself when it drives X; without it the
    // display's descriptor is simply not known.
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
        c.XConnectionNumber = reinterpret_cast<decltype(c.XConnectionNumber)>(dlsym(x11, "XConnectionNumber"));
        c.XSetErrorHandler = reinterpret_cast<decltype(c.XSetErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
        c.XSetIOErrorHandler = reinterpret_cast<decltype(c.XSetIOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
        c.XSetIOErrorExitHandler =
            reinterpret_cast<decltype(c.XSetIOErrorExitHandler)>(dlsym(x11, "XSetIOErrorExitHandler"));
    }
    return loaded;
}

const Loaded& Library() {
    // The static is initialised on the first call only, so a failed load is remembered too: later
    // calls get the same error without another try.
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const SdlLibrary* LoadSdl(std::string* error) {
    const Loaded& loaded = Library();
    if (!loaded.error.empty()) {
        *error = loaded.error;
        return nullptr;
    }
    return &loaded.calls;
}

const SdlLibrary& Sdl() {
    return Library().calls;
}

}  // namespace vnr::screen::window
