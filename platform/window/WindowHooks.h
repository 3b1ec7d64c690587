// Hooks for platform services that follow the program's top-level windows
// (the single-copy check publishes them for other processes).
//
//   SetTopLevelHook   called when a top-level window is created, shown,
//                     hidden or destroyed (before it is gone)
//   TopLevelWindows   the current list, front first
//   BringToFront      raises a window together with the windows it owns and
//                     activates the frontmost of them
//   SetBroughtToFrontHook  called after BringToFront has raised a window, so
//                     that a front end raises what shows the screen (the
//                     desktop's window)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::platform {

enum class TopLevelEvent { Created, Shown, Hidden, Destroyed };
using TopLevelHook = std::function<void(TopLevelEvent event, HWND hwnd)>;

// Replaces the hook (an empty one removes it).
void SetTopLevelHook(TopLevelHook hook);

struct TopLevelInfo {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    bool visible = false;
    std::u16string caption;
};
std::vector<TopLevelInfo> TopLevelWindows();

// False when hwnd names no top-level window.
bool BringToFront(HWND hwnd);

using BroughtToFrontHook = std::function<void(HWND hwnd)>;
// Replaces the hook (an empty one removes it).
void SetBroughtToFrontHook(BroughtToFrontHook hook);

}  // namespace vnr::platform
