#include "platform/shell/ShellNotice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "platform/base/FileDescriptor.h"
#include "platform/window/EventLoop.h"

namespace vnr::shell {
namespace {

using Clock = std::chrono::steady_clock;

// Touched on the user-interface thread only.
struct NoticeState {
    std::optional<std::u16string> text;
    std::optional<Clock::time_point> until;
};

NoticeState& State() {
    static NoticeState state;
    return state;
}

}  // namespace

std::optional<std::u16string> Notice() {
    NoticeState& state = State();
    if (state.until && Clock::now() >= *state.until) {
        state = NoticeState{};
    }
    return state.text;
}

void ShowNotice(std::u16string text, std::optional<std::chrono::milliseconds> lasting) {
    NoticeState& state = State();
    state.text = std::move(text);
    state.until.reset();
    if (lasting) {
        state.until = Clock::now() + *lasting;
        // The screen is drawn again when the notice goes.
        platform::WakeBy(*state.until);
    }
}

void ClearNotice() {
    State() = NoticeState{};
}

void RunWithNotice(std::u16string notice, const std::function<std::u16string()>& work) {
    ShowNotice(std::move(notice));
    FileDescriptor finished(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::u16string outcome;
    if (!finished.IsOpen()) {
        // Without a way to be woken, the work runs here, the screen as it was.
        outcome = work();
    } else {
        std::thread worker([&] {
            outcome = work();
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(finished.Get(), &one, sizeof one);
        });
        platform::WaitWithInputHeld(finished.Get());
        worker.join();
    }
    ShowNotice(std::move(outcome), kOutcomeNoticeTime);
}

}  // namespace vnr::shell
