// The keys of both front ends that have a person at them: what a terminal
// sends for a key (as xterm, tmux and screen, rxvt and the Linux console
// send it) and what SDL gives for it in the window mean the same action.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/screen/Action.h"
#include "platform/screen/tty/TtyKeys.h"
#include "platform/screen/window/WindowKeys.h"

namespace {

using namespace vnr::screen;
using vnr::screen::tty::KeyReader;

// One key press as the window front end hears of it; the test passes both values unchanged to
// window::ActionOfKey.
struct SdlPress {
    SDL_Keycode key;
    // SDL has separate bits for the left and the right modifier key, so rows name a side. Ctrl-Up
    // uses the left Ctrl, Ctrl-Down the right one, and Ctrl-Q has a row for both.
    Uint16 modifiers;
};

// One key with its meaning. Both halves of a row are checked against the same action, so a front
// end that drifts from the other fails on the row that names the key.
struct KeyRow {
    const char* what;
    std::vector<std::string> bytes;  // each terminal's form; none: no terminal sends it as a key of ours
    // With nullopt the window half of the row is not checked, as for Ctrl-C, which is here an
    // action of the terminal.
    std::optional<SdlPress> sdl;
    // Action{} stands for "does nothing". The two front ends say that differently: the reader must
    // return an empty list, while ActionOfKey must return an Action equal to Action{}.
    Action action;
};

// Starts from Of, so that the fields other than the direction hold what Of leaves in them, and the
// whole-action comparison with == works.
Action Move(Direction direction) {
    Action action = Of(ActionKind::StylusMove);
    action.direction = direction;
    return action;
}

// What the reader gives for `bytes` sent at once, and a pause after them.
std::vector<Action> Read(const std::string& bytes) {
    // A reader keeps unfinished sequences between calls, so a new one is made here for each input;
    // a shared one would let the bytes held from one row change the next.
    KeyReader reader;
    std::vector<Action> actions = reader.Feed(bytes);
    // Feed holds back what could still be the start of a longer sequence. Without the pause "\x1b"
    // alone would give nothing here, not Escape.
    for (const Action& a : reader.Pause()) actions.push_back(a);
    return actions;
}

// Turns raw key bytes into printable text for failure messages, as an ESC written to a terminal
// would be obeyed, not shown. "\x1b[A" becomes \e[A and the byte 0x7F becomes \x7F.
std::string Shown(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        // Where char is signed, 0xC3 is negative: it would pass as less than 0x20 and print as
        // FFFFFFC3. The cast keeps the value within 0 to 255.
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x1B) {
            out += "\\e";
        } else if (u < 0x20 || u >= 0x7F) {
            // The text for a byte is four characters and the terminator, five of these eight.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Joins the descriptions with commas inside brackets, so that an empty list still shows in a
// message, as [].
std::string Listed(const std::vector<Action>& actions) {
    std::string out;
    for (const Action& a : actions) out += (out.empty() ? "" : ", ") + Describe(a);
    return "[" + out + "]";
}

// Runs each row through both front ends: all its byte forms through Read, then its SDL press, if
// it has one, through ActionOfKey. A form belongs in the row of the key it means, since a row has
// one expected action.
TEST(KeyTable, EachKeyMeansOneActionInEveryTerminalAndInTheWindow) {
    // "\x1b" and "a" are written as two literals in one row because a hex escape takes in all hex
    // digits that follow it: in one literal the letter a would become part of the escape.
    const std::vector<KeyRow> rows = {
        {"Tab", {"\t"}, SdlPress{SDLK_TAB, KMOD_NONE}, PressOf("Tab")},
        {"Shift-Tab", {"\x1b[Z"}, SdlPress{SDLK_TAB, KMOD_LSHIFT}, PressOf("Shift-Tab")},
        {"Enter", {"\r", "\n", "\x1bOM"}, SdlPress{SDLK_RETURN, KMOD_NONE}, PressOf("Enter")},
        {"Enter of the keypad", {}, SdlPress{SDLK_KP_ENTER, KMOD_NONE}, PressOf("Enter")},
        {"Backspace", {"\x7f", "\b"}, SdlPress{SDLK_BACKSPACE, KMOD_NONE}, PressOf("Backspace")},
        {"Up", {"\x1b[A", "\x1bOA"}, SdlPress{SDLK_UP, KMOD_NONE}, PressOf("Up")},
        {"Down", {"\x1b[B", "\x1bOB"}, SdlPress{SDLK_DOWN, KMOD_NONE}, PressOf("Down")},
        {"Right", {"\x1b[C", "\x1bOC"}, SdlPress{SDLK_RIGHT, KMOD_NONE}, PressOf("Right")},
        {"Left", {"\x1b[D", "\x1bOD"}, SdlPress{SDLK_LEFT, KMOD_NONE}, PressOf("Left")},
        {"Home: xterm, application mode, tmux and screen, rxvt",
         {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"},
         SdlPress{SDLK_HOME, KMOD_NONE},
         PressOf("Home")},
        {"End: xterm, application mode, tmux and screen, rxvt",
         {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"},
         SdlPress{SDLK_END, KMOD_NONE},
         PressOf("End")},
        {"Delete", {"\x1b[3~"}, SdlPress{SDLK_DELETE, KMOD_NONE}, PressOf("Delete")},
        {"Insert does nothing", {"\x1b[2~"}, SdlPress{SDLK_INSERT, KMOD_NONE}, Action{}},
        {"Page Up does nothing", {"\x1b[5~", "\x1b[5;5~"}, SdlPress{SDLK_PAGEUP, KMOD_NONE}, Action{}},
        {"Page Down does nothing", {"\x1b[6~"}, SdlPress{SDLK_PAGEDOWN, KMOD_NONE}, Action{}},
        {"F1, the first toolbar button: xterm, rxvt and screen, the Linux console",
         {"\x1bOP", "\x1b[11~", "\x1b[[A"},
         SdlPress{SDLK_F1, KMOD_NONE},
         Of(ActionKind::Toolbar, 1)},
        {"F2", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}, SdlPress{SDLK_F2, KMOD_NONE}, Of(ActionKind::Toolbar, 2)},
        {"F3", {"\x1bOR", "\x1b[13~", "\x1b[[C"}, SdlPress{SDLK_F3, KMOD_NONE}, Of(ActionKind::Toolbar, 3)},
        {"F4", {"\x1bOS", "\x1b[14~", "\x1b[[D"}, SdlPress{SDLK_F4, KMOD_NONE}, Of(ActionKind::Toolbar, 4)},
        {"F5", {"\x1b[15~", "\x1b[[E"}, SdlPress{SDLK_F5, KMOD_NONE}, Of(ActionKind::Toolbar, 5)},
        {"F6", {"\x1b[17~"}, SdlPress{SDLK_F6, KMOD_NONE}, Of(ActionKind::Toolbar, 6)},
        {"F9, the ninth", {"\x1b[20~"}, SdlPress{SDLK_F9, KMOD_NONE}, Of(ActionKind::Toolbar, 9)},
        {"F10, Done", {"\x1b[21~"}, SdlPress{SDLK_F10, KMOD_NONE}, Of(ActionKind::Done)},
        {"F11 does nothing", {"\x1b[23~"}, SdlPress{SDLK_F11, KMOD_NONE}, Action{}},
        {"F12, the close box", {"\x1b[24~"}, SdlPress{SDLK_F12, KMOD_NONE}, Of(ActionKind::Close)},
        {"F13 and F20 do nothing", {"\x1b[25~", "\x1b[34~"}, std::nullopt, Action{}},
        {"F5 with Shift is still F5",
         {"\x1b[15;2~"},
         SdlPress{SDLK_F5, KMOD_LSHIFT},
         Of(ActionKind::Toolbar, 5)},
        {"Ctrl-Up moves the stylus: xterm, rxvt",
         {"\x1b[1;5A", "\x1bOa"},
         SdlPress{SDLK_UP, KMOD_LCTRL},
         Move(Direction::Up)},
        {"Ctrl-Down", {"\x1b[1;5B", "\x1bOb"}, SdlPress{SDLK_DOWN, KMOD_RCTRL}, Move(Direction::Down)},
        {"Ctrl-Right", {"\x1b[1;5C", "\x1bOc"}, SdlPress{SDLK_RIGHT, KMOD_LCTRL}, Move(Direction::Right)},
        {"Ctrl-Left", {"\x1b[1;5D", "\x1bOd"}, SdlPress{SDLK_LEFT, KMOD_LCTRL}, Move(Direction::Left)},
        {"Ctrl-Shift-Left is Ctrl-Left",
         {"\x1b[1;6D"},
         SdlPress{SDLK_LEFT, KMOD_LCTRL | KMOD_LSHIFT},
         Move(Direction::Left)},
        {"Shift-Up goes to the control as Up: xterm, rxvt",
         {"\x1b[1;2A", "\x1b[a"},
         SdlPress{SDLK_UP, KMOD_LSHIFT},
         PressOf("Up")},
        {"Alt-Down opens a list: xterm, an ESC before the arrow",
         {"\x1b[1;3B", "\x1b\x1b[B", "\x1b\x1bOB"},
         SdlPress{SDLK_DOWN, KMOD_LALT},
         PressOf("Alt-Down")},
        {"Alt-Up closes it", {"\x1b[1;3A", "\x1b\x1b[A"}, SdlPress{SDLK_UP, KMOD_RALT}, PressOf("Alt-Up")},
        {"Alt-Tab is none of ours", {}, SdlPress{SDLK_TAB, KMOD_LALT}, Action{}},
        {"Alt and a letter does nothing",
         {"\x1bx",
          "\x1b"
          "a"},
         std::nullopt,
         Action{}},
        {"Ctrl-Delete is no Delete: xterm, rxvt",
         {"\x1b[3;5~", "\x1b[3^"},
         SdlPress{SDLK_DELETE, KMOD_LCTRL},
         Action{}},
        {"Ctrl-N, the next place", {"\x0e"}, SdlPress{SDLK_n, KMOD_LCTRL}, Of(ActionKind::StylusNext)},
        {"Ctrl-P, the one before", {"\x10"}, SdlPress{SDLK_p, KMOD_LCTRL}, Of(ActionKind::StylusPrevious)},
        {"Ctrl-T taps at the stylus", {"\x14"}, SdlPress{SDLK_t, KMOD_LCTRL}, Of(ActionKind::StylusTap)},
        {"Ctrl-Q", {"\x11"}, SdlPress{SDLK_q, KMOD_LCTRL}, Of(ActionKind::Quit)},
        {"Ctrl-Q with the right Ctrl", {}, SdlPress{SDLK_q, KMOD_RCTRL}, Of(ActionKind::Quit)},
        {"Ctrl-Tab is no Tab", {}, SdlPress{SDLK_TAB, KMOD_LCTRL}, Action{}},
        {"Q alone types, as text", {}, SdlPress{SDLK_q, KMOD_NONE}, Action{}},
        {"Shift-Q types, as text", {}, SdlPress{SDLK_q, KMOD_LSHIFT}, Action{}},
        {"Ctrl-C ends the program as SIGINT does", {"\x03"}, std::nullopt, Of(ActionKind::End, SIGINT)},
        {"Ctrl-\\ as SIGQUIT does", {"\x1c"}, std::nullopt, Of(ActionKind::End, SIGQUIT)},
        {"Ctrl-Z suspends", {"\x1a"}, std::nullopt, Of(ActionKind::Suspend)},
        {"a lone ESC is Escape, after a pause",
         {"\x1b", "\x1b\x1b"},
         SdlPress{SDLK_ESCAPE, KMOD_NONE},
         PressOf("Escape")},
    };
    std::size_t sequences = 0;
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& bytes : row.bytes) {
            // Counts byte forms, not rows, so the Home row adds four and a row for the window
            // alone adds none.
            ++sequences;
            const std::vector<Action> actions = Read(bytes);
            // A key that does nothing must give no action at all; a list holding one Action of
            // kind None fails too.
            if (row.action.kind == ActionKind::None) {
                EXPECT_TRUE(actions.empty()) << Shown(bytes) << " gave " << Listed(actions);
            } else {
                // The list must hold exactly this action. A sequence read in pieces, say Escape
                // followed by typed letters, fails even if the right action is among them.
                EXPECT_EQ(actions, std::vector<Action>{row.action})
                    << Shown(bytes) << " gave " << Listed(actions);
            }
        }
        if (row.sdl) {
            const Action action = window::ActionOfKey(row.sdl->key, row.sdl->modifiers);
            EXPECT_EQ(action, row.action) << "the window gave " << Describe(action);
        }
    }
    // Guards the table itself: with the forms emptied or removed the loops above would have little
    // to check and would still pass.
    EXPECT_GE(sequences, 40u) << "the table holds every terminal's forms";
}

// Columns and rows count from 0, while mouse reports count from 1: the SGR report "\x1b[<0;11;6M"
// is Click(10, 5). An X10 report adds 32 to each value, so its '+' (43) is column 11 and its '&'
// (38) is row 6, the same place.
Action Click(int col, int row) {
    Action action = Of(ActionKind::Click);
    action.at = POINT{col, row};
    return action;
}

// Negative rows scroll up and positive ones down. Button 64 gives -1 and button 65 gives 1; in the
// X10 form these are '`' (96 less 32) and 'a' (97 less 32).
Action Wheel(int col, int row, int rows) {
    Action action = Of(ActionKind::Wheel, rows);
    action.at = POINT{col, row};
    return action;
}

// Bytes that may mean several actions or none, unlike a KeyRow. The actions are listed in the
// order they must come out.
struct ByteCase {
    const char* what;
    std::string bytes;
    std::vector<Action> actions;
};

// Mouse reports, pastes, focus reports and what no key sends: read whole,
// each giving what it means or nothing, never Escape and its letters.
TEST(KeyTable, ReportsPastesAndUnknownSequencesAreReadWhole) {
    // Some literals are split after a hex escape: in "\x9F" followed by "e" the letter is itself a
    // hex digit and would be taken into the escape.
    const std::vector<ByteCase> cases = {
        {"an SGR press and its release", "\x1b[<0;11;6M\x1b[<0;11;6m", {Click(10, 5)}},
        {"an X10 press and its release", "\x1b[M +&\x1b[M#+&", {Click(10, 5)}},
        {"the SGR wheel up and down", "\x1b[<64;3;4M\x1b[<65;3;4M", {Wheel(2, 3, -1), Wheel(2, 3, 1)}},
        {"the X10 wheel", "\x1b[M`##\x1b[Ma##", {Wheel(2, 2, -1), Wheel(2, 2, 1)}},
        {"a press with Ctrl held is still a click", "\x1b[<16;2;2M", {Click(1, 1)}},
        {"the second button and a drag do nothing", "\x1b[<2;5;5M\x1b[<32;6;5M\x1b[M\"%%", {}},
        {"a paste is one text", "\x1b[200~Acme & Co\x1b[201~", {TextOf(u"Acme & Co")}},
        {"a paste holding escapes and a line break", "\x1b[200~a\x1b[Ab\r\nc\x1b[201~", {TextOf(u"a[Ab c")}},
        {"a paste of UTF-8",
         "\x1b[200~Gr\xC3\xBC\xC3\x9F"
         "e\x1b[201~",
         {TextOf(u"Grüße")}},
        {"focus reports", "\x1b[I\x1b[O", {}},
        {"unknown CSI sequences", "\x1b[?1;2c\x1b[>0;95;0c\x1b[12;40R\x1b[99X", {}},
        {"keys around an unknown sequence", "a\x1b[9999zb", {TextOf(u"a"), TextOf(u"b")}},
        {"a sequence broken by a control byte counts the byte", "\x1b[1;\r", {PressOf("Enter")}},
        {"text of every width",
         "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
         {TextOf(u"a"), TextOf(u"é"), TextOf(u"中"), TextOf(u"\U0001F600")}},
        {"a broken character",
         "\xC3"
         "a\xFF",
         {TextOf(u"\uFFFD"), TextOf(u"a"), TextOf(u"\uFFFD")}},
        {"Home then a letter", "\x1b[1~x", {PressOf("Home"), TextOf(u"x")}},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Action> actions = Read(c.bytes);
        EXPECT_EQ(actions, c.actions) << Shown(c.bytes) << " gave " << Listed(actions);
        // Names the likeliest failure plainly: a sequence given up halfway and typed as Escape and
        // its letters. A case that expects Escape cannot go in this table, as this line would fail
        // it.
        for (const Action& a : actions) EXPECT_NE(a, PressOf("Escape")) << Shown(c.bytes);
    }
}

// One reader goes through all the steps, so their order matters: each step must leave nothing
// held, or the next one starts in the middle of a sequence.
TEST(KeyTable, AnEscapeWaitsOnlyUntilTheRestOfItsSequenceComes) {
    KeyReader reader;
    EXPECT_TRUE(reader.Feed("\x1b").empty());
    // Holding gives a value only while bytes are held. This has to be an ASSERT, because the next
    // line reads through it.
    ASSERT_TRUE(reader.Holding());
    EXPECT_EQ(*reader.Holding(), vnr::screen::tty::kEscapePause);
    // The rest of Home, arriving in another read.
    EXPECT_EQ(reader.Feed("[1"), std::vector<Action>{});
    // The three reads add up to "\x1b[1~", one of the forms of Home. The middle one gave nothing,
    // since "[1" does not yet say which key it is.
    EXPECT_EQ(reader.Feed("~"), std::vector<Action>{PressOf("Home")});
    EXPECT_FALSE(reader.Holding());
    // A mouse report cut between reads.
    EXPECT_TRUE(reader.Feed("\x1b[<0;4").empty());
    // The joined report is "\x1b[<0;4;2M": button 0 at column 4, row 2, which is Click(3, 1)
    // counted from 0.
    EXPECT_EQ(reader.Feed(";2M"), std::vector<Action>{Click(3, 1)});
    // A paste in pieces waits longer, and what came is typed if its end never does.
    EXPECT_TRUE(reader.Feed("\x1b[200~Ac").empty());
    ASSERT_TRUE(reader.Holding());
    // The wait depends on what is held: an open paste has its own limit, not the one for a lone
    // ESC.
    EXPECT_EQ(*reader.Holding(), vnr::screen::tty::kPastePause);
    // Pause closes the unfinished paste: the text comes out without the start mark, and the reader
    // is ready for keys again.
    EXPECT_EQ(reader.Pause(), std::vector<Action>{TextOf(u"Ac")});
    // Escape, then Escape again: each after its pause.
    EXPECT_TRUE(reader.Feed("\x1b").empty());
    // The pause between them makes these two Escapes. The same two bytes sent at once are a single
    // Escape, as the last row of the key table has it.
    EXPECT_EQ(reader.Pause(), std::vector<Action>{PressOf("Escape")});
    EXPECT_TRUE(reader.Feed("\x1b").empty());
    EXPECT_EQ(reader.Pause(), std::vector<Action>{PressOf("Escape")});
    EXPECT_FALSE(reader.Holding());
    // Escape and a control key right after it, as a quick hand sends them: both.
    EXPECT_EQ(reader.Feed("\x1b\x11"), (std::vector<Action>{PressOf("Escape"), Of(ActionKind::Quit)}));
}

// A paste longer than the reader keeps is cut, wherever its end mark falls
// among the bytes past the cap, and the keys after it are keys again.
TEST(KeyTable, APasteOverTheCapIsCutAndTheKeysAfterItAreRead) {
    // 1,048,576 bytes. The number is written out here, so it has to be changed together with the
    // length the reader keeps.
    const std::size_t cap = 1 << 20;
    // The end mark "\x1b[201~" is six bytes long. Excesses of 0 to 13 cover an exact fit and go
    // one past twice the mark's length, so the mark meets the cap at differing offsets.
    for (std::size_t over = 0; over <= 13; ++over) {
        SCOPED_TRACE("bytes past the cap: " + std::to_string(over));
        KeyReader reader;
        // All of it goes in with one Feed and no Pause, so the keys after the paste must come out
        // because the end mark was found, not because time ran out.
        const std::vector<Action> actions =
            reader.Feed("\x1b[200~" + std::string(cap + over, 'a') + "\x1b[201~\x11x");
        // Has to be an ASSERT, as the lines below index three actions.
        ASSERT_EQ(actions.size(), 3u) << Listed(actions);
        // The letter a is one byte in UTF-8 and one unit in UTF-16, so the cap in bytes is also
        // the length of the text.
        EXPECT_EQ(actions[0], TextOf(std::u16string(cap, u'a')));
        // The byte 0x11 is Ctrl-Q. Had the reader missed the end mark, it would have been
        // swallowed with the paste.
        EXPECT_EQ(actions[1], Of(ActionKind::Quit));
        EXPECT_EQ(actions[2], TextOf(u"x"));
        EXPECT_FALSE(reader.Holding());
    }
}

}  // namespace
