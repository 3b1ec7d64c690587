#include "platform/screen/tty/TtyFrontEnd.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/screen/EndFromTheTop.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/StylusCursor.h"
#include "platform/screen/TapTargets.h"
#include "platform/screen/tty/DisplayWidth.h"
#include "platform/screen/tty/TtyCanvas.h"
#include "platform/screen/tty/TtyTerminalType.h"
#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"

// Last: it defines TRUE, FALSE, OK and ERR as macros.
#include <curses.h>

namespace vnr::screen::tty {
namespace {

constexpr int kCtrlN = 14;
constexpr int kCtrlP = 16;
constexpr int kCtrlQ = 17;
constexpr int kCtrlT = 20;
constexpr int kEscape = 27;
constexpr short kCursorColours = 1;
// The columns the legend needs beside the frame.
constexpr int kLegendWidth = 20;

// The signals that end the program tidily, and the one that says the
// terminal changed its size. Each is written to a pipe that the loop polls.
constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
int g_signalPipe = -1;

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_signalPipe >= 0 && ::write(g_signalPipe, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = saved;
}

// A key with a modifier: its terminfo name, and what xterm and tmux send for
// it, for a terminal description that lacks it (tmux's own).
struct ModifiedKey {
    const char* capability;
    const char* xtermSequence;
};
struct Ways {
    Direction direction;
    ModifiedKey key;  // Ctrl and that arrow
};
constexpr std::array<Ways, 4> kCtrlArrows = {{
    {Direction::Up, {"kUP5", "\033[1;5A"}},
    {Direction::Down, {"kDN5", "\033[1;5B"}},
    {Direction::Left, {"kLFT5", "\033[1;5D"}},
    {Direction::Right, {"kRIT5", "\033[1;5C"}},
}};
// The terminal's keys that go to the dialog as they are, by the names the
// screen's input takes.
struct DialogKey {
    int code;
    const char* name;
};
constexpr std::array<DialogKey, 10> kDialogKeys = {{
    {KEY_ENTER, "Enter"},
    {KEY_BACKSPACE, "Backspace"},
    {KEY_UP, "Up"},
    {KEY_DOWN, "Down"},
    {KEY_BTAB, "Shift-Tab"},
    {KEY_LEFT, "Left"},
    {KEY_RIGHT, "Right"},
    {KEY_HOME, "Home"},
    {KEY_END, "End"},
    {KEY_DC, "Delete"},
}};
constexpr ModifiedKey kAltDown{"kDN3", "\033[1;3B"};
constexpr ModifiedKey kAltUp{"kUP3", "\033[1;3A"};

// The key code ncurses gives the key; one of our own (from `spare` up) when
// the terminal's description does not name it.
int KeyOf(const ModifiedKey& key, int* spare) {
    const char* sequence = tigetstr(key.capability);
    if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1) && key_defined(sequence) > 0)
        return key_defined(sequence);
    if (key_defined(key.xtermSequence) > 0) return key_defined(key.xtermSequence);
    const int code = (*spare)++;
    return define_key(key.xtermSequence, code) == OK ? code : 0;
}

attr_t AttributesOf(std::uint8_t style, bool colours) {
    attr_t attributes = A_NORMAL;
    if ((style & kReverse) != 0) attributes |= A_REVERSE;
    if ((style & kUnderline) != 0) attributes |= A_UNDERLINE;
    if ((style & kDim) != 0) attributes |= A_DIM;
    if ((style & kBold) != 0) attributes |= A_BOLD;
    if ((style & kCursor) != 0) {
        // Without colours the cursor stands out by swapping the cell's
        // colours and underlining it.
        if (colours) {
            attributes = (attributes & ~(A_REVERSE | A_DIM)) | A_BOLD | COLOR_PAIR(kCursorColours);
        } else {
            attributes ^= A_REVERSE;
            attributes |= A_UNDERLINE | A_BOLD;
        }
    }
    return attributes;
}

// A character the terminal shows in as many cells as we count, else "?".
wchar_t Showable(char32_t c, int width, bool unicode) {
    if (c < 0x80) return static_cast<wchar_t>(c);
    if (!unicode) return L'?';
    const int shown = ::wcwidth(static_cast<wchar_t>(c));
    return shown == width ? static_cast<wchar_t>(c) : L'?';
}

