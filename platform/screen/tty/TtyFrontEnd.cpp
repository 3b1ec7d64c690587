#include "platform/screen/tty/TtyFrontEnd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <deque>
#include <optional>
#include <string>

#include "platform/base/Utf.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/tty/TtyCanvas.h"
#include "platform/screen/tty/TtyTerminalType.h"
#include "platform/window/EventLoop.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"

// Last: it defines TRUE, FALSE, OK and ERR as macros.
#include <curses.h>

namespace vnr::screen::tty {
namespace {

constexpr int kCtrlQ = 17;
constexpr int kEscape = 27;

// The legend beside the screen, for a terminal wide enough.
constexpr const char* kLegend[] = {
    "Tab      next control", "Enter    default button", "Esc      cancel",
    "Up/Down  combo box",    "F1-F9    toolbar",        "F10      Done",
    "F12      close box",    "Y/N      message box",    "Ctrl-Q   quit",
    "mouse    tap",
};

attr_t AttributesOf(std::uint8_t style) {
    attr_t attributes = A_NORMAL;
    if ((style & kReverse) != 0) attributes |= A_REVERSE;
    if ((style & kUnderline) != 0) attributes |= A_UNDERLINE;
    if ((style & kDim) != 0) attributes |= A_DIM;
    if ((style & kBold) != 0) attributes |= A_BOLD;
    return attributes;
}

// The command's text in the program's string table, else its name in the
// program's resource.h, else its number.
std::string CommandName(int id) {
    WCHAR text[80] = {};
    if (LoadStringW(nullptr, static_cast<UINT>(id), text, 80) > 0) return Utf16ToUtf8(text);
    for (const vnr::res::ResourceName& name : vnr::res::Registered().names) {
        if (name.id == id) return name.name;
    }
    return "command " + std::to_string(id);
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
    void ReadInput();
    // A key, or a click on a cell of the frame.
    struct Input {
        wint_t key;
        bool function;
        POINT cell;
    };
    void OnInput(const Input& input);
    void OnMouse(POINT cell);
    // Up and Down in the focused combo box choose the item before or after
    // the selected one; false when no combo box has the focus.
    bool StepCombo(int step);
    void Report(const std::string& outcome) { m_status = outcome; }
    void Shut();

    FrontEndArgs m_args;
    bool m_open = false;
    int m_source = 0;
    Frame m_frame;
    bool m_messageBoxOnTop = false;
    std::optional<ControlView> m_focusedCombo;
    std::string m_status;
    // Input waits until the screen has settled, one key at a time, so that
    // keys typed ahead land where they would have after the previous one.
    std::deque<Input> m_pending;
    bool m_quitting = false;
    HWND m_lastCancelled = nullptr;
    int m_cancelTries = 0;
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
    initscr();
    m_open = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
    m_source = platform::AddFdSource(STDIN_FILENO, POLLIN, [this](short) { ReadInput(); });
    platform::SetIdleHandler([this] { return Step(); });
}

platform::IdleOutcome TtyFrontEnd::Step() {
    if (m_quitting) {
        const HWND top = TopWindow();
        if (top == nullptr) {
            PostQuitMessage(0);
            return {true, std::nullopt};
        }
        m_cancelTries = top == m_lastCancelled ? m_cancelTries + 1 : 0;
        m_lastCancelled = top;
        CancelTopWindow(m_cancelTries >= 2);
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
    m_focusedCombo.reset();
    if (!view.windows.empty()) {
        const WindowView& top = view.windows.front();
        for (const ControlView& control : top.controls) {
            if (control.hwnd == top.focus && control.className == "ComboBox") m_focusedCombo = control;
        }
    }
    m_frame = RenderScreen(view);
    erase();
    const Canvas& canvas = m_frame.canvas;
    for (int row = 0; row < canvas.Rows(); ++row) {
        for (int col = 0; col < canvas.Cols(); ++col) {
            const Cell& cell = canvas.At(col, row);
            const wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
            cchar_t glyph;
            setcchar(&glyph, text, AttributesOf(cell.style), 0, nullptr);
            mvadd_wch(row, col, &glyph);
        }
    }
    const int legendCol = canvas.Cols() + 2;
    if (COLS > legendCol + 10) {
        int row = 1;
        for (const char* line : kLegend) mvaddnstr(row++, legendCol, line, COLS - legendCol);
        for (std::size_t i = 0; i < m_frame.toolbarIds.size() && row < LINES; ++i) {
            const std::string line =
                "F" + std::to_string(i + 1) + "       " + CommandName(m_frame.toolbarIds[i]);
            mvaddnstr(++row, legendCol, line.c_str(), COLS - legendCol);
        }
    }
    if (LINES > canvas.Rows()) mvaddnstr(canvas.Rows(), 0, m_status.c_str(), COLS);
    if (m_frame.caret) {
        curs_set(1);
        move(m_frame.caret->y, m_frame.caret->x);
    } else {
        curs_set(0);
    }
    refresh();
}

void TtyFrontEnd::ReadInput() {
    for (;;) {
        wint_t key = 0;
        const int kind = get_wch(&key);
        if (kind == ERR) return;
        if (kind == KEY_CODE_YES && key == KEY_MOUSE) {
            MEVENT event{};
            if (getmouse(&event) != OK || (event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) == 0) continue;
            m_pending.push_back({key, true, {event.x, event.y}});
        } else {
            m_pending.push_back({key, kind == KEY_CODE_YES, {}});
        }
    }
}

void TtyFrontEnd::OnInput(const Input& input) {
    m_status.clear();
    const wint_t key = input.key;
    if (input.function) {
        if (key == KEY_MOUSE) return OnMouse(input.cell);
        if (key == KEY_RESIZE) return;
        if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(9))) {
            const std::size_t button = key - KEY_F(1);
            if (button >= m_frame.toolbarIds.size())
                return Report("no toolbar button F" + std::to_string(button + 1));
            return Report(TapToolbar(m_frame.toolbarIds[button]));
        }
        switch (key) {
            case KEY_F(10):
                return Report(PressDone());
            case KEY_F(12):
                return Report(PressClose());
            case KEY_ENTER:
                return Report(PressKey("Enter"));
            case KEY_BACKSPACE:
                return Report(PressKey("Backspace"));
            case KEY_UP:
                return Report(StepCombo(-1) ? "" : PressKey("Up"));
            case KEY_DOWN:
                return Report(StepCombo(+1) ? "" : PressKey("Down"));
            default:
                return;
        }
    }
    switch (key) {
        case kCtrlQ:
            m_quitting = true;
            return;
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
    std::u16string text;
    if (key >= 0x10000) {
        text += static_cast<char16_t>(0xD800 + ((key - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((key - 0x10000) & 0x3FF));
    } else {
        text += static_cast<char16_t>(key);
    }
    Report(TypeText(text));
}

bool TtyFrontEnd::StepCombo(int step) {
    if (!m_focusedCombo || m_focusedCombo->items.empty()) return false;
    const int count = static_cast<int>(m_focusedCombo->items.size());
    const int next = std::clamp(m_focusedCombo->selected + step, 0, count - 1);
    if (next != m_focusedCombo->selected)
        Report(ChooseItem(m_focusedCombo->items[static_cast<std::size_t>(next)]));
    return true;
}

void TtyFrontEnd::OnMouse(POINT cell) {
    const Tap& tap = m_frame.TapAt(cell.x, cell.y);
    switch (tap.kind) {
        case TapKind::Point:
            return Report(TapPoint(tap.point));
        case TapKind::Done:
            return Report(PressDone());
        case TapKind::Close:
            return Report(PressClose());
        case TapKind::None:
            return;
    }
}

void TtyFrontEnd::Shut() {
    platform::SetIdleHandler({});
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    if (m_open) {
        endwin();
        m_open = false;
    }
}

int TtyFrontEnd::End(int exitCode) {
    Shut();
    return exitCode;
}

}  // namespace

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args) {
    return std::make_unique<TtyFrontEnd>(args);
}

}  // namespace vnr::screen::tty
