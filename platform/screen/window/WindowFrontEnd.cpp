#include "platform/screen/window/WindowFrontEnd.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <variant>
#include <vector>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/screen/EndFromTheTop.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/StylusCursor.h"
#include "platform/screen/TapTargets.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/window/DisplayConnection.h"
#include "platform/screen/window/ScaledPicture.h"
#include "platform/screen/window/SdlLibrary.h"
#include "platform/screen/window/WindowIcon.h"
#include "platform/screen/window/WindowKeys.h"
#include "platform/screen/window/WindowTaps.h"
#include "platform/window/EventLoop.h"
#include "platform/window/WindowHooks.h"

namespace vnr::screen::window {
namespace {

// How often SDL is asked for events when the display gives no descriptor.
constexpr long kEventTimerNs = 10'000'000;
// The stylus cursor's frame, in a colour the screen does not use.
constexpr pixels::Colour kCursorColour = 0xFFFF8000;

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The video drivers of the displays named: a desktop's, never the console's
// frame buffer or none at all.
std::string DisplayDrivers() {
    std::string drivers;
    if (Named("DISPLAY")) {
        drivers = "x11";
    }
    if (Named("WAYLAND_DISPLAY")) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    return drivers;
}

struct Press {
    POINT pixel;
};
struct KeyDown {
    KeyAction action;
};
struct Typed {
    std::u16string text;
};
// Closing the window, Ctrl-Q, or an end signal (0 for none).
struct EndAll {
    int signal = 0;
};
using Input = std::variant<Press, KeyDown, Typed, EndAll>;

// The toolbar's buttons from the left, separators left out.
std::vector<int> ToolbarIds(const ScreenView& view) {
    std::vector<int> ids;
    for (const WindowView& w : view.windows) {
        if (w.menuBar) {
            for (const ToolbarButtonView& button : w.menuBar->buttons) {
                if (button.id != 0) {
                    ids.push_back(button.id);
                }
            }
            break;
        }
    }
    return ids;
}

class WindowFrontEnd : public FrontEnd {
public:
    explicit WindowFrontEnd(FrontEndArgs args) : m_args(std::move(args)), m_picture(m_args.scale) {}
    ~WindowFrontEnd() override { Shut(); }

    bool Prepare(std::string* error) override;
    void Begin() override;
    int End(int exitCode) override;

private:
    platform::IdleOutcome Step();
    void Draw();
    void Present();
    void TakeEvents();
    void TakeEvent(const SDL_Event& event);
    void OnInput(const Input& input);
    void OnKey(const KeyAction& action);
    void OnText(const std::u16string& text);
    void DrawCursor(pixels::Canvas& canvas) const;
    void ShowIcon(const ScreenView& view);
    void Raise();
    void CatchEndSignals();
    void FitScale();
    void Shut();