class TtyFrontEnd : public FrontEnd {
public:
    explicit TtyFrontEnd(FrontEndArgs args) : m_args(std::move(args)) {}
    ~TtyFrontEnd() override { Shut(); }

    bool Prepare(std::string* error) override;
    void Begin() override;
    int End(int exitCode) override;

private:
    platform::IdleOutcome Step();
    void Draw();
    void DrawCanvas();
    void DrawLegend(const ScreenView& view);
    void DrawTooSmall();
    // Text from `row` down, broken at blanks to the terminal's width.
    void PutWrapped(int row, const std::string& text);
    void ReadInput();
    void ReadMouseEvents();
    void ReadSignals();
    // A key, or a click on a cell of the frame.
    struct Input {
        wint_t key;
        bool function;
        POINT cell;
    };
    void OnInput(const Input& input);
    bool OnFunctionKey(wint_t key);
    void OnMouse(POINT cell);
    void Report(const std::string& outcome) { m_status = outcome; }
    bool FitsScreen() const { return COLS >= kFrameCols && LINES >= kFrameRows + 1; }
    bool LegendFits() const { return COLS >= kFrameCols + 2 + kLegendWidth; }
    void Shut();

    FrontEndArgs m_args;
    bool m_open = false;
    bool m_colours = false;
    bool m_unicode = false;
    int m_source = 0;
    int m_signalSource = 0;
    int m_signalRead = -1;
    std::array<struct sigaction, kSignals.size()> m_savedActions{};
    Frame m_frame;
    StylusCursor m_cursor;
    std::array<int, kCtrlArrows.size()> m_ctrlArrowKeys{};
    int m_altDownKey = 0;
    int m_altUpKey = 0;
    bool m_messageBoxOnTop = false;
    // Space types a blank into an edit box and presses any other control.
    bool m_focusOnEdit = false;
    std::string m_status;
    // Input waits until the screen has settled, one key at a time, so that
    // keys typed ahead land where they would have after the previous one.
    std::deque<Input> m_pending;
    // Ctrl-Q, an end signal or a terminal gone: every window is cancelled
    // from the top.
    EndFromTheTop m_end;
    int m_endSignal = 0;
};

bool TtyFrontEnd::Prepare(std::string* error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "the terminal screen needs a terminal; run it with --headless --script FILE (see --help)";
        return false;
    }
    return TerminalTypeKnown(error);
}

void TtyFrontEnd::Begin() {
    std::setlocale(LC_ALL, "");
    // Text in any script needs a UTF-8 character set; C.UTF-8 is there when
    // the user's locale names none.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    m_unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    initscr();
    m_open = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // Long enough that a mouse report or an arrow's sequence arriving in
    // pieces on a busy machine is not taken for Escape and its letters.
    set_escdelay(100);
    // A tap is the press. No clicks are asked for and the click interval is
    // zero, so ncurses never holds a press back to merge it with its
    // release; the release is reported too, and let go.
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);
    const char* noColour = std::getenv("NO_COLOR");
    m_colours = (noColour == nullptr || *noColour == '\0') && has_colors();
    if (m_colours) {
        start_color();
        // The terminal's own colours everywhere but under the stylus cursor.
        use_default_colors();
        init_pair(kCursorColours, COLOR_BLACK, COLOR_YELLOW);
    }
    int spare = KEY_MAX + 1;
    for (std::size_t i = 0; i < kCtrlArrows.size(); ++i)
        m_ctrlArrowKeys[i] = KeyOf(kCtrlArrows[i].key, &spare);
    m_altDownKey = KeyOf(kAltDown, &spare);
    m_altUpKey = KeyOf(kAltUp, &spare);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_signalRead = fds[0];
        g_signalPipe = fds[1];
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A signal the parent set to be ignored (nohup) stays ignored.
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], nullptr, &m_savedActions[i]);
            if (m_savedActions[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
        }
        m_signalSource = platform::AddFdSource(m_signalRead, POLLIN, [this](short) { ReadSignals(); });
    }
    m_source = platform::AddFdSource(STDIN_FILENO, POLLIN, [this](short events) {
        // A terminal that has gone away (its SIGHUP ignored) ends the program
        // as a hang-up does, instead of waking the loop for ever.
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (events & POLLIN) == 0) {
            if (m_endSignal == 0) m_endSignal = SIGHUP;
            m_end.Start();
            return;
        }
        ReadInput();
    });
    platform::SetIdleHandler([this] { return Step(); });
}

