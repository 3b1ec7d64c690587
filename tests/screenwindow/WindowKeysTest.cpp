// The window's keys: the terminal's, by what each does.
#include <gtest/gtest.h>

#include "platform/screen/window/WindowKeys.h"

namespace {

using vnr::screen::Direction;
using vnr::screen::window::ActionOfKey;
using vnr::screen::window::KeyKind;

// One row of the table: key and modifiers are the input, the rest is the expected answer. The loop
// compares name, button and direction only for the kind noted beside each, so in other rows they
// are mere fillers: "", 0 and Up.
struct KeyCase {
    const char* what;
    // The keycode names the key itself, so Q with Shift is still SDLK_q and only the modifiers
    // tell the two apart.
    SDL_Keycode key;
    // SDL has a separate bit for the left and the right key of a pair, which is why Ctrl and Alt
    // appear in the rows with either side.
    Uint16 modifiers;
    KeyKind kind;
    std::string name;     // Press
    // Counted from zero: F1 is 0, F5 is 4 and F9 is 8.
    int button;           // Toolbar
    Direction direction;  // StylusMove
};

// The same key changes its kind with its modifiers. Up alone is a Press named "Up", with Alt it is
// a Press named "Alt-Up", and with Ctrl it is a StylusMove. Letters without Ctrl must give None,
// because their text is not the business of this mapping.
TEST(WindowKeys, EachKeyDoesWhatItDoesInTheTerminal) {
    const KeyCase cases[] = {
        {"Tab", SDLK_TAB, KMOD_NONE, KeyKind::Press, "Tab", 0, Direction::Up},
        {"Enter", SDLK_RETURN, KMOD_NONE, KeyKind::Press, "Enter", 0, Direction::Up},
        {"Enter of the keypad", SDLK_KP_ENTER, KMOD_NONE, KeyKind::Press, "Enter", 0, Direction::Up},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, KeyKind::Press, "Escape", 0, Direction::Up},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, KeyKind::Press, "Backspace", 0, Direction::Up},
        {"Up", SDLK_UP, KMOD_NONE, KeyKind::Press, "Up", 0, Direction::Up},
        {"Down", SDLK_DOWN, KMOD_NONE, KeyKind::Press, "Down", 0, Direction::Up},
        {"Left", SDLK_LEFT, KMOD_NONE, KeyKind::Press, "Left", 0, Direction::Up},
        {"Right", SDLK_RIGHT, KMOD_NONE, KeyKind::Press, "Right", 0, Direction::Up},
        {"Home", SDLK_HOME, KMOD_NONE, KeyKind::Press, "Home", 0, Direction::Up},
        {"End", SDLK_END, KMOD_NONE, KeyKind::Press, "End", 0, Direction::Up},
        {"Delete", SDLK_DELETE, KMOD_NONE, KeyKind::Press, "Delete", 0, Direction::Up},
        {"F1, the first toolbar button", SDLK_F1, KMOD_NONE, KeyKind::Toolbar, "", 0, Direction::Up},
        {"F5", SDLK_F5, KMOD_NONE, KeyKind::Toolbar, "", 4, Direction::Up},
        {"F9, the ninth", SDLK_F9, KMOD_NONE, KeyKind::Toolbar, "", 8, Direction::Up},
        {"F10, Done", SDLK_F10, KMOD_NONE, KeyKind::Done, "", 0, Direction::Up},
        {"F11 does nothing", SDLK_F11, KMOD_NONE, KeyKind::None, "", 0, Direction::Up},
        {"F12, the close box", SDLK_F12, KMOD_NONE, KeyKind::Close, "", 0, Direction::Up},
        {"Ctrl-Q", SDLK_q, KMOD_LCTRL, KeyKind::Quit, "", 0, Direction::Up},
        {"Ctrl-Q with the right Ctrl", SDLK_q, KMOD_RCTRL, KeyKind::Quit, "", 0, Direction::Up},
        {"Q alone types, as text", SDLK_q, KMOD_NONE, KeyKind::None, "", 0, Direction::Up},
        {"Shift-Q types, as text", SDLK_q, KMOD_LSHIFT, KeyKind::None, "", 0, Direction::Up},
        {"Shift-Tab", SDLK_TAB, KMOD_LSHIFT, KeyKind::Press, "Shift-Tab", 0, Direction::Up},
        {"Alt-Down opens a list", SDLK_DOWN, KMOD_LALT, KeyKind::Press, "Alt-Down", 0, Direction::Up},
        {"Alt-Up closes it", SDLK_UP, KMOD_RALT, KeyKind::Press, "Alt-Up", 0, Direction::Up},
        {"Alt-Tab is none of ours", SDLK_TAB, KMOD_LALT, KeyKind::None, "", 0, Direction::Up},
        {"Ctrl-Up moves the stylus", SDLK_UP, KMOD_LCTRL, KeyKind::StylusMove, "", 0, Direction::Up},
        {"Ctrl-Down", SDLK_DOWN, KMOD_RCTRL, KeyKind::StylusMove, "", 0, Direction::Down},
        {"Ctrl-Left", SDLK_LEFT, KMOD_LCTRL, KeyKind::StylusMove, "", 0, Direction::Left},
        {"Ctrl-Right", SDLK_RIGHT, KMOD_LCTRL, KeyKind::StylusMove, "", 0, Direction::Right},
        {"Ctrl-N, the next place", SDLK_n, KMOD_LCTRL, KeyKind::StylusNext, "", 0, Direction::Up},
        {"Ctrl-P, the one before", SDLK_p, KMOD_LCTRL, KeyKind::StylusPrevious, "", 0, Direction::Up},
        {"Ctrl-T taps at the stylus", SDLK_t, KMOD_LCTRL, KeyKind::StylusTap, "", 0, Direction::Up},
        {"Ctrl-Tab is no Tab", SDLK_TAB, KMOD_LCTRL, KeyKind::None, "", 0, Direction::Up},
        {"a letter types, as text", SDLK_a, KMOD_NONE, KeyKind::None, "", 0, Direction::Up},
    };
    for (const KeyCase& c : cases) {
        // The checks below don't name the key, so the trace adds the row's label to a failure.
        SCOPED_TRACE(c.what);
        const auto action = ActionOfKey(c.key, c.modifiers);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(action.kind, c.kind);
        // The choice goes by the expected kind, not the returned one, so a wrong kind can't skip
        // the check of the detail. For Shift-Tab the name must include the modifier.
        if (c.kind == KeyKind::Press) {
            EXPECT_EQ(action.key, c.name);
        }
        if (c.kind == KeyKind::Toolbar) {
            EXPECT_EQ(action.button, c.button);
        }
        if (c.kind == KeyKind::StylusMove) {
            EXPECT_EQ(action.direction, c.direction);
        }
    }
}

}  // namespace