    FrontEndArgs m_args;
    bool m_videoStarted = false;
    SDL_Window* m_window = nullptr;
    FileDescriptor m_timer;
    int m_source = 0;
    // SIGINT, SIGTERM and SIGHUP end the program as closing the window does.
    FileDescriptor m_signals;
    int m_signalSource = 0;
    sigset_t m_savedMask{};
    ScaledPicture m_picture;
    bool m_exposed = false;
    std::string m_title;
    std::optional<int> m_icon;
    StylusCursor m_cursor;
    // The cursor shows once a key has moved it, and no longer once the mouse
    // has pressed: a person with a mouse needs none.
    bool m_cursorShown = false;
    bool m_focusOnEdit = false;
    // Input waits until the screen has settled, one event at a time, so that
    // a click lands on what the screen shows after the one before it.
    std::deque<Input> m_pending;
    EndFromTheTop m_end;
    int m_endSignal = 0;
    // What the screen was drawn after: the loop's count of messages taken,
    // and whether input or a raise has come since.
    std::uint64_t m_messagesWhenDrawn = 0;
    bool m_changedSinceDrawn = true;
};

bool WindowFrontEnd::Prepare(std::string* error) {
    const std::string drivers = DisplayDrivers();
    if (drivers.empty()) {
        *error =
            "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); run it with "
            "--terminal or --headless (see --help)";
        return false;
    }
    if (LoadSdl(error) == nullptr) {
        return false;
    }
    // The program's own handling of signals stays as it is, and a window
    // open on the desktop is no reason to keep the screen saver away.
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The picture goes to the display as it is, pixel for pixel, without a
    // graphics driver in between (which would also make SDL replace the
    // window by another once it is shown).
    Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL_VIDEODRIVER, when set, still chooses.
    Sdl().SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = "cannot open the display (" + drivers + "): " + Sdl().GetError();
        return false;
    }
    m_videoStarted = true;
    FitScale();
    // Made now, hidden, so that a failure ends start-up with its message;
    // shown only once this copy is the one that runs.
    m_window = Sdl().CreateWindow(m_args.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  pixels::kScreenWidth * m_picture.Scale(),
                                  pixels::kScreenHeight * m_picture.Scale(), SDL_WINDOW_HIDDEN);
    if (m_window == nullptr) {
        *error = std::string("cannot open a window: ") + Sdl().GetError();
        Shut();
        return false;
    }
    return true;
}

// A window larger than the display would be cut, and the screen with it: the
// scale is lowered until the whole screen fits the display's usable area.
void WindowFrontEnd::FitScale() {
    SDL_Rect usable{};
    if (Sdl().GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return;
    }
    int scale = m_picture.Scale();
    while (scale > 1 &&
           (pixels::kScreenWidth * scale > usable.w || pixels::kScreenHeight * scale > usable.h)) {
        --scale;
    }
    if (scale != m_picture.Scale()) {
        std::fprintf(stderr, "%s: a scale of %d does not fit the display (%d x %d); the window takes %d\n",
                     m_args.program.c_str(), m_picture.Scale(), usable.w, usable.h, scale);
        m_picture = ScaledPicture(scale);
    }
}

void WindowFrontEnd::Begin() {
    Sdl().ShowWindow(m_window);
    Sdl().RaiseWindow(m_window);
    Sdl().StartTextInput();
    int descriptor = DisplayDescriptor(m_window);
    if (descriptor < 0) {
        m_timer = FileDescriptor(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
        const itimerspec every{{0, kEventTimerNs}, {0, kEventTimerNs}};
        timerfd_settime(m_timer.Get(), 0, &every, nullptr);
        descriptor = m_timer.Get();
    }
    m_source = platform::AddFdSource(descriptor, POLLIN, [this](short) {
        if (m_timer.IsOpen()) {
            std::uint64_t expirations = 0;
            [[maybe_unused]] ssize_t n = read(m_timer.Get(), &expirations, sizeof expirations);
        }
        TakeEvents();
    });
    CatchEndSignals();
    platform::SetIdleHandler([this] { return Step(); });
    platform::SetBroughtToFrontHook([this](HWND) {
        m_changedSinceDrawn = true;
        Raise();
    });
}

void WindowFrontEnd::CatchEndSignals() {
    sigset_t ends;
    sigemptyset(&ends);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ends, signal);
    }
    if (sigprocmask(SIG_BLOCK, &ends, &m_savedMask) != 0) {
        return;
    }
    m_signals = FileDescriptor(signalfd(-1, &ends, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_signals.IsOpen()) {
        sigprocmask(SIG_SETMASK, &m_savedMask, nullptr);
        return;
    }
    m_signalSource = platform::AddFdSource(m_signals.Get(), POLLIN, [this](short) {
        signalfd_siginfo info{};
        while (read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            m_pending.push_back(EndAll{static_cast<int>(info.ssi_signo)});
        }
    });
}

platform::IdleOutcome WindowFrontEnd::Step() {
    if (m_end.Step()) {
        return {true, std::nullopt};
    }
    // Drawing, and raising the window, talk to the display, which may read
    // events on the way: they are taken here, since the descriptor will not
    // show them again, and a window uncovered meanwhile is drawn again.
    TakeEvents();
    // Drawn only when something may have changed: on the timer's path the
    // loop wakes a hundred times a second with nothing new.
    if (m_exposed || m_changedSinceDrawn || platform::MessagesTaken() != m_messagesWhenDrawn) {
        Draw();
    }
    TakeEvents();
    if (m_exposed) {
        return {true, std::nullopt};
    }
    // Input before the first window shows waits for it.
    if (!m_pending.empty() && TopWindow() != nullptr) {
        const Input input = m_pending.front();
        m_pending.pop_front();
        OnInput(input);
        return {true, std::nullopt};
    }
    return {false, std::nullopt};
}

void WindowFrontEnd::Draw() {
    m_changedSinceDrawn = false;
    m_messagesWhenDrawn = platform::MessagesTaken();
    const ScreenView view = Capture();
    const std::string title =
        view.windows.empty() ? m_args.program : Utf16ToUtf8(view.windows.front().caption);
    if (title != m_title) {
        m_title = title;
        Sdl().SetWindowTitle(m_window, title.c_str());
    }
    ShowIcon(view);
    m_focusOnEdit = false;
    if (!view.windows.empty()) {
        const WindowView& top = view.windows.front();
        for (const ControlView& control : top.controls) {
            m_focusOnEdit = m_focusOnEdit || (control.hwnd == top.focus && control.className == "Edit");
        }
    }
    m_cursor.Show(TapTargetsOf(view), view.windows.empty() ? nullptr : view.windows.front().hwnd);
    pixels::Canvas canvas = pixels::PaintScreen(view);
    DrawCursor(canvas);
    if (m_picture.Take(canvas) || m_exposed) {
        m_exposed = false;
        Present();
    }
}

void WindowFrontEnd::ShowIcon(const ScreenView& view) {
    const std::optional<int> icon = IconOfScreen(view);
    if (icon == m_icon || !icon) {
        return;
    }
    m_icon = icon;
    std::optional<res::Bitmap> image = LargestIconImage(*icon);
    if (!image) {
        return;
    }
    SDL_Surface* surface = Sdl().CreateRGBSurfaceWithFormatFrom(
        image->argb.data(), image->width, image->height, 32, image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
        Sdl().SetWindowIcon(m_window, surface);
        Sdl().FreeSurface(surface);
    }
}

void WindowFrontEnd::DrawCursor(pixels::Canvas& canvas) const {
    const TapTarget* current = m_cursor.Current();
    if (!m_cursorShown || current == nullptr) {
        return;
    }
    const RECT& r = current->rect;
    canvas.Frame(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, kCursorColour);
}

void WindowFrontEnd::Present() {
    SDL_Surface* surface = Sdl().GetWindowSurface(m_window);
    if (surface == nullptr) {
        return;
    }
    SDL_Surface* picture = Sdl().CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(m_picture.Pixels().data()), m_picture.Width(), m_picture.Height(), 32,
        m_picture.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture == nullptr) {
        return;
    }
    Sdl().UpperBlit(picture, nullptr, surface, nullptr);
    Sdl().FreeSurface(picture);
    Sdl().UpdateWindowSurface(m_window);
}

