// The shell's notice: one line of text the shell shows over the screen,
// above every window, while the device does something on the owner's behalf
// (a beam on its way) and for a while after it (how it went). The program's
// windows stay as they are beneath it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/WinTypes.h"

namespace vnr::shell {

// Where the notice lies: a box across the middle of the screen, over the
// windows and bars, its text wrapped inside.
inline constexpr RECT kNoticeRect{12, 124, 228, 188};

// The notice on the screen now, or none.
std::optional<std::u16string> Notice();

// Shows text until it is replaced, or for `lasting` when given.
void ShowNotice(std::u16string text, std::optional<std::chrono::milliseconds> lasting = std::nullopt);
void ClearNotice();

// How long the outcome of a piece of work stays on the screen.
inline constexpr std::chrono::milliseconds kOutcomeNoticeTime{2000};

// Runs `work` on a thread of its own while `notice` shows, the screen is
// drawn and the owner's input is held for later; returns when it is over,
// with the text `work` returned shown for kOutcomeNoticeTime.
void RunWithNotice(std::u16string notice, const std::function<std::u16string()>& work);

}  // namespace vnr::shell
