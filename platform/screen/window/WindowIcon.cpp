/*
 * Finds which icon resource the windows on the screen carry and picks its widest image.
 * IconOfScreen gives the group id that LargestIconImage takes; either returns nothing when there
 * is no icon to be had.
 */
#include "platform/screen/window/WindowIcon.h"

#include "platform/window/Icons.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen::window {

std::optional<int> IconOfScreen(const ScreenView& view) {
    for (const WindowView& w : view.windows) {
        const win::Window* window = win::Find(w.hwnd);
        if (window == nullptr) {
            continue;
        }
        // The large icon is tried before the small one; a window where neither has a resource id
        // is passed over for the next.
        for (HICON icon : {window->icon, window->smallIcon}) {
            if (std::optional<int> id = win::IconResourceId(icon)) {
                return id;
            }
        }
    }
    return std::nullopt;
}

std::optional<res::Bitmap> LargestIconImage(int groupId) {
    const res::ResourceFile* file = res::ProgramResources();
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<res::IconGroup> group = file->LoadIconGroup(static_cast<std::uint16_t>(groupId));
    if (!group || group->images.empty()) {
        return std::nullopt;
    }
    const res::IconImage* largest = &group->images.front();
    // Only a wider image replaces the choice, so of widths 16, 32, 32 the second is taken.
    for (const res::IconImage& image : group->images) {
        if (image.colour.width > largest->colour.width) {
            largest = &image;
        }
    }
    return largest->colour;
}

}  // namespace vnr::screen::window
