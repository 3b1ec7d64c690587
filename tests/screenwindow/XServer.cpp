/*
 * Runs a private Xvfb server for tests and acts on the windows of programs shown there, and
 * separately decodes xwd dumps into RGB pixels. The constructor starts the server and learns its
 * display number through a pipe; everything sent to the server later depends on that number. Most
 * window operations run xdotool as a child process with DISPLAY pointing at this server, while the
 * request to close a window goes through Xlib directly. WindowOf supplies the window id that the
 * other operations take. The xwd decoder uses no server state and works on bytes alone.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace vnrtest {
namespace {

using Clock = std::chrono::steady_clock;
// Upper limit for each wait here. The loops leave as soon as their condition holds, so the full
// time is spent only when something fails to appear.
constexpr auto kPatience = std::chrono::seconds(30);

// The caller must make sure that four bytes exist from `at` on. Reading through unsigned char
// keeps bytes above 127 from being sign-extended; 00 00 01 02 gives 258.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

// A failed start does not throw: m_display is assigned only at the very end, once a complete
// number has arrived.
XServer::XServer() {
    if (!OnPath("Xvfb")) return;
    int ready[2];
    // Close-on-exec keeps both original pipe ends out of the programs this process starts.
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate at descriptor 3 does not inherit close-on-exec, so it stays open in the
    // server, where `-displayfd 3` expects it.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // -displayfd: the server takes a free display number itself and writes it
    // once it accepts clients, so that parallel tests never meet.
    m_pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                  vnrtest::Environment({}, {}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    std::string number;
    const auto giveUp = Clock::now() + kPatience;
    // The number may arrive in pieces, such as "9" and then "9\n", so only the newline shows that
    // it is complete.
    while (m_pid > 0 && Clock::now() < giveUp && number.find('\n') == std::string::npos) {
        pollfd p{ready[0], POLLIN, 0};
        // The short timeout brings the loop back to its deadline check even when the server writes
        // nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // Zero means end of file. It can occur because this process has closed its own write end,
        // so a server that exits early ends the wait at once.
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') != std::string::npos) m_display = ":" + Trimmed(number);
}

XServer::~XServer() {
    Stop();
}

// May be called more than once, and the destructor calls it again. It blocks until the server has
// exited and been reaped.
void XServer::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Once reaped, the process id may be given to another process, so it must not be signalled
        // again.
        m_pid = -1;
    }
}

std::vector<std::string> XServer::Environment() const {
    return vnrtest::Environment({"DISPLAY=" + m_display}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
}

Ran XServer::Client(const std::vector<std::string>& args) const {
    return Run(args, Environment());
}

// Polls until the program has a visible window with a name and returns 0 if none appears in time;
// X never uses 0 as a window id.
unsigned long XServer::WindowOf(pid_t pid) const {
    // SDL may show a window of its own for a moment while it starts; the
    // program's window is the last one made, and it has a name.
    const auto giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        const Ran found = Client({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::istringstream ids(found.out);
        std::vector<unsigned long> windows;
        for (unsigned long id = 0; ids >> id;) windows.push_back(id);
        // Goes from the last id to the first: for 41 and 57 it asks 57 first and turns to 41 only
        // if 57 has no name.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            const Ran named = Client({"xdotool", "getwindowname", std::to_string(*it)});
            // A window can disappear between the search and this query, so a failed query just
            // moves on to the next id.
            if (named.exitCode == 0 && !Trimmed(named.out).empty()) return *it;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::string XServer::NameOf(unsigned long window) const {
    return Trimmed(Client({"xdotool", "getwindowname", std::to_string(window)}).out);
}

// The match is exact, but NameOf strips trailing spaces and newlines, so a `name` that ends in a
// space can never match.
bool XServer::WaitForName(unsigned long window, const std::string& name) const {
    const auto giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
        if (NameOf(window) == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

XServer::Geometry XServer::GeometryOf(unsigned long window) const {
    const Ran shell = Client({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    Geometry g;
    std::istringstream lines(shell.out);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        // Parses from just after the equals sign: in "WIDTH=240" that is index 6, giving 240. Text
        // that is not a number gives 0.
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") g.x = value;
        if (name == "Y") g.y = value;
        if (name == "WIDTH") g.width = value;
        if (name == "HEIGHT") g.height = value;
    }
    // Fields that xdotool did not report keep the values a new Geometry starts with.
    return g;
}

void XServer::Click(unsigned long window, int x, int y) const {
    // With --window the coordinates count from the window's top left corner. Moving and clicking
    // in one command makes the press follow the move directly.
    Client({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
            "click", "1"});
}

void XServer::Type(unsigned long window, const std::string& text) const {
    Client({"xdotool", "type", "--window", std::to_string(window), text});
}

void XServer::Keys(unsigned long window, const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"xdotool", "key", "--window", std::to_string(window)};
    args.insert(args.end(), keys.begin(), keys.end());
    Client(args);
}

// Sends the message a window manager sends when the user closes a window. The program decides what
// to do with it, and this call does not wait for the outcome.
bool XServer::AskToClose(unsigned long window) const {
    ::Display* display = XOpenDisplay(m_display.c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs: the protocol atom first, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    // A nonzero status means only that the event could be encoded and queued, not that the window
    // got it or closed.
    return sent != 0;
}

// On failure the result is empty and `error` says why, so `error` must not be null. On success it
// is left untouched.
std::optional<XwdImage> ReadXwd(const std::string& bytes, std::string* error) {
    constexpr std::size_t kHeaderFields = 25;
    if (bytes.size() < kHeaderFields * 4) {
        *error = "shorter than an xwd header";
        return std::nullopt;
    }
    auto field = [&bytes](int index) { return BigEndian(bytes, static_cast<std::size_t>(index) * 4); };
    const std::uint32_t headerSize = field(0), version = field(1), format = field(2);
    const std::uint32_t width = field(4), height = field(5), byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
    const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
    const std::uint32_t colours = field(19);
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
        *error = "not a 24- or 32-bit ZPixmap xwd dump";
        return std::nullopt;
    }
    // The pixels follow the header and a colour table of 12 bytes an entry: a 104-byte header and
    // 256 colours put them at 104 + 3072 = 3176.
    const std::size_t start = headerSize + std::size_t{colours} * 12;
    if (bytes.size() < start + std::size_t{bytesPerLine} * height) {
        *error = "the dump's pixels are cut short";
        return std::nullopt;
    }
    // Shifts the pixel by the number of zero bits below the mask, then keeps eight bits: 0x123456
    // with mask 0xFF00 is shifted by 8 and gives 0x34. The zero test ends the loop for an empty
    // mask.
    auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0) {
            mask >>= 1;
            ++shift;
        }
        return (pixel >> shift) & 0xFFu;
    };
    XwdImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows are stepped by bytesPerLine because they may be padded: three 24-bit pixels
            // take 9 bytes, but the line may take 12.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start +
                            std::size_t{y} * bytesPerLine + x * bytesPerPixel;
            std::uint32_t pixel = 0;
            for (std::size_t b = 0; b < bytesPerPixel; ++b) {
                // byte order 0: the least significant byte first
                const std::size_t shift = byteOrder == 0 ? b : bytesPerPixel - 1 - b;
                pixel |= std::uint32_t{p[b]} << (8 * shift);
            }
            // Pixels are stored row by row as 0xRRGGBB, so the one at x, y ends up at index y *
            // width + x.
            image.rgb.push_back((channel(pixel, redMask) << 16) | (channel(pixel, greenMask) << 8) |
                                channel(pixel, blueMask));
        }
    }
    return image;
}

}  // namespace vnrtest