platform::IdleOutcome TtyFrontEnd::Step() {
    if (m_end.Step()) {
        return {true, std::nullopt};
    }
    Draw();
    // Keys typed before the first window shows wait for it.
    if (!m_pending.empty() && TopWindow() != nullptr) {
        const Input input = m_pending.front();
        m_pending.pop_front();
        OnInput(input);
        return {true, std::nullopt};
    }
    return {false, std::nullopt};
}

void TtyFrontEnd::Draw() {
    const ScreenView view = Capture();
    m_messageBoxOnTop = !view.windows.empty() && view.windows.front().messageBox;
    m_focusOnEdit = false;
    if (!view.windows.empty()) {
        const WindowView& top = view.windows.front();
        for (const ControlView& control : top.controls) {
            if (control.hwnd == top.focus && control.className == "Edit") m_focusOnEdit = true;
        }
    }
    m_frame = RenderScreen(view);
    m_cursor.Show(m_frame.targets, view.windows.empty() ? nullptr : view.windows.front().hwnd);
    if (const auto index = m_cursor.CurrentIndex()) m_frame.MarkCursor(*index);
    erase();
    if (!FitsScreen()) {
        DrawTooSmall();
        refresh();
        return;
    }
    DrawCanvas();
    DrawLegend(view);
    std::string status;
    if (const TapTarget* current = m_cursor.Current()) status = "stylus: " + DescribeTarget(*current);
    if (!m_status.empty()) status += (status.empty() ? "" : "  |  ") + m_status;
    mvaddnstr(m_frame.canvas.Rows(), 0, status.c_str(), COLS);
    if (!LegendFits()) {
        PutWrapped(m_frame.canvas.Rows() + 1,
                   "Ctrl+arrows move the stylus, Ctrl-T taps, Ctrl-Q quits; a terminal " +
                       std::to_string(kFrameCols + 2 + kLegendWidth) + " columns wide lists every key.");
    }
    if (m_frame.caret) {
        curs_set(1);
        move(m_frame.caret->y, m_frame.caret->x);
    } else {
        curs_set(0);
    }
    refresh();
}

void TtyFrontEnd::DrawCanvas() {
    const Canvas& canvas = m_frame.canvas;
    for (int row = 0; row < canvas.Rows(); ++row) {
        for (int col = 0; col < canvas.Cols(); ++col) {
            const Cell& cell = canvas.At(col, row);
            if (cell.SecondHalf()) continue;
            const int width = CellWidth(cell.glyph[0]);
            std::array<wchar_t, CCHARW_MAX + 1> text{};
            text[0] = Showable(cell.glyph[0], width, m_unicode);
            std::size_t used = 1;
            for (std::size_t i = 1; i < cell.glyph.size() && used < CCHARW_MAX && text[0] != L'?'; ++i) {
                if (m_unicode && ::wcwidth(static_cast<wchar_t>(cell.glyph[i])) == 0)
                    text[used++] = static_cast<wchar_t>(cell.glyph[i]);
            }
            const attr_t attributes = AttributesOf(cell.style, m_colours);
            const short pair = static_cast<short>(PAIR_NUMBER(attributes));
            cchar_t glyph;
            if (width == 2 && text[0] == L'?') {
                // Both cells, so that nothing of an earlier screen shows.
                setcchar(&glyph, L"?", attributes, pair, nullptr);
                mvadd_wch(row, col, &glyph);
                mvadd_wch(row, col + 1, &glyph);
                continue;
            }
            setcchar(&glyph, text.data(), attributes, pair, nullptr);
            mvadd_wch(row, col, &glyph);
        }
    }
}

