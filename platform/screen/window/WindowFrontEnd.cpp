#include "platform/screen/window/WindowFrontEnd.h"

#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/screen/Input.h"
#include "platform/screen/Operator.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/TapTargets.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/screen/window/DisplayConnection.h"
#include "platform/screen/window/ScaledPicture.h"
#include "platform/screen/window/SdlLibrary.h"
#include "platform/screen/window/WindowIcon.h"
#include "platform/screen/window/WindowKeys.h"
#include "platform/shell/ShellNotice.h"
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

class WindowFrontEnd : public FrontEnd {
public:
    explicit WindowFrontEnd(FrontEndArgs args) : m_args(std::move(args)), m_picture(m_args.scale) {}
    ~WindowFrontEnd() override { Shut(); }

    bool Prepare(std::string* error) override;
    void Begin() override;
    int End(int exitCode) override;

private:
    platform::IdleOutcome Step();
    platform::IdleOutcome Pending();
    bool LoseDisplay();
    void Draw();
    void Present();
    void TakeEvents();
    void TakeEvent(const SDL_Event& event);
    void OnInput(const Action& action);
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
    int m_signalSource = 0;
    ScaledPicture m_picture;
    bool m_exposed = false;
    // The window or the display was lost (DisplayConnection.h).
    bool m_lost = false;
    std::string m_title;
    std::optional<int> m_icon;
    Operator m_operator;
    // The cursor shows once a key has moved it, and no longer once the mouse
    // has pressed: a person with a mouse needs none.
    bool m_cursorShown = false;
    // Input waits until the screen has settled, one event at a time, so that
    // a click lands on what the screen shows after the one before it.
    std::deque<Action> m_pending;
    // What the screen was drawn after: the loop's count of messages taken,
    // and whether input or a raise has come since.
    std::uint64_t m_messagesWhenDrawn = 0;
    std::optional<std::u16string> m_noticeDrawn;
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
    WatchDisplay(m_window);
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
    m_signalSource = platform::AddSignalSource(
        {SIGINT, SIGTERM, SIGHUP}, [this](int signal) { m_pending.push_back(Of(ActionKind::End, signal)); });
}

platform::IdleOutcome WindowFrontEnd::Step() {
    // While the shell holds the input, only the end from the top and input
    // wait: the window is still drawn.
    const bool held = platform::InputHeld();
    if (!held && m_operator.EndStep()) {
        return {true, std::nullopt};
    }
    if (LoseDisplay()) {
        // Nothing more is drawn or read: what came before the loss is done,
        // then the end its place in the queue holds.
        if (held || m_pending.empty()) {
            return {false, std::nullopt};
        }
        const Action action = m_pending.front();
        m_pending.pop_front();
        OnInput(action);
        return {true, std::nullopt};
    }
    // Drawing, and raising the window, talk to the display, which may read
    // events on the way: they are taken here, since the descriptor will not
    // show them again, and a window uncovered meanwhile is drawn again.
    TakeEvents();
    // Drawn only when something may have changed: on the timer's path the
    // loop wakes a hundred times a second with nothing new.
    if (m_exposed || m_changedSinceDrawn || platform::MessagesTaken() != m_messagesWhenDrawn ||
        shell::Notice() != m_noticeDrawn) {
        Draw();
    }
    TakeEvents();
    if (LoseDisplay()) {
        return {true, std::nullopt};
    }
    if (m_exposed) {
        return {true, std::nullopt};
    }
    if (held) {
        return {false, std::nullopt};
    }
    return Pending();
}

platform::IdleOutcome WindowFrontEnd::Pending() {
    // Input before the first window shows waits for it.
    if (!m_pending.empty() && TopWindow() != nullptr) {
        const Action action = m_pending.front();
        m_pending.pop_front();
        OnInput(action);
        return {true, std::nullopt};
    }
    return {false, std::nullopt};
}

bool WindowFrontEnd::LoseDisplay() {
    if (m_lost || !DisplayLost()) {
        return m_lost;
    }
    // The window destroyed from outside, or the display gone: the program
    // ends as a hang-up ends it, the open editor saved, and nothing of the
    // display is touched again.
    m_lost = true;
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    m_pending.push_back(Of(ActionKind::End, SIGHUP));
    return true;
}

void WindowFrontEnd::Draw() {
    m_changedSinceDrawn = false;
    m_messagesWhenDrawn = platform::MessagesTaken();
    const ScreenView view = Capture();
    m_noticeDrawn = view.notice;
    const std::string title =
        view.windows.empty() ? m_args.program : Utf16ToUtf8(view.windows.front().caption);
    if (title != m_title) {
        m_title = title;
        Sdl().SetWindowTitle(m_window, title.c_str());
    }
    ShowIcon(view);
    m_operator.Show(view);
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
    const TapTarget* current = m_operator.Cursor().Current();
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
            m_pending.push_back(Of(ActionKind::Quit));
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_pending.push_back(Of(ActionKind::Quit));
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                m_exposed = true;
            }
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                const int scale = m_picture.Scale();
                Action click = Of(ActionKind::Click);
                click.at = POINT{event.button.x / scale, event.button.y / scale};
                m_pending.push_back(click);
            }
            return;
        case SDL_SYSWMEVENT:
            NoteSystemEvent(event.syswm.msg);
            return;
        case SDL_MOUSEWHEEL: {
            // One row a notch; a wheel turned away from the person scrolls up.
            int rows = -event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                rows = -rows;
            }
            if (rows != 0) {
                const int scale = m_picture.Scale();
                Action wheel = Of(ActionKind::Wheel, rows);
                wheel.at = POINT{event.wheel.mouseX / scale, event.wheel.mouseY / scale};
                m_pending.push_back(wheel);
            }
            return;
        }
        case SDL_KEYDOWN: {
            const Action action = ActionOfKey(event.key.keysym.sym, event.key.keysym.mod);
            if (action.kind != ActionKind::None) {
                m_pending.push_back(action);
            }
            return;
        }
        case SDL_TEXTINPUT:
            m_pending.push_back(TextOf(Utf8ToUtf16(event.text.text)));
            return;
        default:
            return;
    }
}

void WindowFrontEnd::OnInput(const Action& action) {
    // The stylus cursor and the input panel change without a message.
    m_changedSinceDrawn = true;
    switch (action.kind) {
        case ActionKind::Click:
            m_cursorShown = false;
            break;
        case ActionKind::StylusMove:
        case ActionKind::StylusNext:
        case ActionKind::StylusPrevious:
        case ActionKind::StylusTap:
            m_cursorShown = true;
            break;
        default:
            break;
    }
    const Outcome outcome = m_operator.Do(action);
    if (outcome.then) {
        m_pending.push_front(*outcome.then);
    }
}

void WindowFrontEnd::Raise() {
    if (m_window == nullptr || m_lost) {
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
    if (m_signalSource != 0) {
        platform::RemoveSignalSource(m_signalSource);
        m_signalSource = 0;
    }
    if (m_window != nullptr && !m_lost) {
        Sdl().StopTextInput();
        Sdl().DestroyWindow(m_window);
    }
    m_window = nullptr;
    if (m_videoStarted && !m_lost) {
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        Sdl().Quit();
        m_videoStarted = false;
    }
}

int WindowFrontEnd::End(int exitCode) {
    Shut();
    return m_operator.ExitStatus(exitCode);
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
