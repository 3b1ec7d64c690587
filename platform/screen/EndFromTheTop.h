// Ending the program from the top, as a person closing everything would: one
// step at a time, each from the front end's idle step, the message box or
// dialog on top is cancelled (CancelTopWindow); a window that ignores its
// cancel twice is ended directly; when no window is left the loop is asked
// to quit. The exit status of an end a signal asked for is 128 + the signal,
// as a shell reports one.
#pragma once

#include "platform/base/WinTypes.h"

namespace vnr::screen {

class EndFromTheTop {
public:
    // Operations
    void Start() { m_ending = true; }
    // Starts the end for `signal` (0: the person's or the script's own end);
    // the first reason given stands.
    void StartFor(int signal) {
        if (!m_ending) m_signal = signal;
        m_ending = true;
    }
    // One step; false when the program is not being ended.
    bool Step();

    // Attributes
    bool Ending() const { return m_ending; }
    // The process's exit status once the program has returned `exitCode`.
    int ExitStatus(int exitCode) const { return m_signal != 0 ? 128 + m_signal : exitCode; }

private:
    bool m_ending = false;
    int m_signal = 0;
    HWND m_lastCancelled = nullptr;
    int m_tries = 0;
};

}  // namespace vnr::screen
