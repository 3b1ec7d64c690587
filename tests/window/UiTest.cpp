/*
 * Plays the user for a program that runs its own message loops. Tap, PostKey and PostChars only
 * post, so nothing happens until a loop takes the messages: a modal loop, or Settle when the test
 * has none running. IdleSteps hooks into the one idle handler the program has and feeds a waiting
 * modal loop its next step, so only the newest live IdleSteps is served.
 */
#include "UiTest.h"

#include "platform/shell/Shell.h"
#include "platform/window/WindowHooks.h"
#include "platform/window/WindowSystem.h"

namespace vnr::test {

void ResetScreen() {
    // The hooks go first, so that nothing below can run a test's leftover callbacks.
    platform::SetIdleHandler({});
    platform::SetTopLevelHook({});
    for (HWND h : win::AllTopLevel()) {
        DestroyWindow(h);
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT) {
            // A WM_PAINT comes back for as long as its window is invalid, so without this the loop
            // would not end.
            ValidateRect(msg.hwnd, nullptr);
        }
    }
    SetFocus(nullptr);
    SipShowIM(SIPF_OFF);
}

IdleSteps::IdleSteps(std::vector<std::function<void()>> steps, std::source_location where)
    : m_steps(std::move(steps)), m_where(where) {
    // The handler keeps this object's address, so the object must stay alive and in place until
    // its destructor clears the handler.
    platform::SetIdleHandler([this] { return Step(); });
}

IdleSteps::~IdleSteps() {
    platform::SetIdleHandler({});
    EXPECT_EQ(m_next, m_steps.size()) << "steps left untaken, from line " << m_where.line();
}

platform::IdleOutcome IdleSteps::Step() {
    if (m_next < m_steps.size()) {
        // The index moves on before the step runs, so a step that starts a loop of its own is not
        // called again from inside it.
        m_steps[m_next++]();
        return platform::IdleOutcome{true, std::nullopt};
    }
    ADD_FAILURE_AT(m_where.file_name(), static_cast<int>(m_where.line()))
        << "the program still waits after the last step";
    bool ended = false;
    for (HWND h : win::ZOrder()) {
        win::Window* w = win::Find(h);
        if (w != nullptr && !w->dialog.ended) {
            EndDialog(h, -2);
            ended = true;
        }
    }
    if (!ended) {
        // With no dialog left to end, a quit message is what stops the waiting loop.
        PostQuitMessage(0);
    }
    return platform::IdleOutcome{true, std::nullopt};
}

void Tap(HWND hwnd) {
    PostMessageW(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
}

void PostKey(HWND target, UINT vk) {
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    if (vk == VK_BACK) {
        // Backspace yields a character as well as a key, and no loop here is relied on to
        // translate it.
        PostMessageW(target, WM_CHAR, VK_BACK, 1);
    }
    PostMessageW(target, WM_KEYUP, vk, 1);
}

void PostChars(HWND target, std::u16string_view text) {
    for (char16_t unit : text) {
        PostMessageW(target, WM_CHAR, unit, 1);
    }
}

std::u16string TextOf(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    // One unit more than the length, for the terminator; the string is then cut to what was
    // copied.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied));
    return text;
}

void Settle(std::source_location where) {
    constexpr int kEnough = 10000;
    MSG msg{};
    for (int i = 0; i < kEnough; ++i) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            return;
        }
        // As a modal loop does, the keys of a dialog go to its dialog manager.
        HWND root = win::RootOf(msg.hwnd);
        if (root == nullptr || !IsDialogMessageW(root, &msg)) {
            DispatchMessageW(&msg);
        }
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the queue never empties: a paint loop";
}

HWND FrontWindow() {
    for (HWND h : win::ZOrder()) {
        if (IsWindowVisible(h)) {
            return h;
        }
    }
    return nullptr;
}

}  // namespace vnr::test
