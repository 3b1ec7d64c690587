#include "platform/screen/tty/TtyFrontEnd.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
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
#include "platform/screen/Input.h"
#include "platform/screen/Operator.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/TapTargets.h"
#include "platform/screen/tty/ClusterProbe.h"
#include "platform/screen/tty/CursesCells.h"
#include "platform/screen/tty/TtyCanvas.h"
#include "platform/screen/tty/TtyKeys.h"
#include "platform/screen/tty/TtyTerminalType.h"
#include "platform/window/BidiText.h"
#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"

// Last: it defines TRUE, FALSE, OK and ERR as macros.
#include <curses.h>

namespace vnr::screen::tty {
namespace {

constexpr short kCursorColours = 1;
// The columns the legend needs beside the frame.
constexpr int kLegendWidth = 20;
// What the terminal is asked for: the first button's presses and the wheel
// (1000) in the SGR encoding (1006), and pasted text marked (2004). Read by
// TtyKeys, whatever the terminal's description says.
constexpr const char* kInputModesOn = "\033[?1000h\033[?1006h\033[?2004h";
constexpr const char* kInputModesOff = "\033[?2004l\033[?1006l\033[?1000l";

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
    void DrawLegend();
    void DrawTooSmall();
    // Text from `row` down, broken at blanks to the terminal's width.
    void PutWrapped(int row, const std::string& text);
    void ReadInput();
    void OnSignal(int signal);
    void TerminalGone();
    void OnInput(const Action& action);
    void Suspend();
    void InputModes(bool on);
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
    Frame m_frame;
    std::optional<CursesCells> m_cells;
    Operator m_operator;
    KeyReader m_keys;
    // When the key reader began to hold bytes that a pause completes.
    std::optional<std::chrono::steady_clock::time_point> m_heldSince;
    std::string m_status;
    bool m_saidTap = false;
    // Input waits until the screen has settled, one action at a time, so that
    // keys typed ahead land where they would have after the previous one.
    std::deque<Action> m_pending;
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
    // The terminal shows a line in the order of its text, and the edit box's
    // caret keys go by what it shows.
    win::SetLineOrder(win::LineOrder::Logical);
    initscr();
    m_open = true;
    raw();
    noecho();
    nonl();
    // The keys are read as bytes (TtyKeys), not by ncurses.
    keypad(stdscr, FALSE);
    nodelay(stdscr, TRUE);
    InputModes(true);
    const char* noColour = std::getenv("NO_COLOR");
    m_colours = (noColour == nullptr || *noColour == '\0') && has_colors();
    if (m_colours) {
        start_color();
        // The terminal's own colours everywhere but under the stylus cursor.
        use_default_colors();
        init_pair(kCursorColours, COLOR_BLACK, COLOR_YELLOW);
    }
    m_cells.emplace(m_unicode, m_colours, kCursorColours);
    if (m_unicode) {
        // How this terminal draws the clusters on which terminals differ,
        // asked once on the program's own screen; keys typed meanwhile wait.
        refresh();
        std::fflush(stdout);
        std::string typed;
        if (const auto rules =
                AskTerminal(STDIN_FILENO, STDOUT_FILENO, std::chrono::milliseconds(300), &typed))
            SetClusterRules(*rules);
        for (const Action& action : m_keys.Feed(typed)) m_pending.push_back(action);
        clearok(curscr, TRUE);
    }
    m_signalSource = platform::AddSignalSource({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT},
                                               [this](int signal) { OnSignal(signal); });
    m_source = platform::AddFdSource(STDIN_FILENO, POLLIN, [this](short events) {
        // A terminal that has gone away (its SIGHUP ignored) ends the program
        // as a hang-up does, instead of waking the loop for ever.
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (events & POLLIN) == 0) {
            TerminalGone();
            return;
        }
        ReadInput();
    });
    platform::SetIdleHandler([this] { return Step(); });
}

platform::IdleOutcome TtyFrontEnd::Step() {
    // While the shell holds the input, the screen is drawn and keys wait.
    if (platform::InputHeld()) {
        Draw();
        return {false, std::nullopt};
    }
    if (m_operator.EndStep()) {
        return {true, std::nullopt};
    }
    Draw();
    // Keys typed before the first window shows wait for it.
    if (!m_pending.empty() && TopWindow() != nullptr) {
        const Action action = m_pending.front();
        m_pending.pop_front();
        OnInput(action);
        return {true, std::nullopt};
    }
    // A lone Escape is Escape once the rest of a sequence has had time to come.
    if (const auto pause = m_keys.Holding()) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_heldSince) m_heldSince = now;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_heldSince);
        if (waited < *pause) return {false, *pause - waited};
        m_heldSince.reset();
        for (const Action& action : m_keys.Pause()) m_pending.push_back(action);
        return {true, std::nullopt};
    }
    return {false, std::nullopt};
}

