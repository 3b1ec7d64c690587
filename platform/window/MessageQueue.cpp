// The user-interface thread's message queue and the loop's wait: posted
// messages first, then WM_QUIT, then WM_PAINT for a window with an invalid
// region, then the front end's idle step, then poll(2) on the registered
// descriptors.
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

namespace {

struct FdSource {
    int id;
    int fd;
    short events;
    vnr::platform::FdCallback callback;
};

struct Queue {
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<FdSource> sources;
    int nextSourceId = 1;
    vnr::platform::IdleHandler idle;
    std::function<void()> beginWork;
    std::function<void()> endWork;
    bool working = false;  // a message taken is being handled
    // Which keys are down, as of the last key message taken from the queue.
    std::array<bool, 256> keysDown{};
    std::uint64_t taken = 0;
    bool held = false;
    std::optional<std::chrono::steady_clock::time_point> wakeBy;
};

Queue& Q() {
    static Queue queue;
    return queue;
}

void EndWork() {
    Queue& q = Q();
    if (q.working) {
        q.working = false;
        if (q.endWork) {
            q.endWork();
        }
    }
}

void BeginWork() {
    Queue& q = Q();
    EndWork();
    if (q.beginWork) {
        q.beginWork();
    }
    q.working = true;
}

// One piece of work that is not a message: bracketed on its own.
template <typename Work>
auto Bracketed(Work work) {
    BeginWork();
    struct End {
        ~End() { EndWork(); }
    } end;
    return work();
}

// Waits for a descriptor or the timeout; false when there is nothing at all to
// wait for.
bool Wait(std::optional<std::chrono::milliseconds> timeout) {
    Queue& q = Q();
    if (q.sources.empty() && !timeout) {
        return false;
    }
    std::vector<pollfd> fds;
    std::vector<FdSource> sources = q.sources;
    for (const FdSource& s : sources) {
        fds.push_back(pollfd{s.fd, s.events, 0});
    }
    int ms = timeout ? static_cast<int>(timeout->count()) : -1;
    int ready = poll(fds.data(), fds.size(), ms);
    if (ready <= 0) {
        return true;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        // A callback may have removed a later source.
        for (const FdSource& live : q.sources) {
            if (live.id == sources[i].id) {
                Bracketed([&] { sources[i].callback(fds[i].revents); });
                break;
            }
        }
    }
    return true;
}

// The wait bounded by WakeBy; a wake time that has come is spent.
std::optional<std::chrono::milliseconds> BoundedByWake(std::optional<std::chrono::milliseconds> timeout) {
    Queue& q = Q();
    if (!q.wakeBy) {
        return timeout;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*q.wakeBy - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        q.wakeBy.reset();
        return std::chrono::milliseconds(0);
    }
    return timeout && *timeout < left ? *timeout : left;
}

}  // namespace

namespace vnr::platform {

int AddFdSource(int fd, short events, FdCallback callback) {
    Queue& q = Q();
    int id = q.nextSourceId++;
    q.sources.push_back(FdSource{id, fd, events, std::move(callback)});
    return id;
}

void RemoveFdSource(int id) {
    std::erase_if(Q().sources, [id](const FdSource& s) { return s.id == id; });
}

void SetIdleHandler(IdleHandler handler) {
    Q().idle = std::move(handler);
}

void SetWorkBrackets(std::function<void()> begin, std::function<void()> end) {
    EndWork();
    Q().beginWork = std::move(begin);
    Q().endWork = std::move(end);
}

bool QueueIsIdle() {
    return Q().posted.empty() && !Q().quit && vnr::win::NextWindowToPaint() == nullptr;
}

std::uint64_t MessagesTaken() {
    return Q().taken;
}

void WaitWithInputHeld(int wake) {
    Queue& q = Q();
    // As in a modal loop, the handler's piece of work ends here; what it does
    // after the wait is a piece of its own.
    EndWork();
    bool woken = false;
    const bool wasHeld = std::exchange(q.held, true);
    const int source = AddFdSource(wake, POLLIN, [&woken](short) { woken = true; });
    while (!woken) {
        std::optional<std::chrono::milliseconds> timeout;
        if (q.idle) {
            const IdleOutcome outcome = Bracketed(q.idle);
            timeout = outcome.acted ? std::chrono::milliseconds(0) : outcome.wakeAfter;
        }
        Wait(BoundedByWake(timeout));
    }
    RemoveFdSource(source);
    q.held = wasHeld;
    BeginWork();
}

bool InputHeld() {
    return Q().held;
}

void WakeBy(std::chrono::steady_clock::time_point when) {
    Queue& q = Q();
    if (!q.wakeBy || when < *q.wakeBy) {
        q.wakeBy = when;
    }
}

}  // namespace vnr::platform

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && !IsWindow(hWnd)) {
        return FALSE;
    }
    Q().posted.push_back(MSG{hWnd, Msg, wParam, lParam});
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    Q().quit = true;
    Q().quitCode = nExitCode;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    vnr::win::Window* w = vnr::win::Find(hWnd);
    if (w == nullptr || w->proc == nullptr) {
        return 0;
    }
    return w->proc(hWnd, Msg, wParam, lParam);
}

