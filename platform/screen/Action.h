// What a person does at the keys or with a mouse, as every front end reads
// it: the terminal's bytes (tty/TtyKeys) and the window's keys
// (window/WindowKeys) become these, and the Operator does them.
//
//   Key          a key by what it is, whichever device sent it
//   Modifiers    Shift, Alt and Ctrl held with it
//   Action       one thing to do: a key for the focused control, text, a
//                toolbar button, Done, the close box, the stylus cursor, a
//                click, a wheel notch, the end of the program
//   ActionOfKey  the one keyboard map of every front end: Ctrl and the
//                arrows move the stylus cursor, Ctrl-N/P step through its
//                places, Ctrl-T taps there, Ctrl-Q ends the program; F1 to F9
//                are the toolbar's buttons from the left, F10 Done, F12 the
//                close box; Alt-Down and Alt-Up open and close a list; Tab,
//                Shift-Tab, Enter, Escape, Backspace, the arrows, Home, End
//                and Delete go to the focused control
#pragma once

#include <ostream>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/screen/StylusCursor.h"

namespace vnr::screen {

enum class Key {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    Tab,
    Enter,
    Escape,
    Backspace,
    F1,  // F1 to F12 follow in order
    F12 = F1 + 11,
    Letter,  // a letter held with Ctrl (ActionOfKey's `letter`)
};

// F1 to F12 by number.
constexpr Key FKey(int number) {
    return static_cast<Key>(static_cast<int>(Key::F1) + number - 1);
}

enum Modifier : unsigned {
    kNoModifier = 0,
    kShift = 1,
    kAlt = 2,
    kCtrl = 4,
};

enum class ActionKind {
    None,            // read, and nothing to do (a focus report, an unknown key)
    Press,           // key: a name PressKey takes
    Text,            // text: typed or pasted
    Toolbar,         // number: 1 for the first button from the left
    Done,            // the Done button
    Close,           // the close box
    Quit,            // the person ends the program (Ctrl-Q, the window closed)
    End,             // number: the signal that ends the program as it would
    Suspend,         // the terminal's Ctrl-Z
    StylusMove,      // direction
    StylusNext,      //
    StylusPrevious,  //
    StylusTap,       //
    Click,           // at: where the first button went down
    Wheel,           // at: where; number: rows, negative up
};

struct Action {
    ActionKind kind = ActionKind::None;
    std::string key;
    std::u16string text;
    int number = 0;
    Direction direction = Direction::Up;
    // Click, Wheel: a screen pixel in the window; a cell of the terminal
    // (0-based) as its reader gives it.
    POINT at{};

    bool operator==(const Action& other) const;
};

Action PressOf(std::string name);
Action TextOf(std::u16string text);
Action Of(ActionKind kind, int number = 0);

// The action of a key with modifiers; for Key::Letter, `letter` says which
// (lower case).
Action ActionOfKey(Key key, unsigned modifiers, char letter = 0);

// For tests: "Press Home", "Text \"ab\"", "Toolbar 5".
std::string Describe(const Action& action);
// What a test framework prints for one.
inline void PrintTo(const Action& action, std::ostream* out) {
    *out << Describe(action);
}

}  // namespace vnr::screen
