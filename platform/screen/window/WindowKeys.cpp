/*
 * Turns an SDL key and its modifiers into a KeyAction by searching small constant tables. Ctrl is
 * looked at first, then Alt, then Shift with Tab, and only then the plain keys, so a held modifier
 * decides what the key means. A key with no entry gives kind None, and the front end queues
 * nothing for it.
 */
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
    {SDLK_KP_BACKSPACE, "Backspace"},
    {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},
    {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_DELETE, "Delete"},
}};

struct Way {
    SDL_Keycode key;
    Direction direction;
};

constexpr std::array<Way, 4> kStylusWays{{
    {SDLK_UP, Direction::Up},
    {SDLK_DOWN, Direction::Down},
    {SDLK_LEFT, Direction::Left},
    {SDLK_RIGHT, Direction::Right},
}};

constexpr std::array<SDL_Keycode, 9> kToolbarKeys{SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5,
                                                  SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9};

// The arrows come from the table, the letters from the switch. Another key held with Ctrl gives
// None and does not fall back to its plain meaning.
KeyAction WithControl(SDL_Keycode key) {
    for (const Way& way : kStylusWays) {
        if (way.key == key) {
            return KeyAction{KeyKind::StylusMove, {}, 0, way.direction};
        }
    }
    switch (key) {
        case SDLK_q:
            return KeyAction{KeyKind::Quit};
        case SDLK_n:
            return KeyAction{KeyKind::StylusNext};
        case SDLK_p:
            return KeyAction{KeyKind::StylusPrevious};
        case SDLK_t:
            return KeyAction{KeyKind::StylusTap};
        default:
            return KeyAction{};
    }
}

}  // namespace

KeyAction ActionOfKey(SDL_Keycode key, Uint16 modifiers) {
    // KMOD_CTRL covers the left and right keys, so either one matches. With Ctrl and Alt both
    // down, Ctrl wins.
    if ((modifiers & KMOD_CTRL) != 0) {
        return WithControl(key);
    }
    if ((modifiers & KMOD_ALT) != 0) {
        if (key == SDLK_DOWN) return KeyAction{KeyKind::Press, "Alt-Down"};
        if (key == SDLK_UP) return KeyAction{KeyKind::Press, "Alt-Up"};
        return KeyAction{};
    }
    // Has to come before the table, which would match SDLK_TAB and return plain Tab. Shift is
    // ignored for the other keys, so Shift-Left is Left.
    if (key == SDLK_TAB && (modifiers & KMOD_SHIFT) != 0) {
        return KeyAction{KeyKind::Press, "Shift-Tab"};
    }
    for (const NamedKey& named : kPressed) {
        if (named.key == key) {
            return KeyAction{KeyKind::Press, named.name};
        }
    }
    // The position in the array is the button's index: F3 is found at i = 2 and means the third
    // button.
    for (std::size_t i = 0; i < kToolbarKeys.size(); ++i) {
        if (kToolbarKeys[i] == key) {
            return KeyAction{KeyKind::Toolbar, {}, static_cast<int>(i)};
        }
    }
    if (key == SDLK_F10) {
        return KeyAction{KeyKind::Done};
    }
    if (key == SDLK_F12) {
        return KeyAction{KeyKind::Close};
    }
    return KeyAction{};
}

}  // namespace vnr::screen::window
