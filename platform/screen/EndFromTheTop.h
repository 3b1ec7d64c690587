// Ending the program from the top, as a person closing everything would: one
// step at a time, each from the front end's idle step, the message box or
// dialog on top is cancelled (CancelTopWindow); a window that ignores its
// cancel twice is ended directly; when no window is left the loop is asked
// to quit.
#pragma once

#include "platform/base/WinTypes.h"

namespace vnr::screen {

class EndFromTheTop {
public:
    // Operations
    void Start() { m_ending = true; }
    // One step; false when the program is not being ended.
    bool Step();

    // Attributes
    bool Ending() const { return m_ending; }

private:
    bool m_ending = false;
    HWND m_lastCancelled = nullptr;
    int m_tries = 0;
};

}  // namespace vnr::screen
