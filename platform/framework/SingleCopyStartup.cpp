// The single-copy check, installed into the entry point by this file's static
// initialiser (the file is linked as an object of the entry point), and, once
// this copy starts, what it offers later copies: the list of its shown
// top-level windows in the device's run/ folder, kept up to date as windows
// come and go, and the socket on which they ask it to come to the front,
// polled by the message loop.
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/framework/SingleCopy.h"
#include "platform/framework/SingleCopyThread.h"
#include "platform/framework/Startup.h"
#include "platform/window/EventLoop.h"
#include "platform/window/WindowHooks.h"

namespace vnr {
namespace {

struct RunningCopy {
    // Held until the process ends, so that later copies see this one.
    NamedMutex mutex;
    std::unique_ptr<SingleCopyService> service;
};

// Never destroyed: the window system may still report windows while static
// objects go away at exit. The list and the socket are withdrawn by the
// exit handler instead.
RunningCopy& Copy() {
    static RunningCopy* copy = new RunningCopy;
    return *copy;
}

std::uint64_t WindowId(HWND hwnd) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
}

HWND WindowHandle(std::uint64_t id) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

// The windows this copy shows, front first; `leaving` is being destroyed.
std::vector<ListedWindow> ShownWindows(HWND leaving) {
    std::vector<ListedWindow> windows;
    for (const platform::TopLevelInfo& info : platform::TopLevelWindows()) {
        if (info.visible && info.hwnd != leaving)
            windows.push_back({WindowId(info.hwnd), WindowId(info.owner)});
    }
    return windows;
}

void Republish(HWND leaving) {
    if (Copy().service) Copy().service->PublishWindows(ShownWindows(leaving));
}

void Withdraw() {
    platform::SetTopLevelHook({});
    if (Copy().service) Copy().service->Stop();
}

void Serve() {
    // Raising changes the order without a window coming or going.
    Republish(nullptr);
    Copy().service->ServeRequests();
    Republish(nullptr);
}

}  // namespace

framework::SingleCopy CheckThisCopy() {
    const std::filesystem::path run = platform::DeviceFolder() / "run";
    const ProcessIdentity self = CurrentProcess();
    RunningCopy& copy = Copy();
    if (CheckSingleCopy(run, self, copy.mutex, Sleep) == CopyCheck::AnotherCopyRuns) {
        return framework::SingleCopy::OtherCopyInFront;
    }
    copy.service = std::make_unique<SingleCopyService>(
        run, self, [](std::uint64_t window) { platform::BringToFront(WindowHandle(window)); });
    if (copy.service->Descriptor() >= 0) {
        platform::AddFdSource(copy.service->Descriptor(), POLLIN, [](short) { Serve(); });
    }
    platform::SetTopLevelHook([](platform::TopLevelEvent event, HWND hwnd) {
        Republish(event == platform::TopLevelEvent::Destroyed ? hwnd : nullptr);
    });
    std::atexit(Withdraw);
    return framework::SingleCopy::Proceed;
}

namespace {

[[maybe_unused]] const bool g_installed = (framework::SetSingleCopyCheck(&CheckThisCopy), true);

}  // namespace
}  // namespace vnr
