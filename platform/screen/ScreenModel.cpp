/*
 * Copies the live window tree and the shell's state into a ScreenView, then answers questions
 * about such a copy. Capture walks the z-order and, for each visible dialog or message box,
 * gathers the focus, the controls and perhaps the menu bar through the helpers above it. The
 * rectangle functions and NavigationBarOf need no live window, so they also work on a view built
 * by hand. A view does not follow later changes on the screen; Capture has to run again.
 */
#include "platform/screen/ScreenModel.h"

#include "platform/shell/ShellNotice.h"
#include "platform/shell/ShellState.h"
#include "platform/window/Controls.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen {
namespace {

using vnr::win::Find;
using vnr::win::Window;
using vnr::win::WindowKind;

ControlView ViewOf(const Window& c) {
    ControlView v;
    v.hwnd = c.handle;
    v.id = c.id;
    v.className = vnr::win::ClassName(c.kind);
    v.text = c.text;
    v.visible = c.Visible();
    v.enabled = c.Enabled();
    v.rect = vnr::win::ScreenRect(c);
    v.style = c.style;
    v.icon = c.icon;
    if (c.kind == WindowKind::ComboBox) {
        v.items = c.combo.items.Texts();
        v.selected = c.combo.curSel;
        v.dropped = c.combo.dropped;
        // While the list is closed these fields keep their defaults: an empty rectangle, no rows
        // and a hot item of -1.
        if (v.dropped) {
            vnr::win::ComboList list = vnr::win::ComboListOf(c);
            v.listRect = list.rect;
            v.listFirst = c.combo.topIndex;
            v.listRows = list.rows;
            v.listScrolls = list.scrolls;
            v.listHot = c.combo.hot;
        }
    }
    if (c.kind == WindowKind::Edit) {
        v.selStart = c.edit.selStart;
        v.selEnd = c.edit.selEnd;
    }
    return v;
}

// The live focus counts when it lies in `w`. Otherwise an inactive window reports its saved focus,
// while the active one reports none. A saved handle that names no window, or one outside `w`, also
// gives none. `focusOut` is written only when an id is returned, so the caller's null stands
// otherwise.
std::optional<int> FocusIn(const Window& w, HWND* focusOut) {
    HWND focus = vnr::win::FocusObject();
    if (!vnr::win::IsDescendant(w.handle, focus)) {
        focus = vnr::win::ActiveObject() == w.handle ? nullptr : w.dialog.savedFocus;
    }
    const Window* f = Find(focus);
    if (f == nullptr || !vnr::win::IsDescendant(w.handle, focus)) {
        return std::nullopt;
    }
    *focusOut = focus;
    return f->id;
}

MenuBarView MenuBarOf(const Window& bar) {
    MenuBarView v;
    v.hwnd = bar.handle;
    v.buttonSize = bar.menuBar.buttonSize;
    v.imageSize = bar.menuBar.imageSize;
    v.bitmapId = bar.menuBar.bitmapId;
    std::vector<RECT> rects = vnr::win::MenuBarButtonRects(bar);
    // Rectangles and buttons are paired by index, so there must not be more rectangles than
    // buttons.
    for (size_t i = 0; i < rects.size(); ++i) {
        v.buttons.push_back(
            ToolbarButtonView{bar.menuBar.buttons[i].id, bar.menuBar.buttons[i].image, rects[i]});
    }
    return v;
}

RECT ToScreen(const Window& w, const RECT& client) {
    POINT origin = vnr::win::ClientOrigin(w);
    return RECT{client.left + origin.x, client.top + origin.y, client.right + origin.x,
                client.bottom + origin.y};
}

}  // namespace

MessageIcon MessageIconOf(UINT messageBoxType) {
    // The icon bits form one number, not separate flags: MB_ICONEXCLAMATION (0x30) contains the
    // bits of MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20). The masked value is therefore
    // compared whole.
    switch (messageBoxType & MB_ICONMASK) {
        case MB_ICONHAND:
            return MessageIcon::Error;
        case MB_ICONEXCLAMATION:
            return MessageIcon::Warning;
        case MB_ICONQUESTION:
            return MessageIcon::Question;
        case MB_ICONASTERISK:
            return MessageIcon::Information;
        default:
            return MessageIcon::None;
    }
}

