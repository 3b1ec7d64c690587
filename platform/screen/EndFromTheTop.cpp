#include "platform/screen/EndFromTheTop.h"

#include "platform/screen/Input.h"
#include "platform/window/Window.h"

namespace vnr::screen {

bool EndFromTheTop::Step() {
    if (!m_ending) {
        return false;
    }
    const HWND top = TopWindow();
    if (top == nullptr) {
        // A program that runs a loop with no window left is asked to quit.
        PostQuitMessage(0);
        return true;
    }
    m_tries = top == m_lastCancelled ? m_tries + 1 : 0;
    m_lastCancelled = top;
    CancelTopWindow(m_tries >= 2);
    return true;
}

}  // namespace vnr::screen
