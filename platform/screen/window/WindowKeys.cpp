/*
 * Turns an SDL key press into an action in two steps: the code and modifier bits become a Key and
 * a set of held modifiers, and the shared screen::ActionOfKey decides what they do. Named keys
 * come from a table, and letters count only with Ctrl.
 */
#include "platform/screen/window/WindowKeys.h"

#include <array>

namespace vnr::screen::window {
namespace {

struct SdlKey {
    SDL_Keycode code;
    Key key;
};

// The size must match the entries: a spare one would be zeroed, and its code would equal
// SDLK_UNKNOWN.
constexpr std::array<SdlKey, 28> kKeys{{
    {SDLK_TAB, Key::Tab},
    {SDLK_RETURN, Key::Enter},
    {SDLK_KP_ENTER, Key::Enter},
    {SDLK_ESCAPE, Key::Escape},
    {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_KP_BACKSPACE, Key::Backspace},
    {SDLK_UP, Key::Up},
    {SDLK_DOWN, Key::Down},
    {SDLK_LEFT, Key::Left},
    {SDLK_RIGHT, Key::Right},
    {SDLK_HOME, Key::Home},
    {SDLK_END, Key::End},
    {SDLK_INSERT, Key::Insert},
    {SDLK_DELETE, Key::Delete},
    {SDLK_PAGEUP, Key::PageUp},
    {SDLK_PAGEDOWN, Key::PageDown},
    {SDLK_F1, FKey(1)},
    {SDLK_F2, FKey(2)},
    {SDLK_F3, FKey(3)},
    {SDLK_F4, FKey(4)},
    {SDLK_F5, FKey(5)},
    {SDLK_F6, FKey(6)},
    {SDLK_F7, FKey(7)},
    {SDLK_F8, FKey(8)},
    {SDLK_F9, FKey(9)},
    {SDLK_F10, FKey(10)},
    {SDLK_F11, FKey(11)},
    {SDLK_F12, FKey(12)},
}};

}  // namespace

Action ActionOfKey(SDL_Keycode key, Uint16 modifiers) {
    unsigned held = kNoModifier;
    if ((modifiers & KMOD_SHIFT) != 0) held |= kShift;
    if ((modifiers & KMOD_ALT) != 0) held |= kAlt;
    if ((modifiers & KMOD_CTRL) != 0) held |= kCtrl;
    for (const SdlKey& named : kKeys) {
        // The qualifier matters, since the plain name would find this namespace's own function and
        // hide the shared one.
        if (named.code == key) return screen::ActionOfKey(named.key, held);
    }
    // A letter is text, unless Ctrl is held with it.
    if (key >= SDLK_a && key <= SDLK_z && (held & kCtrl) != 0)
        return screen::ActionOfKey(Key::Letter, held, static_cast<char>(key));
    // An empty action leaves the key to text input.
    return {};
}

}  // namespace vnr::screen::window
