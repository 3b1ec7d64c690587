#include "platform/framework/SingleCopy.h"

#include <algorithm>

#include "platform/base/Leftovers.h"
#include "platform/framework/SingleCopyThread.h"

namespace vnr {

bool BringRunningCopyToFront(const std::filesystem::path& runFolder, const ProcessIdentity& self) {
    for (const WindowEntry& entry : FindWindowsOfProgram(runFolder, self.programFile, self.pid)) {
        if (SendFrontRequest(runFolder, entry.process.pid, entry.window.window) ==
            FrontRequestResult::Delivered) {
            return true;
        }
    }
    return false;
}

CopyCheck CheckSingleCopy(const std::filesystem::path& runFolder, const ProcessIdentity& self,
                          NamedMutex& mutex, const std::function<void(DWORD)>& wait) {
    LONG error = ERROR_SUCCESS;
    mutex = NamedMutex::Create(runFolder, self.programFile, error);
    // A failure to create the mutex also ends here, so it does not keep the program from starting.
    if (error != ERROR_ALREADY_EXISTS) return CopyCheck::Start;
    // The other copy may hold the mutex before it has listed a window, so the search is repeated
    // after a wait.
    for (int attempt = 0; attempt < kSingleCopyTries; ++attempt) {
        if (BringRunningCopyToFront(runFolder, self)) return CopyCheck::AnotherCopyRuns;
        const int priority = GetThreadPriority(GetCurrentThread());
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        wait(kSingleCopyWaitMs);
        SetThreadPriority(GetCurrentThread(), priority);
    }
    return CopyCheck::Start;
}

SingleCopyService::SingleCopyService(std::filesystem::path runFolder, ProcessIdentity self,
                                     BringToFront bringToFront)
    : m_channel(FrontRequestChannel::Listen(runFolder, self.pid)),
      m_list(runFolder, self),
      m_bringToFront(std::move(bringToFront)) {
    // What killed copies left: their sockets, their window lists and lists
    // half made. Each carries its process's id; those of running ones stay.
    for (const char* prefix : {"front-", "windows-", ".windows-"}) {
        RemoveLeftovers(runFolder, prefix);
    }
}

void SingleCopyService::PublishWindows(const std::vector<ListedWindow>& windows) {
    m_windows = windows;
    // Without a socket nobody could reach the windows, so they stay unlisted
    // and a later copy starts as if this one had none.
    if (m_channel.IsOpen()) m_list.Publish(m_windows);
}

void SingleCopyService::ServeRequests() {
    for (const std::uint64_t window : m_channel.TakeRequests()) {
        // A request can name a window that has since left the published list; it is dropped.
        const bool listed = std::any_of(m_windows.begin(), m_windows.end(),
                                        [window](const ListedWindow& item) { return item.window == window; });
        if (listed && m_bringToFront) m_bringToFront(window);
    }
}

void SingleCopyService::Stop() {
    // The list goes first, so that no window stays listed without a channel to reach it.
    m_list.Remove();
    m_channel.Close();
    m_windows.clear();
}

}  // namespace vnr