namespace {

// The keyboard's state moves on as its messages are taken, not as they are
// posted, so a handler sees the keys as they were when its key went down.
void NoteKey(Queue& q, const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if ((down || up) && msg.wParam < q.keysDown.size()) {
        q.keysDown[msg.wParam] = down;
    }
}

// The next message that is ready, without waiting.
std::optional<MSG> Ready(bool remove) {
    Queue& q = Q();
    // Messages for a window destroyed since they were posted are dropped; the
    // keys they carry still go down and come up, so that a key released after
    // its window is gone is not held down for the next one.
    while (!q.posted.empty() && q.posted.front().hwnd != nullptr && !IsWindow(q.posted.front().hwnd)) {
        NoteKey(q, q.posted.front());
        q.posted.pop_front();
        ++q.taken;
    }
    if (!q.posted.empty()) {
        MSG msg = q.posted.front();
        if (remove) {
            q.posted.pop_front();
            NoteKey(q, msg);
            ++q.taken;
        }
        return msg;
    }
    if (q.quit) {
        if (remove) {
            q.quit = false;
            ++q.taken;
        }
        return MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0};
    }
    if (HWND paint = vnr::win::NextWindowToPaint()) {
        if (remove) {
            ++q.taken;
        }
        return MSG{paint, WM_PAINT, 0, 0};
    }
    return std::nullopt;
}

}  // namespace

BOOL PeekMessageW(MSG* lpMsg, HWND, UINT, UINT, UINT wRemoveMsg) {
    std::optional<MSG> msg = Ready((wRemoveMsg & PM_REMOVE) != 0);
    if (!msg) {
        return FALSE;
    }
    *lpMsg = *msg;
    return TRUE;
}

BOOL GetMessageW(MSG* lpMsg, HWND, UINT, UINT) {
    Queue& q = Q();
    // Asking for the next message ends the handling of the last one.
    EndWork();
    for (;;) {
        if (std::optional<MSG> msg = Ready(true)) {
            *lpMsg = *msg;
            if (msg->message == WM_QUIT) {
                return FALSE;
            }
            BeginWork();
            return TRUE;
        }
        std::optional<std::chrono::milliseconds> timeout;
        if (q.idle) {
            vnr::platform::IdleOutcome outcome = Bracketed(q.idle);
            if (outcome.acted) {
                continue;
            }
            timeout = outcome.wakeAfter;
        }
        if (!Wait(BoundedByWake(timeout))) {
            std::fputs("vnr: the program waits for input and nothing can give it any; ending it\n", stderr);
            PostQuitMessage(1);
        }
    }
}

short GetKeyState(int nVirtKey) {
    const Queue& q = Q();
    if (nVirtKey < 0 || static_cast<size_t>(nVirtKey) >= q.keysDown.size()) {
        return 0;
    }
    return q.keysDown[static_cast<size_t>(nVirtKey)] ? static_cast<short>(0x8000) : 0;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
