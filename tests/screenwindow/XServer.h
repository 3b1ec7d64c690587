// An X server of the test's own (Xvfb on a display number it picks itself),
// the programs a test runs on it, and what a test reads back from it.
//
//   XServer        starts Xvfb with -displayfd, ends it with the test
//   ReadXwd        a window dump (xwd) as pixels
//   AskToClose     the window manager's close: WM_DELETE_WINDOW
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace vnrtest {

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
    // Keys as xdotool names them ("ctrl+t", "F1", "Escape").
    void Keys(unsigned long window, const std::vector<std::string>& keys) const;
    // What the window manager sends when its close button is pressed.
    bool AskToClose(unsigned long window) const;
    // Ends the server while its clients still run: their display is gone.
    void Stop();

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
