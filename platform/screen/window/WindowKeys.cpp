#include "platform/screen/window/WindowKeys.h"

#include <array>

namespace vnr::screen::window {
namespace {

struct NamedKey {
    SDL_Keycode key;
    const char* name;
};

constexpr std::array<NamedKey, 13> kPressed{{
    {SDLK_TAB, "Tab"},
    {SDLK_RETURN, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},
    {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_DELETE, "Delete"},
    {SDLK_KP_BACKSPACE, "Backspace"},
}};

constexpr std::array<SDL_Keycode, 9> kToolbarKeys{SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5,
                                                  SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9};

}  // namespace

KeyAction ActionOfKey(SDL_Keycode key, Uint16 modifiers) {
    const bool control = (modifiers & KMOD_CTRL) != 0;
    if (control) {
        return key == SDLK_q ? KeyAction{KeyKind::Quit, {}, 0} : KeyAction{};
    }
    for (const NamedKey& named : kPressed) {
        if (named.key == key) {
            return KeyAction{KeyKind::Press, named.name, 0};
        }
    }
    for (std::size_t i = 0; i < kToolbarKeys.size(); ++i) {
        if (kToolbarKeys[i] == key) {
            return KeyAction{KeyKind::Toolbar, {}, static_cast<int>(i)};
        }
    }
    if (key == SDLK_F10) {
        return KeyAction{KeyKind::Done, {}, 0};
    }
    if (key == SDLK_F12) {
        return KeyAction{KeyKind::Close, {}, 0};
    }
    return KeyAction{};
}

}  // namespace vnr::screen::window