void TtyFrontEnd::Draw() {
    const ScreenView view = Capture();
    m_frame = RenderScreen(view);
    m_operator.Show(view);
    if (const auto index = m_operator.Cursor().CurrentIndex()) m_frame.MarkCursor(*index);
    erase();
    if (!FitsScreen()) {
        DrawTooSmall();
        refresh();
        return;
    }
    DrawCanvas();
    DrawLegend();
    std::string status;
    if (const TapTarget* current = m_operator.Cursor().Current())
        status = "stylus: " + DescribeTarget(*current);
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
    m_cells->Refresh();
}

void TtyFrontEnd::DrawCanvas() {
    m_cells->Put(m_frame.canvas);
}

void TtyFrontEnd::DrawLegend() {
    const int legendCol = m_frame.canvas.Cols() + 2;
    if (!LegendFits()) return;
    int row = 1;
    for (const LegendLine& line : m_operator.Legend()) {
        if (row >= LINES) break;
        std::string keys = line.keys;
        keys.resize(std::max<std::size_t>(keys.size() + 1, 13), ' ');
        const std::string text = keys + line.what;
        mvaddnstr(row++, legendCol, text.c_str(), COLS - legendCol);
    }
    // Ctrl-C and Ctrl-Z work wherever the terminal is.
    if (row < LINES) mvaddnstr(row, legendCol, "Ctrl-C/Ctrl-Z end / suspend", COLS - legendCol);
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
    char bytes[4096];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0) return TerminalGone();
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) TerminalGone();
        return;
    }
    for (const Action& action : m_keys.Feed(std::string_view(bytes, static_cast<std::size_t>(n))))
        m_pending.push_back(action);
    // The pause of held bytes runs from the last bytes that came.
    m_heldSince.reset();
    if (m_keys.Holding()) m_heldSince = std::chrono::steady_clock::now();
}

void TtyFrontEnd::TerminalGone() {
    // A terminal that has gone away (its SIGHUP ignored) ends the program as
    // a hang-up does, instead of waking the loop for ever.
    platform::RemoveFdSource(m_source);
    m_source = 0;
    m_operator.EndBy(SIGHUP);
}

void TtyFrontEnd::OnSignal(int signal) {
    switch (signal) {
        case SIGWINCH: {
            struct winsize size {};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
                resizeterm(size.ws_row, size.ws_col);
            // The screen is drawn afresh on the next step, with no key.
            clearok(curscr, TRUE);
            return;
        }
        case SIGTSTP:
            return Suspend();
        case SIGCONT:
            // Continued from outside a suspend of our own: drawn afresh.
            clearok(curscr, TRUE);
            return;
        default:
            m_operator.EndBy(signal);
    }
}

void TtyFrontEnd::Suspend() {
    // The terminal is the shell's while the program is stopped, and ours
    // again, drawn afresh, when it goes on (fg).
    InputModes(false);
    endwin();
    ::kill(::getpid(), SIGSTOP);
    reset_prog_mode();
    InputModes(true);
    clearok(curscr, TRUE);
    refresh();
}

void TtyFrontEnd::InputModes(bool on) {
    putp(on ? kInputModesOn : kInputModesOff);
    std::fflush(stdout);
}

void TtyFrontEnd::OnInput(const Action& action) {
    Outcome outcome;
    switch (action.kind) {
        case ActionKind::Suspend:
            return Suspend();
        case ActionKind::Click: {
            if (!FitsScreen()) return;
            const std::optional<std::size_t> index = m_frame.TargetIndexAt(action.at.x, action.at.y);
            outcome = index ? m_operator.TapPlace(*index) : Outcome{"nothing to tap there"};
            break;
        }
        case ActionKind::Wheel: {
            Action wheel = action;
            wheel.at = PixelOfCell(action.at);
            outcome = m_operator.Do(wheel);
            break;
        }
        default:
            outcome = m_operator.Do(action);
    }
    // What the typing tapped stays said while the typing goes on.
    const bool typing =
        action.kind == ActionKind::Text || (action.kind == ActionKind::Press && action.key == "Backspace");
    if (!outcome.said.empty() || !typing || !m_saidTap) {
        Report(outcome.said);
        m_saidTap = outcome.then.has_value();
    }
    if (outcome.then) m_pending.push_front(*outcome.then);
}

void TtyFrontEnd::Shut() {
    platform::SetIdleHandler({});
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    if (m_signalSource != 0) {
        platform::RemoveSignalSource(m_signalSource);
        m_signalSource = 0;
    }
    if (m_open) {
        InputModes(false);
        endwin();
        m_open = false;
    }
}

int TtyFrontEnd::End(int exitCode) {
    Shut();
    return m_operator.ExitStatus(exitCode);
}

}  // namespace

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args) {
    return std::make_unique<TtyFrontEnd>(args);
}

}  // namespace vnr::screen::tty
