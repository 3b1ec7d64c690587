/*
 * Maps a key and its held modifiers to one Action, and builds, compares and prints Actions.
 * ActionOfKey tries Ctrl first, then Alt, then Shift-Tab, then the table of named keys, and last
 * the function keys. A combination that none of these knows comes out as kind None, so the caller
 * gets an Action to pass on and never an error. No state is kept between calls.
 */
#include "platform/screen/Action.h"

#include <array>

#include "platform/base/Utf.h"

namespace vnr::screen {
namespace {

// A null name marks a key that is known but gives no action, as Insert does; ActionOfKey must test
// for it before it builds the string.
struct NamedKey {
    Key key;
    const char* name;
};

// The keys that go to the focused control, by the names PressKey takes.
constexpr std::array<NamedKey, 12> kPressed{{
    {Key::Tab, "Tab"},
    {Key::Enter, "Enter"},
    {Key::Escape, "Escape"},
    {Key::Backspace, "Backspace"},
    {Key::Up, "Up"},
    {Key::Down, "Down"},
    {Key::Left, "Left"},
    {Key::Right, "Right"},
    {Key::Home, "Home"},
    {Key::End, "End"},
    {Key::Delete, "Delete"},
    {Key::Insert, nullptr},
}};

struct Way {
    Key key;
    Direction direction;
};

constexpr std::array<Way, 4> kStylusWays{{
    {Key::Up, Direction::Up},
    {Key::Down, Direction::Down},
    {Key::Left, Direction::Left},
    {Key::Right, Direction::Right},
}};

// The arrows are looked up first and ignore `letter`. Letters match in lower case only, so 'Q'
// gives None.
Action WithControl(Key key, char letter) {
    for (const Way& way : kStylusWays) {
        if (way.key == key) {
            Action action = Of(ActionKind::StylusMove);
            action.direction = way.direction;
            return action;
        }
    }
    if (key != Key::Letter) return {};
    switch (letter) {
        case 'q':
            return Of(ActionKind::Quit);
        case 'n':
            return Of(ActionKind::StylusNext);
        case 'p':
            return Of(ActionKind::StylusPrevious);
        case 't':
            return Of(ActionKind::StylusTap);
        default:
            return {};
    }
}

}  // namespace

// Fields that the kind does not use count too: two Done actions with different numbers are
// unequal.
bool Action::operator==(const Action& other) const {
    return kind == other.kind && key == other.key && text == other.text && number == other.number &&
           direction == other.direction && at.x == other.at.x && at.y == other.at.y;
}

Action PressOf(std::string name) {
    Action action;
    action.kind = ActionKind::Press;
    action.key = std::move(name);
    return action;
}

Action TextOf(std::u16string text) {
    Action action;
    action.kind = ActionKind::Text;
    action.text = std::move(text);
    return action;
}

Action Of(ActionKind kind, int number) {
    Action action;
    action.kind = kind;
    action.number = number;
    return action;
}

Action ActionOfKey(Key key, unsigned modifiers, char letter) {
    // Ctrl wins over Alt and Shift: Ctrl-Alt-Up moves the stylus. A key that WithControl does not
    // know ends here as None and never reaches the tables below.
    if ((modifiers & kCtrl) != 0) return WithControl(key, letter);
    if ((modifiers & kAlt) != 0) {
        if (key == Key::Down) return PressOf("Alt-Down");
        if (key == Key::Up) return PressOf("Alt-Up");
        return {};
    }
    // Shift changes Tab alone; with other keys it is dropped, so Shift-Home is pressed as Home.
    if (key == Key::Tab && (modifiers & kShift) != 0) return PressOf("Shift-Tab");
    for (const NamedKey& named : kPressed) {
        if (named.key == key) return named.name != nullptr ? PressOf(named.name) : Action{};
    }
    // Relies on F1 to F12 being consecutive in Key: F5 gives 5. PageUp and PageDown come before F1
    // and give less than 1, F11 gives 11 and Letter gives 13, so these match no test below and end
    // as None.
    const int f = static_cast<int>(key) - static_cast<int>(Key::F1) + 1;
    if (f >= 1 && f <= 9) return Of(ActionKind::Toolbar, f);
    if (f == 10) return Of(ActionKind::Done);
    if (f == 12) return Of(ActionKind::Close);
    return {};
}

std::string Describe(const Action& action) {
    // Puts a space before the point, so a wheel turn of two rows up at 3,4 reads "Wheel 3,4 -2".
    auto at = [&action] { return " " + std::to_string(action.at.x) + "," + std::to_string(action.at.y); };
    switch (action.kind) {
        case ActionKind::None:
            return "None";
        case ActionKind::Press:
            return "Press " + action.key;
        case ActionKind::Text:
            return "Text \"" + Utf16ToUtf8(action.text) + "\"";
        case ActionKind::Toolbar:
            return "Toolbar " + std::to_string(action.number);
        case ActionKind::Done:
            return "Done";
        case ActionKind::Close:
            return "Close";
        case ActionKind::Quit:
            return "Quit";
        case ActionKind::End:
            return "End " + std::to_string(action.number);
        case ActionKind::Suspend:
            return "Suspend";
        case ActionKind::StylusMove:
            return "StylusMove " + std::to_string(static_cast<int>(action.direction));
        case ActionKind::StylusNext:
            return "StylusNext";
        case ActionKind::StylusPrevious:
            return "StylusPrevious";
        case ActionKind::StylusTap:
            return "StylusTap";
        case ActionKind::Click:
            return "Click" + at();
        case ActionKind::Wheel:
            return "Wheel" + at() + " " + std::to_string(action.number);
    }
    return "";
}

}  // namespace vnr::screen
