// The loop's signals: one handler for every signal caught writes the
// signal's number to a pipe, which the loop polls like any descriptor; the
// subscribers are called from there. A pipe rather than a signalfd: a
// signalfd sees only signals blocked in every thread, and the single-copy
// thread starts before any front end could block them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/window/EventLoop.h"

namespace vnr::platform {
namespace {

int g_writeEnd = -1;

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0 && ::write(g_writeEnd, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = saved;
}

struct Subscriber {
    int id;
    std::vector<int> signals;
    SignalCallback callback;
};

struct Signals {
    int readEnd = -1;
    int source = 0;
    int nextId = 1;
    std::vector<Subscriber> subscribers;
    // The action each caught signal had before, to put back.
    std::map<int, struct sigaction> saved;
};

Signals& S() {
    static Signals signals;
    return signals;
}

void Deliver() {
    Signals& s = S();
    unsigned char bytes[64];
    ssize_t n = 0;
    while ((n = ::read(s.readEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal = bytes[i];
            // A callback may remove subscribers: each is looked up afresh.
            std::vector<int> ids;
            for (const Subscriber& sub : s.subscribers) {
                if (std::find(sub.signals.begin(), sub.signals.end(), signal) != sub.signals.end())
                    ids.push_back(sub.id);
            }
            for (int id : ids) {
                auto it = std::find_if(s.subscribers.begin(), s.subscribers.end(),
                                       [id](const Subscriber& sub) { return sub.id == id; });
                if (it != s.subscribers.end()) {
                    const SignalCallback callback = it->callback;
                    callback(signal);
                }
            }
        }
    }
}

bool OpenPipe() {
    Signals& s = S();
    if (s.readEnd >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    s.readEnd = fds[0];
    g_writeEnd = fds[1];
    s.source = AddFdSource(s.readEnd, POLLIN, [](short) { Deliver(); });
    return true;
}

bool StillCaught(int signal) {
    for (const Subscriber& sub : S().subscribers) {
        if (std::find(sub.signals.begin(), sub.signals.end(), signal) != sub.signals.end()) return true;
    }
    return false;
}

}  // namespace

int AddSignalSource(const std::vector<int>& signals, SignalCallback callback) {
    Signals& s = S();
    if (!OpenPipe()) return 0;
    const int id = s.nextId++;
    for (int signal : signals) {
        if (s.saved.count(signal) != 0) continue;
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signal, &action, nullptr) == 0) s.saved[signal] = before;
    }
    s.subscribers.push_back(Subscriber{id, signals, std::move(callback)});
    return id;
}

void RemoveSignalSource(int id) {
    Signals& s = S();
    auto it = std::find_if(s.subscribers.begin(), s.subscribers.end(),
                           [id](const Subscriber& sub) { return sub.id == id; });
    if (it == s.subscribers.end()) return;
    const std::vector<int> signals = it->signals;
    s.subscribers.erase(it);
    for (int signal : signals) {
        auto saved = s.saved.find(signal);
        if (saved == s.saved.end() || StillCaught(signal)) continue;
        sigaction(signal, &saved->second, nullptr);
        s.saved.erase(saved);
    }
}

}  // namespace vnr::platform
