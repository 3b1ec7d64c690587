// The window system's model, for the dialog manager, the controls, the shell
// and the front ends.
//
//   Window        one window: tree links, rectangle, style, text, class data
//   WindowSystem  every window, the z-order of top-level windows, focus,
//                 activation, invalid regions
//
// Rectangles of child windows are in their parent's client coordinates; those
// of top-level windows in screen coordinates. A top-level window's client area
// starts below its caption bar unless the shell shows its caption in the
// navigation bar (full-screen dialogs).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace vnr::win {

// The screen of the device and the shell's bars.
inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;
inline constexpr int kNavBarHeight = 26;
inline constexpr int kMenuBarHeight = 26;
inline constexpr int kSipHeight = 80;
inline constexpr int kCaptionHeight = 16;
// Base units of the templates' font ("System", 8 points).
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

inline constexpr RECT kWorkArea{0, kNavBarHeight, kScreenWidth, kScreenHeight - kMenuBarHeight};

enum class WindowKind { Dialog, MessageBox, Static, Edit, Button, ComboBox, MenuBar };

struct EditData {
    int selStart = 0;
    int selEnd = 0;  // the caret
    int limit = 0;   // 0: no limit
};

struct ComboData {
    std::vector<std::u16string> items;
    int curSel = -1;
    int droppedHeight = 0;  // the box with its open list, as the template gives it
    // The drop-down list: open or not, the first item it shows, the item it
    // is on, and the selection it had when it opened (Escape goes back to it).
    bool dropped = false;
    int topIndex = 0;
    int hot = -1;
    int selWhenOpened = -1;
};

struct DialogData {
    int templateId = -1;  // -1: not from a template (a message box)
    bool ended = false;
    INT_PTR result = 0;
    HWND savedFocus = nullptr;
    int defId = IDOK;
    UINT messageBoxType = 0;
    RECT messageBoxIcon{};  // client coordinates; empty without an icon
    // Set by the shell.
    bool fullScreen = false;
    bool doneButton = false;
};

struct ToolbarButton {
    int id = 0;  // 0: a separator
    int image = -1;
};

struct MenuBarData {
    std::vector<ToolbarButton> buttons;
    SIZE buttonSize{23, 22};
    SIZE imageSize{16, 15};
    int bitmapId = 0;
};

struct Window {
    HWND handle = nullptr;
    WindowKind kind = WindowKind::Static;
    HWND parent = nullptr;       // null for a top-level window
    HWND owner = nullptr;        // top-level windows only
    std::vector<HWND> children;  // creation order: the template's, and the tab order
    RECT rect{};
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::u16string text;
    WNDPROC proc = nullptr;       // may be replaced (subclassed)
    WNDPROC classProc = nullptr;  // the class's own procedure
    std::optional<RECT> invalid;  // client coordinates
    bool destroying = false;
    LONG userData = 0;
    HICON icon = nullptr;  // SS_ICON statics, WM_SETICON (big) of dialogs
    HICON smallIcon = nullptr;

    EditData edit;
    ComboData combo;
    DialogData dialog;
    MenuBarData menuBar;

    bool IsTopLevel() const { return parent == nullptr; }
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
};

// Lookup; null for a handle that names no window (or one being freed).
Window* Find(HWND hwnd);

// Top-level windows, front first (menu bars are not among them: the shell
// draws them in its own bar).
const std::vector<HWND>& ZOrder();
// Every top-level window, menu bars included, in creation order.
std::vector<HWND> AllTopLevel();

// Origin of the client area in screen coordinates.
POINT ClientOrigin(const Window& w);
// The window's rectangle in screen coordinates.
RECT ScreenRect(const Window& w);
// True when the window and all its ancestors are visible.
bool ReallyVisible(const Window& w);
// The top-level window a window belongs to.
HWND RootOf(HWND hwnd);

// Marks part of a window (client coordinates; null: all of it) for painting,
// and its children below that part unless it clips them.
void Invalidate(HWND hwnd, const RECT* part);
// Marks what a window no longer covers (its old screen rectangle) in the
// windows below it.
void InvalidateUncovered(HWND hwnd, const RECT& screenRect);
// The next window that needs painting: top-level windows front first, each
// before its children. Null when nothing needs painting.
HWND NextWindowToPaint();

// Moves a top-level window, with the windows it owns, to the front.
void RaiseWithOwned(HWND hwnd);
// Makes a top-level window the active one (WM_ACTIVATE to the old and the new).
void Activate(HWND hwnd);
// After a window was hidden or destroyed: the next window to activate.
void ActivateNextAfter(HWND gone);

// The tree operations behind the Win32 calls.
struct CreateParams {
    WindowKind kind = WindowKind::Static;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;  // the parent of a WS_CHILD window, else the owner
    int id = 0;
    std::u16string text;
    LPVOID param = nullptr;
};
HWND CreateWindowObject(const CreateParams& params);
bool DestroyWindowTree(HWND hwnd);
// True when hwnd is a child, grandchild, ... of ancestor.
bool IsDescendant(HWND ancestor, HWND hwnd);
// Returns whether the window was visible before.
bool ShowWindowObject(HWND hwnd, bool show);
void MoveWindowObject(HWND hwnd, const RECT& rect);
HWND SetFocusObject(HWND hwnd);
HWND FocusObject();
HWND ActiveObject();
RECT ClientRect(const Window& w);

// Called just before a destroyed window's memory is released (after
// WM_NCDESTROY); the framework lets go of its wrapper there.
using DestroyObserver = std::function<void(HWND)>;
void SetDestroyObserver(DestroyObserver observer);

// Integer rounding of a * b / c, as the dialog manager scales.
int MulDiv(int a, int b, int c);

}  // namespace vnr::win
