// The keyboard of the window, the terminal's keys: a stylus cursor moves over
// every place a stylus could tap (Ctrl and the arrows, or Ctrl-N and Ctrl-P
// through them in order) and Ctrl-T taps where it is. Tab, Shift-Tab, Enter,
// Escape, Backspace, the arrows, Home, End and Delete go to the focused
// control, Alt-Down and Alt-Up open and close a drop-down list; F1 to F9 are
// the toolbar's buttons from the left, F10 the Done button, F12 the close
// box; Ctrl-Q cancels every window from the top until the program ends.
// Other keys type what they write (text input), Space presses a focused
// button, and Y and N answer a message box.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <string>

#include "platform/screen/StylusCursor.h"

namespace vnr::screen::window {

enum class KeyKind {
    None,
    Press,
    Toolbar,
    Done,
    Close,
    Quit,
    StylusMove,
    StylusNext,
    StylusPrevious,
    StylusTap
};

struct KeyAction {
    KeyKind kind = KeyKind::None;
    std::string key;                      // Press: the name PressKey takes
    int button = 0;                       // Toolbar: 0 for the first button
    Direction direction = Direction::Up;  // StylusMove
};

KeyAction ActionOfKey(SDL_Keycode key, Uint16 modifiers);

}  // namespace vnr::screen::window
