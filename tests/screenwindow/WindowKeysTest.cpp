// The window's keys: the terminal's, by what each does.
#include <gtest/gtest.h>

#include "platform/screen/window/WindowKeys.h"

namespace {

using vnr::screen::window::ActionOfKey;
using vnr::screen::window::KeyKind;

struct KeyCase {
    const char* what;
    SDL_Keycode key;
    Uint16 modifiers;
    KeyKind kind;
    std::string name;  // Press
    int button;        // Toolbar
};

TEST(WindowKeys, EachKeyDoesWhatItDoesInTheTerminal) {
    const KeyCase cases[] = {
        {"Tab", SDLK_TAB, KMOD_NONE, KeyKind::Press, "Tab", 0},
        {"Enter", SDLK_RETURN, KMOD_NONE, KeyKind::Press, "Enter", 0},
        {"Enter of the keypad", SDLK_KP_ENTER, KMOD_NONE, KeyKind::Press, "Enter", 0},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, KeyKind::Press, "Escape", 0},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, KeyKind::Press, "Backspace", 0},
        {"Up", SDLK_UP, KMOD_NONE, KeyKind::Press, "Up", 0},
        {"Down", SDLK_DOWN, KMOD_NONE, KeyKind::Press, "Down", 0},
        {"Left", SDLK_LEFT, KMOD_NONE, KeyKind::Press, "Left", 0},
        {"Right", SDLK_RIGHT, KMOD_NONE, KeyKind::Press, "Right", 0},
        {"Home", SDLK_HOME, KMOD_NONE, KeyKind::Press, "Home", 0},
        {"End", SDLK_END, KMOD_NONE, KeyKind::Press, "End", 0},
        {"Delete", SDLK_DELETE, KMOD_NONE, KeyKind::Press, "Delete", 0},
        {"F1, the first toolbar button", SDLK_F1, KMOD_NONE, KeyKind::Toolbar, "", 0},
        {"F5", SDLK_F5, KMOD_NONE, KeyKind::Toolbar, "", 4},
        {"F9, the ninth", SDLK_F9, KMOD_NONE, KeyKind::Toolbar, "", 8},
        {"F10, Done", SDLK_F10, KMOD_NONE, KeyKind::Done, "", 0},
        {"F11 does nothing", SDLK_F11, KMOD_NONE, KeyKind::None, "", 0},
        {"F12, the close box", SDLK_F12, KMOD_NONE, KeyKind::Close, "", 0},
        {"Ctrl-Q", SDLK_q, KMOD_LCTRL, KeyKind::Quit, "", 0},
        {"Ctrl-Q with the right Ctrl", SDLK_q, KMOD_RCTRL, KeyKind::Quit, "", 0},
        {"Q alone types, as text", SDLK_q, KMOD_NONE, KeyKind::None, "", 0},
        {"Shift-Q types, as text", SDLK_q, KMOD_LSHIFT, KeyKind::None, "", 0},
        {"Ctrl-Tab is no Tab", SDLK_TAB, KMOD_LCTRL, KeyKind::None, "", 0},
        {"a letter types, as text", SDLK_a, KMOD_NONE, KeyKind::None, "", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto action = ActionOfKey(c.key, c.modifiers);
        EXPECT_EQ(action.kind, c.kind);
        if (c.kind == KeyKind::Press) {
            EXPECT_EQ(action.key, c.name);
        }
        if (c.kind == KeyKind::Toolbar) {
            EXPECT_EQ(action.button, c.button);
        }
    }
}

}  // namespace
