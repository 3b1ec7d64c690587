// The single-copy start-up: only one copy of a program runs on a device.
//
// Classes and functions:
//   CheckSingleCopy     takes the program's named mutex; when another copy holds
//                       it, brings that copy's window to the front or, after
//                       three idle waits without one, lets this copy start
//   SingleCopyService   what a running copy offers the others: its list of
//                       top-level windows and its socket for front requests
//   CheckThisCopy       both for this process, on its device and its windows;
//                       the entry point runs it (SingleCopyStartup.cpp installs it)
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/framework/NamedMutex.h"
#include "platform/framework/SingleCopyChannel.h"
#include "platform/framework/Startup.h"
#include "platform/framework/WindowList.h"

namespace vnr {

enum class CopyCheck {
    // No other copy, or none with a window after three tries: start.
    Start,
    // Another copy was asked to come to the front: end this one.
    AnotherCopyRuns,
};

// Tries made, and the wait after each try that finds no window.
constexpr int kSingleCopyTries = 3;
constexpr DWORD kSingleCopyWaitMs = 1000;

// Runs the check for the program `self.programFile` in the named-object
// folder `runFolder`. The program's mutex is left in `mutex`, to be held for
// the life of the process; a mutex that cannot be made lets the program
// start. `wait` stands for Sleep, so that callers can watch the wait.
CopyCheck CheckSingleCopy(const std::filesystem::path& runFolder, const ProcessIdentity& self,
                          NamedMutex& mutex, const std::function<void(DWORD)>& wait);

// Asks the first other running copy of `self.programFile` listed in
// `runFolder` to bring its window to the front; false when no listed window
// of such a copy takes the request.
bool BringRunningCopyToFront(const std::filesystem::path& runFolder, const ProcessIdentity& self);

class SingleCopyService {
public:
    // Brings one of this process's top-level windows to the front, with the
    // windows it owns.
    using BringToFront = std::function<void(std::uint64_t window)>;

    SingleCopyService(std::filesystem::path runFolder, ProcessIdentity self, BringToFront bringToFront);

    // Attributes
    // The socket to poll; -1 when it could not be made.
    int Descriptor() const { return m_channel.Descriptor(); }

    // Operations
    // Publishes this process's top-level windows, topmost first.
    void PublishWindows(const std::vector<ListedWindow>& windows);
    // Serves every waiting request for a window this process lists; requests
    // for any other window are ignored.
    void ServeRequests();
    // Withdraws the list and the socket.
    void Stop();

private:
    FrontRequestChannel m_channel;
    WindowList m_list;
    std::vector<ListedWindow> m_windows;
    BringToFront m_bringToFront;
};

// Runs CheckSingleCopy for this program on the device of this run; when this
// copy may start, publishes its shown top-level windows as they come and go
// and serves front requests from the message loop until the process ends.
framework::SingleCopy CheckThisCopy();

}  // namespace vnr