void TtyFrontEnd::DrawLegend(const ScreenView& view) {
    const int legendCol = m_frame.canvas.Cols() + 2;
    if (!LegendFits()) return;
    // A full-screen window with nothing behind it is the program's main
    // window: closing it ends the program.
    const bool last = view.windows.size() == 1 && view.windows.front().fullScreen;
    std::vector<std::string> lines = {
        "Ctrl+arrows  move the stylus",
        "Ctrl-N/P     stylus to next/previous",
        "Ctrl-T       tap at the stylus",
        "mouse        tap where clicked",
        "Tab/S-Tab    next/previous control",
        "arrows Home End Del  edit, choose",
        "Alt+Down     open a list",
        "Kb^ / Kbv    raise / lower the keyboard",
        last ? "Enter        default: ENDS Velnora" : "Enter        default button",
        last ? "Esc          cancel: ENDS Velnora" : "Esc          cancel",
        last ? "F10          Done: ENDS Velnora" : "F10          Done",
        "F12          close box",
        "Y/N          answer a message box",
        "Ctrl-Q       quit Velnora",
    };
    for (std::size_t i = 0; i < m_frame.toolbarIds.size(); ++i) {
        std::string key = "F" + std::to_string(i + 1);
        key.resize(13, ' ');
        lines.push_back(key + ToolbarButtonName(m_frame.toolbarIds[i], static_cast<int>(i) + 1));
    }
    int row = 1;
    for (const std::string& line : lines) {
        if (row >= LINES) break;
        mvaddnstr(row++, legendCol, line.c_str(), COLS - legendCol);
    }
}

void TtyFrontEnd::DrawTooSmall() {
    const std::string text = "Velnora's screen needs a terminal of at least " + std::to_string(kFrameCols) +
                             " x " + std::to_string(kFrameRows + 1) + " cells; this one is " +
                             std::to_string(COLS) + " x " + std::to_string(LINES) +
                             ". Enlarge it, or press Ctrl-Q to quit.";
    PutWrapped(0, text);
    curs_set(0);
}

void TtyFrontEnd::PutWrapped(int row, const std::string& text) {
    // Broken at blanks into lines that fit the width, so that all of it shows.
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word && row < LINES;) {
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > COLS) {
            mvaddnstr(row++, 0, line.c_str(), COLS);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() && row < LINES) mvaddnstr(row, 0, line.c_str(), COLS);
}

void TtyFrontEnd::ReadInput() {
    for (;;) {
        wint_t key = 0;
        const int kind = get_wch(&key);
        if (kind == ERR) return;
        if (kind == KEY_CODE_YES && key == KEY_MOUSE) {
            ReadMouseEvents();
        } else {
            m_pending.push_back({key, kind == KEY_CODE_YES, {}});
        }
    }
}

