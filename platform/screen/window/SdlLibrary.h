// SdlLibrary: the calls of SDL2 (and of the X library under it) that the
// window front end makes, loaded when a window is to be opened rather than
// linked into the program. Linked, SDL2 and the sixty libraries it brings
// cost every start of the card program some eight milliseconds, the
// headless and terminal runs included, which never open a window.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace vnr::screen::window {

struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
    decltype(&SDL_ShowWindow) ShowWindow = nullptr;
    decltype(&SDL_RaiseWindow) RaiseWindow = nullptr;
    decltype(&SDL_RestoreWindow) RestoreWindow = nullptr;
    decltype(&SDL_GetWindowFlags) GetWindowFlags = nullptr;
    decltype(&SDL_SetWindowTitle) SetWindowTitle = nullptr;
    decltype(&SDL_SetWindowIcon) SetWindowIcon = nullptr;
    decltype(&SDL_GetWindowSurface) GetWindowSurface = nullptr;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
    decltype(&SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom = nullptr;
    decltype(&SDL_FreeSurface) FreeSurface = nullptr;
    decltype(&SDL_UpperBlit) UpperBlit = nullptr;  // what SDL_BlitSurface names
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_EventState) EventState = nullptr;
    decltype(&SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&SDL_StopTextInput) StopTextInput = nullptr;
    // Written out, so that SDL_syswm.h (and the X library's macros) stay in
    // DisplayConnection.cpp.
    SDL_bool (*GetWindowWMInfo)(SDL_Window* window, struct SDL_SysWMinfo* info) = nullptr;
    // From the X library; null where SDL runs without X.
    int (*XConnectionNumber)(struct _XDisplay* display) = nullptr;
    // The X library's handlers of errors and of a lost connection; the
    // handlers' own types are Xlib.h's, cast in DisplayConnection.cpp. The
    // exit handler came with libX11 1.7; null before.
    using XIOErrorExitHandler = void (*)(struct _XDisplay*, void*);
    void* (*XSetErrorHandler)(void* handler) = nullptr;
    void* (*XSetIOErrorHandler)(void* handler) = nullptr;
    void (*XSetIOErrorExitHandler)(struct _XDisplay* display, XIOErrorExitHandler handler, void* data) = nullptr;
};

// Loads the library the first time; null when it cannot be had, with the
// reason in error.
const SdlLibrary* LoadSdl(std::string* error);

// The library LoadSdl has loaded; only after it has succeeded.
const SdlLibrary& Sdl();

}  // namespace vnr::screen::window