void WindowFrontEnd::TakeEvents() {
    SDL_Event event;
    while (Sdl().PollEvent(&event) == 1) {
        TakeEvent(event);
    }
}

void WindowFrontEnd::TakeEvent(const SDL_Event& event) {
    // Input is taken in the order it came, the close of the window too, so
    // that what was typed before it reaches its box first.
    switch (event.type) {
        case SDL_QUIT:
            m_pending.push_back(EndAll{});
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_pending.push_back(EndAll{});
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                m_exposed = true;
            }
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                const int scale = m_picture.Scale();
                m_pending.push_back(Press{POINT{event.button.x / scale, event.button.y / scale}});
            }
            return;
        case SDL_KEYDOWN: {
            const KeyAction action = ActionOfKey(event.key.keysym.sym, event.key.keysym.mod);
            if (action.kind == KeyKind::Quit) {
                m_pending.push_back(EndAll{});
            } else if (action.kind != KeyKind::None) {
                m_pending.push_back(KeyDown{action});
            }
            return;
        }
        case SDL_TEXTINPUT:
            m_pending.push_back(Typed{Utf8ToUtf16(event.text.text)});
            return;
        default:
            return;
    }
}

void WindowFrontEnd::OnInput(const Input& input) {
    // The stylus cursor and the input panel change without a message.
    m_changedSinceDrawn = true;
    if (const auto* press = std::get_if<Press>(&input)) {
        m_cursorShown = false;
        PressAt(m_cursor, press->pixel);
    } else if (const auto* key = std::get_if<KeyDown>(&input)) {
        OnKey(key->action);
    } else if (const auto* typed = std::get_if<Typed>(&input)) {
        OnText(typed->text);
    } else if (const auto* end = std::get_if<EndAll>(&input)) {
        if (!m_end.Ending()) {
            m_endSignal = end->signal;
        }
        m_end.Start();
    }
}