ScreenView Capture() {
    ScreenView screen;
    screen.sipUp = vnr::shell::IsSipUp();
    screen.sipRect = vnr::shell::SipRect();
    screen.sipButton = vnr::shell::SipButton();
    screen.notice = vnr::shell::Notice();
    bool menuBarGiven = false;
    for (HWND h : vnr::win::ZOrder()) {
        const Window* w = Find(h);
        if (w == nullptr || !w->Visible() ||
            (w->kind != WindowKind::Dialog && w->kind != WindowKind::MessageBox)) {
            continue;
        }
        WindowView v;
        v.hwnd = h;
        v.messageBox = w->kind == WindowKind::MessageBox;
        if (!v.messageBox && w->dialog.templateId >= 0) {
            v.templateId = w->dialog.templateId;
        }
        v.messageBoxType = w->dialog.messageBoxType;
        if (v.messageBox) {
            v.icon = MessageIconOf(v.messageBoxType);
            if (v.icon != MessageIcon::None) {
                v.iconRect = ToScreen(*w, w->dialog.messageBoxIcon);
            }
        }
        v.caption = w->text;
        v.fullScreen = w->dialog.fullScreen;
        v.doneButton = w->dialog.doneButton || (w->exStyle & WS_EX_CAPTIONOKBTN) != 0;
        v.closeBox = (w->style & WS_SYSMENU) != 0;
        v.enabled = w->Enabled();
        v.active = vnr::win::ActiveObject() == h;
        v.rect = vnr::win::ScreenRect(*w);
        const RECT client = vnr::win::ClientRect(*w);
        v.client = ToScreen(*w, client);
        v.focusId = FocusIn(*w, &v.focus);
        for (HWND child : w->children) {
            // Hidden and disabled children are kept too, so users of the view must test `visible`
            // and `enabled`.
            if (const Window* c = Find(child)) {
                v.controls.push_back(ViewOf(*c));
            }
        }
        if (v.fullScreen && !menuBarGiven) {
            // Set before the lookup, so when the frontmost full-screen window has no bar, one
            // further back gets none either.
            menuBarGiven = true;
            if (const Window* bar = Find(vnr::shell::MenuBarOf(h))) {
                v.menuBar = MenuBarOf(*bar);
            }
        }
        screen.windows.push_back(std::move(v));
    }
    return screen;
}

const ScreenGeometry& Geometry() {
    using namespace vnr::win;
    static const ScreenGeometry geometry{
        RECT{0, 0, kScreenWidth, kScreenHeight},
        RECT{0, 0, kScreenWidth, kNavBarHeight},
        kWorkArea,
        RECT{0, kScreenHeight - kMenuBarHeight, kScreenWidth, kScreenHeight},
        kCaptionHeight,
        RECT{kScreenWidth - 30, 5, kScreenWidth - 6, 21},
    };
    return geometry;
}

RECT CaptionRectOf(const WindowView& window) {
    if (window.fullScreen) return RECT{};
    return RECT{window.rect.left, window.rect.top, window.rect.right,
                window.rect.top + Geometry().captionHeight};
}

RECT ClientRectOf(const WindowView& window) {
    if (window.client.right > window.client.left && window.client.bottom > window.client.top)
        return window.client;
    if (window.fullScreen) return window.rect;
    return RECT{window.rect.left, window.rect.top + Geometry().captionHeight, window.rect.right,
                window.rect.bottom};
}

RECT DoneRectOf(const WindowView& window) {
    if (window.fullScreen) return Geometry().navigationDone;
    // With a right edge of 200 and a close box, `right` is 183 and the button spans 163 to 181,
    // clear of the close box at 185 to 197. Without one it spans 177 to 195.
    const int right = window.rect.right - (window.closeBox ? 17 : 3);
    return RECT{right - 20, window.rect.top + 2, right - 2, window.rect.top + 14};
}

// Gives a rectangle whether or not the window has a close box; the caller checks `closeBox` first.
RECT CloseRectOf(const WindowView& window) {
    return RECT{window.rect.right - 15, window.rect.top + 2, window.rect.right - 3, window.rect.top + 14};
}

NavigationBarView NavigationBarOf(const ScreenView& view) {
    NavigationBarView bar;
    const WindowView* named = nullptr;
    for (const WindowView& w : view.windows) {
        if (w.fullScreen) {
            named = &w;
            break;
        }
    }
    if (named == nullptr && !view.windows.empty()) named = &view.windows.front();
    if (named == nullptr) return bar;
    bar.title = named->caption;
    bar.done = named->fullScreen && named->doneButton;
    // `named` points into `view.windows`, so comparing addresses tells whether it is the front
    // window. With a message box over a full-screen dialog, the dialog still gives the title and
    // `done`, but `doneWorks` is false.
    bar.doneWorks = bar.done && named == &view.windows.front();
    return bar;
}

}  // namespace vnr::screen
