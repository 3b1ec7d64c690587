/*
 * Fills a window's menu bar from a toolbar resource and sets its button and image sizes. Both
 * methods look the window up by m_hWnd and write into its menuBar, so the object itself keeps no
 * copy; without a window they change nothing.
 */
#include "platform/framework/CCeCommandBar.h"

#include "platform/window/Resources.h"
#include "platform/window/WindowSystem.h"

namespace {

constexpr SIZE kLoadedButtonSize{23, 22};

}  // namespace

BOOL CCeCommandBar::LoadToolBar(UINT nIDResource) {
    vnr::win::Window* bar = vnr::win::Find(m_hWnd);
    const vnr::res::ResourceFile* resources = vnr::res::ProgramResources();
    if (bar == nullptr || resources == nullptr || nIDResource > 0xFFFF) {
        return FALSE;
    }
    auto id = static_cast<std::uint16_t>(nIDResource);
    std::optional<vnr::res::Toolbar> toolbar = resources->LoadToolbar(id);
    // Both resources are checked before the bar is touched, so a failed load leaves it unchanged.
    if (!toolbar || !resources->LoadBitmap(id)) {
        return FALSE;
    }
    int image = 0;
    for (auto command : toolbar->items) {
        // Command 0 gets image -1 and uses up no image: commands 10, 0, 11 get images 0, -1, 1.
        bar->menuBar.buttons.push_back(vnr::win::ToolbarButton{command, command == 0 ? -1 : image});
        if (command != 0) {
            ++image;
        }
    }
    bar->menuBar.bitmapId = id;
    bar->menuBar.buttonSize = kLoadedButtonSize;
    bar->menuBar.imageSize = SIZE{toolbar->width, toolbar->height};
    return TRUE;
}

void CCeCommandBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    vnr::win::Window* bar = vnr::win::Find(m_hWnd);
    if (bar == nullptr) {
        return;
    }
    bar->menuBar.buttonSize = sizeButton;
    bar->menuBar.imageSize = sizeImage;
}
