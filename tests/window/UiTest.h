// Driving the window system from a test, without any screen: steps taken as
// the user whenever the loop is idle, taps and keys posted as the front ends
// post them, and a clean screen for every test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
}

namespace vnr::test {

// Destroys every window, empties the queue, lowers the input panel and
// removes the hooks, so that each test starts on an empty screen.
void ResetScreen();

// Steps taken one at a time, each when the program's loop is idle (the
// queue empty, nothing to paint). When they run out while a loop still
// waits, the test fails and every dialog is ended.
class IdleSteps {
public:
    explicit IdleSteps(std::vector<std::function<void()>> steps,
                       std::source_location where = std::source_location::current());
    IdleSteps(const IdleSteps&) = delete;
    IdleSteps& operator=(const IdleSteps&) = delete;
    ~IdleSteps();

    size_t Taken() const { return m_next; }

private:
    platform::IdleOutcome Step();

    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
    std::source_location m_where;
};

// A stylus tap on a window, as the front ends post it.
void Tap(HWND hwnd);
// A key press posted to a window (the focus, or a dialog without one).
void PostKey(HWND target, UINT vk);
// Characters typed into a window.
void PostChars(HWND target, std::u16string_view text);
std::u16string TextOf(HWND hwnd);

// Runs the loop until nothing is left to do, the keys of a dialog through
// IsDialogMessageW as a modal loop takes them. Fails the test when windows keep
// asking for paint (a paint loop).
void Settle(std::source_location where = std::source_location::current());

// The visible top-level window in front, or null.
HWND FrontWindow();

}  // namespace vnr::test
