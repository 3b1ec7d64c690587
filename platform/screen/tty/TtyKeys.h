// The terminal's keyboard and mouse as bytes: a state machine of its own
// reads what any common terminal sends, whatever its terminfo entry lists,
// and gives the actions the bytes mean.
//
// It reads the CSI (ESC [) and SS3 (ESC O) sequences of xterm, tmux and
// screen, rxvt and the Linux console for the arrows, Home, End, Insert,
// Delete, Page Up and Down and F1 to F12, with their modifier forms
// (ESC [ 1 ; 5 D, rxvt's ESC O d and ESC [ 3 ^, an ESC before a sequence for
// Alt); mouse reports in both encodings (SGR 1006 and the X10 bytes) for the
// first button and the wheel; bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~)
// as one typed text. Focus reports and every sequence it does not know are
// read whole and give nothing: only an ESC that nothing follows within a
// short pause is Escape. Ctrl-C, Ctrl-\ and Ctrl-Z, which a raw terminal
// sends as bytes, end the program as SIGINT and SIGQUIT do and suspend it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/Action.h"

namespace vnr::screen::tty {

// How long a lone ESC waits for the rest of a sequence before it is Escape;
// and a paste for its end mark before what came is typed.
inline constexpr std::chrono::milliseconds kEscapePause{100};
inline constexpr std::chrono::milliseconds kPastePause{2000};

class KeyReader {
public:
    // Bytes as the terminal sent them: the actions they complete, in order
    // (a click or wheel notch at a 0-based cell of the terminal).
    std::vector<Action> Feed(std::string_view bytes);
    // The pause the held bytes wait for (none when nothing is held).
    std::optional<std::chrono::milliseconds> Holding() const;
    // The pause has passed: what the held bytes mean.
    std::vector<Action> Pause();

private:
    enum class State { Ground, Escape, EscapeEscape, Csi, LinuxFunction, Ss3, X10Mouse, Paste, Utf8 };

    void Take(unsigned char byte, std::vector<Action>* out);
    void Ground(unsigned char byte, std::vector<Action>* out);
    void EndCsi(unsigned char final, std::vector<Action>* out);
    void EndSs3(unsigned char final, std::vector<Action>* out);
    void EndPaste(std::vector<Action>* out);
    void Mouse(int button, int col, int row, bool press, std::vector<Action>* out);
    void Reset();

    State m_state = State::Ground;
    bool m_alt = false;      // an ESC came before the sequence
    std::string m_sequence;  // the parameter and intermediate bytes so far
    std::string m_utf8;      // a character's bytes so far
    std::size_t m_utf8Length = 0;
    std::string m_paste;
    bool m_pasteCut = false;  // more than a paste keeps was pasted
};

}  // namespace vnr::screen::tty