void TtyFrontEnd::ReadMouseEvents() {
    // The reports that came in one read are one KEY_MOUSE, and getmouse hands
    // them out newest first: each is taken, and they are queued oldest first.
    // Taking only one would lose the others, or leave them to come out on a
    // later KEY_MOUSE in place of that one's own.
    std::vector<Input> presses;
    for (MEVENT event{}; getmouse(&event) == OK; event = MEVENT{}) {
        if ((event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0)
            presses.push_back({KEY_MOUSE, true, {event.x, event.y}});
    }
    m_pending.insert(m_pending.end(), presses.rbegin(), presses.rend());
}

void TtyFrontEnd::ReadSignals() {
    unsigned char signals[32];
    ssize_t n = 0;
    while ((n = ::read(m_signalRead, signals, sizeof signals)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (signals[i] == SIGWINCH) {
                struct winsize size {};
                if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
                    resizeterm(size.ws_row, size.ws_col);
                // The screen is drawn afresh on the next step, with no key.
                clearok(curscr, TRUE);
            } else if (m_endSignal == 0) {
                m_endSignal = signals[i];
                m_end.Start();
            }
        }
    }
}

void TtyFrontEnd::OnInput(const Input& input) {
    m_status.clear();
    const wint_t key = input.key;
    if (input.function) {
        if (key == KEY_MOUSE) return OnMouse(input.cell);
        if (!OnFunctionKey(key)) Report("");
        return;
    }
    switch (key) {
        case kCtrlQ:
            m_end.Start();
            return;
        case kCtrlN:
            return m_cursor.Next();
        case kCtrlP:
            return m_cursor.Previous();
        case kCtrlT:
            return Report(m_cursor.Tap());
        case L'\t':
            return Report(PressKey("Tab"));
        case L'\r':
        case L'\n':
            return Report(PressKey("Enter"));
        case kEscape:
            return Report(PressKey("Escape"));
        case 8:
        case 127:
            return Report(PressKey("Backspace"));
        default:
            break;
    }
    if (key < 0x20) return;
    // A message box has nothing to type into: Y and N answer it.
    if (m_messageBoxOnTop && (key == L'y' || key == L'Y')) return Report(AnswerMessageBox("yes"));
    if (m_messageBoxOnTop && (key == L'n' || key == L'N')) return Report(AnswerMessageBox("no"));
    if (key == L' ' && !m_focusOnEdit) return Report(PressKey("Space"));
    std::u16string text;
    if (key >= 0x10000) {
        text += static_cast<char16_t>(0xD800 + ((key - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((key - 0x10000) & 0x3FF));
    } else {
        text += static_cast<char16_t>(key);
    }
    Report(TypeText(text));
}

bool TtyFrontEnd::OnFunctionKey(wint_t key) {
    for (std::size_t i = 0; i < kCtrlArrows.size(); ++i) {
        if (m_ctrlArrowKeys[i] > 0 && key == static_cast<wint_t>(m_ctrlArrowKeys[i])) {
            if (!m_cursor.Move(kCtrlArrows[i].direction)) Report("the stylus can go no further that way");
            return true;
        }
    }
    if (m_altDownKey > 0 && key == static_cast<wint_t>(m_altDownKey)) {
        Report(PressKey("Alt-Down"));
        return true;
    }
    if (m_altUpKey > 0 && key == static_cast<wint_t>(m_altUpKey)) {
        Report(PressKey("Alt-Up"));
        return true;
    }
    if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(9))) {
        const std::size_t button = key - KEY_F(1);
        if (button >= m_frame.toolbarIds.size()) {
            Report("no toolbar button F" + std::to_string(button + 1));
        } else {
            Report(TapToolbar(m_frame.toolbarIds[button]));
        }
        return true;
    }
    for (const DialogKey& dialogKey : kDialogKeys) {
        if (key == static_cast<wint_t>(dialogKey.code)) {
            Report(PressKey(dialogKey.name));
            return true;
        }
    }
    switch (key) {
        case KEY_RESIZE:
            return true;
        case KEY_F(10):
            Report(PressDone());
            return true;
        case KEY_F(12):
            Report(PressClose());
            return true;
        default:
            return false;
    }
}

void TtyFrontEnd::OnMouse(POINT cell) {
    if (!FitsScreen()) return;
    const std::optional<std::size_t> index = m_frame.TargetIndexAt(cell.x, cell.y);
    if (!index) return Report("nothing to tap there");
    // The stylus cursor follows the mouse, so that keys go on from there.
    m_cursor.Select(*index);
    Report(TapOn(m_frame.targets[*index]));
}

void TtyFrontEnd::Shut() {
    platform::SetIdleHandler({});
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    if (m_signalSource != 0) {
        platform::RemoveFdSource(m_signalSource);
        m_signalSource = 0;
        for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_savedActions[i], nullptr);
        ::close(g_signalPipe);
        g_signalPipe = -1;
        ::close(m_signalRead);
        m_signalRead = -1;
    }
    if (m_open) {
        endwin();
        m_open = false;
    }
}

int TtyFrontEnd::End(int exitCode) {
    Shut();
    // Ended by a signal: the exit status says which, as the shell reports one.
    return m_endSignal != 0 ? 128 + m_endSignal : exitCode;
}

}  // namespace

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args) {
    return std::make_unique<TtyFrontEnd>(args);
}

}  // namespace vnr::screen::tty
