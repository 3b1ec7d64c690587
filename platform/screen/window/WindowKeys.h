// The window's keys: SDL's key codes and modifiers read as the keys they are,
// which the one keyboard map of every front end (ActionOfKey in Action.h)
// turns into actions, so that a key does in the window what it does in the
// terminal. Other keys type what they write through SDL's text input.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "platform/screen/Action.h"

namespace vnr::screen::window {

Action ActionOfKey(SDL_Keycode key, Uint16 modifiers);

}  // namespace vnr::screen::window