void WindowFrontEnd::OnKey(const KeyAction& action) {
    switch (action.kind) {
        case KeyKind::Press:
            PressKey(action.key);
            return;
        case KeyKind::Toolbar: {
            const std::vector<int> ids = ToolbarIds(Capture());
            if (action.button < static_cast<int>(ids.size())) {
                TapToolbar(ids[static_cast<std::size_t>(action.button)]);
            }
            return;
        }
        case KeyKind::Done:
            PressDone();
            return;
        case KeyKind::Close:
            PressClose();
            return;
        case KeyKind::StylusMove:
            m_cursorShown = true;
            m_cursor.Move(action.direction);
            return;
        case KeyKind::StylusNext:
            m_cursorShown = true;
            m_cursor.Next();
            return;
        case KeyKind::StylusPrevious:
            m_cursorShown = true;
            m_cursor.Previous();
            return;
        case KeyKind::StylusTap:
            m_cursorShown = true;
            m_cursor.Tap();
            return;
        case KeyKind::Quit:
        case KeyKind::None:
            return;
    }
}

void WindowFrontEnd::OnText(const std::u16string& text) {
    const ScreenView view = Capture();
    // A message box has nothing to type into: Y and N answer it.
    if (!view.windows.empty() && view.windows.front().messageBox && text.size() == 1) {
        if (text == u"y" || text == u"Y") {
            AnswerMessageBox("yes");
            return;
        }
        if (text == u"n" || text == u"N") {
            AnswerMessageBox("no");
            return;
        }
    }
    // Space presses a focused button; in a box it is a character.
    if (text == u" " && !m_focusOnEdit) {
        PressKey("Space");
        return;
    }
    TypeText(text);
}

void WindowFrontEnd::Raise() {
    if (m_window == nullptr) {
        return;
    }
    if ((Sdl().GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0) {
        Sdl().RestoreWindow(m_window);
    }
    Sdl().ShowWindow(m_window);
    Sdl().RaiseWindow(m_window);
}

void WindowFrontEnd::Shut() {
    platform::SetIdleHandler({});
    platform::SetBroughtToFrontHook({});
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    m_timer = FileDescriptor();
    if (m_signals.IsOpen()) {
        platform::RemoveFdSource(m_signalSource);
        m_signalSource = 0;
        m_signals = FileDescriptor();
        sigprocmask(SIG_SETMASK, &m_savedMask, nullptr);
    }
    if (m_window != nullptr) {
        Sdl().StopTextInput();
        Sdl().DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_videoStarted) {
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        Sdl().Quit();
        m_videoStarted = false;
    }
}

int WindowFrontEnd::End(int exitCode) {
    Shut();
    // As a shell reports a program that a signal ended.
    return m_endSignal != 0 ? 128 + m_endSignal : exitCode;
}

}  // namespace

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args) {
    return std::make_unique<WindowFrontEnd>(args);
}

}  // namespace vnr::screen::window

#if defined(__SANITIZE_ADDRESS__)
// The system's D-Bus library, which SDL starts with its video, keeps a buffer
// to the end of the process: no leak of this program's, and reported as one
// only in builds with the address sanitizer.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
// Without a count of them on standard error, which holds one line per fault.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
