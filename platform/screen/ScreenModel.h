// What the screen shows, taken from the window system and the shell, for the
// front ends: the visible dialogs and message boxes front first, their
// controls in template order (a combo box with its open list), the menu
// bar, the input panel and its button; and where the shell's parts lie
// (Geometry, the navigation bar, each window's caption, client area, Done
// button and close box), so that every front end draws and hit-tests them
// in one place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::screen {

struct ControlView {
    HWND hwnd = nullptr;
    int id = -1;
    std::string className;  // "Static", "Edit", "Button", "ComboBox"
    std::u16string text;    // as set: a static's raw text, a combo box's selected item
    bool visible = false;
    bool enabled = false;
    RECT rect{};  // screen pixels
    DWORD style = 0;
    std::vector<std::u16string> items;  // combo boxes, in the order shown
    int selected = -1;
    HICON icon = nullptr;
    int selStart = 0;  // edit boxes
    int selEnd = 0;
    // A combo box's drop-down list while it is open: where it lies (screen
    // pixels, over the dialog), the first item it shows, how many rows show,
    // whether it scrolls, and the item the keys are on.
    bool dropped = false;
    RECT listRect{};
    int listFirst = 0;
    int listRows = 0;
    bool listScrolls = false;
    int listHot = -1;
};

// The symbol at the left of a message box, from the icon bits of its type.
enum class MessageIcon { None, Error, Warning, Question, Information };
MessageIcon MessageIconOf(UINT messageBoxType);

struct ToolbarButtonView {
    int id = 0;  // 0: a separator
    int image = -1;
    RECT rect{};
};

struct MenuBarView {
    HWND hwnd = nullptr;
    std::vector<ToolbarButtonView> buttons;
    SIZE buttonSize{};
    SIZE imageSize{};
    int bitmapId = 0;
};

struct WindowView {
    HWND hwnd = nullptr;
    std::optional<int> templateId;  // none for a message box
    bool messageBox = false;
    UINT messageBoxType = 0;  // as passed to MessageBoxW
    MessageIcon icon = MessageIcon::None;
    RECT iconRect{};  // screen pixels, left of the text; empty without an icon
    std::u16string caption;
    bool fullScreen = false;
    bool doneButton = false;
    bool closeBox = false;
    bool enabled = false;
    bool active = false;  // the active window, the one the keyboard goes to
    RECT rect{};          // screen pixels
    // The client area in screen pixels, as the window system has it; empty
    // in a view made by hand, where ClientRectOf works it out.
    RECT client{};
    std::optional<int> focusId;
    HWND focus = nullptr;
    std::vector<ControlView> controls;
    std::optional<MenuBarView> menuBar;  // on the frontmost full-screen window only
};

struct ScreenView {
    std::vector<WindowView> windows;  // front first
    bool sipUp = false;
    RECT sipRect{};
    // The input-panel button on the menu bar; none while no bar shows.
    std::optional<RECT> sipButton;
    // The shell's notice over everything, while it shows one.
    std::optional<std::u16string> notice;
};

ScreenView Capture();

// The screen of the device and the shell's bars, in screen pixels.
struct ScreenGeometry {
    RECT screen;
    RECT navigationBar;
    RECT workArea;  // between the bars, where full-screen dialogs lie
    RECT menuBar;
    int captionHeight;    // of a dialog that does not fill the screen
    RECT navigationDone;  // the Done button at the right end of the navigation bar
};
const ScreenGeometry& Geometry();

// A window's caption bar (empty for a full-screen one), its client area, its
// Done button (on the navigation bar for a full-screen window, else on its
// caption, left of the close box) and its close box.
RECT CaptionRectOf(const WindowView& window);
RECT ClientRectOf(const WindowView& window);
RECT DoneRectOf(const WindowView& window);
RECT CloseRectOf(const WindowView& window);

// What the navigation bar shows: the title of the frontmost full-screen
// window (of the front window when none fills the screen), and its Done
// button, which works only while no dialog lies over that window.
struct NavigationBarView {
    std::u16string title;
    bool done = false;
    bool doneWorks = false;
};
NavigationBarView NavigationBarOf(const ScreenView& view);

}  // namespace vnr::screen
