// The keyboard of the window, the terminal's keys: Tab, Enter, Escape,
// Backspace, the arrows, Home, End and Delete go to the focused control; F1
// to F9 are the toolbar's buttons from the left, F10 the Done button, F12 the
// close box; Ctrl-Q cancels every window from the top until the program ends.
// Other keys type what they write, and Y and N answer a message box.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <string>

namespace vnr::screen::window {

enum class KeyKind { None, Press, Toolbar, Done, Close, Quit };

struct KeyAction {
    KeyKind kind = KeyKind::None;
    std::string key;  // for Press: the name PressKey takes
    int button = 0;   // for Toolbar: 0 for the first button
};

KeyAction ActionOfKey(SDL_Keycode key, Uint16 modifiers);

}  // namespace vnr::screen::window
