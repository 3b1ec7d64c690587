// An X server of the test's own (Xvfb on a display number it picks itself),
// the programs a test runs on it, and what a test reads back from it.
//
//   XServer        starts Xvfb with -displayfd, ends it with the test
//   Process        a program started with a given environment; its exit
//   Run            runs a program to its end, its output kept
//   ReadXwd        a window dump (xwd) as pixels
//   AskToClose     the window manager's close: WM_DELETE_WINDOW
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vnrtest {

// Whether a program of that name is on PATH.
bool OnPath(const std::string& name);

struct Ran {
    int exitCode = -1;  // -1: no exit of its own
    std::string out;
    std::string err;
};

// A started program. Standard input is /dev/null; standard output and error
// go to files, read when it has ended.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::filesystem::path& outputs);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t Pid() const { return m_pid; }
    // The exit code, when it ends within `limit`; none when it is still running.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

// Runs a program (found on PATH) to its end with this environment.
Ran Run(const std::vector<std::string>& args, const std::vector<std::string>& environment);

// This process's environment with `set` ("NAME=VALUE") put in and the names
// of `unset` taken out.
std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset);

class XServer {
public:
    XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    bool Started() const { return !m_display.empty(); }
    // ":N"
    const std::string& Display() const { return m_display; }
    // The environment for a program on this display only.
    std::vector<std::string> Environment() const;
    // Runs an X client (xdotool, xwd, ...) on this display.
    Ran Client(const std::vector<std::string>& args) const;

    // The first shown window of that process, once it shows one (0: never).
    unsigned long WindowOf(pid_t pid) const;
    std::string NameOf(unsigned long window) const;
    // Waits until the window's name is `name`; false when it never is.
    bool WaitForName(unsigned long window, const std::string& name) const;
    // The window's place on the screen.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry GeometryOf(unsigned long window) const;

    // A click of the first button at x, y of the window (its pixels).
    void Click(unsigned long window, int x, int y) const;
    void Type(unsigned long window, const std::string& text) const;
    // What the window manager sends when its close button is pressed.
    bool AskToClose(unsigned long window) const;

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A ZPixmap window dump of 24 or 32 bits per pixel, as xwd writes it.
struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, top row first
};
std::optional<XwdImage> ReadXwd(const std::string& bytes, std::string* error);

}  // namespace vnrtest
