// What the message loop waits on when the queue is empty and nothing needs
// painting, for front ends and platform services.
//
//   AddFdSource / RemoveFdSource  file descriptors the loop polls (a script,
//                                 the terminal, the single-copy socket); the
//                                 callback runs on the user-interface thread
//                                 when the descriptor is ready
//   SetIdleHandler                the front end's step (the next script line),
//                                 run only when the queue is empty and no
//                                 window needs painting
//   AddSignalSource /             signals the program ends or suspends on;
//     RemoveSignalSource          the loop catches them and runs the callback
//                                 on the user-interface thread, never inside
//                                 the handler
//   MessagesTaken                 a count that moves whenever the loop takes
//                                 a message, for drawing only on change
//   SetWorkBrackets               what runs before and after each piece of
//                                 work the loop hands out
//   WaitWithInputHeld             the wait of the user-interface thread while
//                                 work runs elsewhere: the screen is drawn,
//                                 input is kept for later
//   WakeBy                        a time by which the loop looks again (a
//                                 notice that goes away by itself)
//
// The loop never blocks in a read: it polls every registered descriptor, and
// wakes for the idle handler's deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vnr::platform {

using FdCallback = std::function<void(short revents)>;

// events as poll(2) takes them (POLLIN, ...). Returns an id for RemoveFdSource.
int AddFdSource(int fd, short events, FdCallback callback);
void RemoveFdSource(int id);

using SignalCallback = std::function<void(int signal)>;

// Catches `signals` while the source lives; each one that arrives runs the
// callback from the loop. A signal that the parent set to be ignored (nohup)
// stays ignored. The signal's earlier action comes back when the last source
// that catches it is removed. Returns an id for RemoveSignalSource.
int AddSignalSource(const std::vector<int>& signals, SignalCallback callback);
void RemoveSignalSource(int id);

struct IdleOutcome {
    // True when the handler did something (posted input, say): the loop looks
    // at the queue again before waiting.
    bool acted = false;
    // When it did nothing: how long the loop may wait before calling it again
    // (none: until a descriptor is ready).
    std::optional<std::chrono::milliseconds> wakeAfter;
};
using IdleHandler = std::function<IdleOutcome()>;

// Replaces the idle handler (an empty one removes it).
void SetIdleHandler(IdleHandler handler);

// True when no message is queued and no window needs painting.
bool QueueIsIdle();

// How many messages the loop has taken so far (posted ones, WM_PAINT and
// WM_QUIT, and posted ones dropped with their window). The windows change
// only as messages are taken, so a front end that finds the same count as
// when it last drew, and has taken no input since, has nothing new to draw.
std::uint64_t MessagesTaken();

// Calls begin before each piece of work the loop hands out (a message taken,
// until the loop is asked for the next one; the idle step; a descriptor's
// callback) and end after it, so that what one piece does can be kept
// together: the program's entry point groups the registry writes of each.
// A message handler that runs a loop of its own (a modal dialog) ends its
// piece there, and what it does after that loop belongs to the last message
// that loop took. Empty functions remove them.
void SetWorkBrackets(std::function<void()> begin, std::function<void()> end);

// Until `wake` is readable: polls the registered descriptors and runs the
// idle handler, with InputHeld() true so that the front end draws but takes
// no input (what arrives waits for the loop's return) and no message of the
// program is dispatched.
void WaitWithInputHeld(int wake);
bool InputHeld();

// The loop's waits end by `when` at the latest, and the idle handler runs then.
void WakeBy(std::chrono::steady_clock::time_point when);

}  // namespace vnr::platform
