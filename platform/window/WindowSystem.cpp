/*
 * Keeps the table of live windows and carries out creation, destruction, showing, moving, focus,
 * activation and repaint tracking on it. One shared State owns the windows, and the rest refers to
 * them by handle through Find. Changes mark rectangles as invalid, and NextWindowToPaint later
 * picks a window that needs painting. Many operations send messages whose handlers can create or
 * destroy windows, so pointers are looked up again after a send and lists are copied before such
 * loops. Hooks tell the platform side about changes to top-level windows.
 */
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "platform/window/WindowHooks.h"

namespace vnr::win {
namespace {

struct State {
    // Sole owner of the Window objects. Erasing an entry ends the window's life, after which Find
    // gives null for its handle.
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> zorder;    // top-level windows but menu bars, front first
    std::vector<HWND> topLevel;  // every top-level window, creation order
    // Grows by 4 for each window (0x10010, 0x10014, ...) and is not wound back, so a stale handle
    // does not come to name a newer window.
    std::uintptr_t nextHandle = 0x10010;
    HWND focus = nullptr;
    HWND active = nullptr;
    DestroyObserver destroyObserver;
    platform::TopLevelHook topLevelHook;
    platform::BroughtToFrontHook broughtToFrontHook;
};

State& S() {
    static State state;
    return state;
}

std::uintptr_t Key(HWND h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect. (0, 0,
// 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10). On false, out is left untouched.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        return false;
    }
    *out = r;
    return true;
}

RECT Offset(const RECT& r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void NotifyTopLevel(platform::TopLevelEvent event, const Window& w) {
    if (w.IsTopLevel() && w.kind != WindowKind::MenuBar && S().topLevelHook) {
        S().topLevelHook(event, w.handle);
    }
}

int CaptionHeight(const Window& w) {
    if (!w.IsTopLevel() || (w.kind != WindowKind::Dialog && w.kind != WindowKind::MessageBox)) {
        return 0;
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER. Testing for the full mask keeps a
    // window with only a border from counting as captioned.
    if ((w.style & WS_CAPTION) != WS_CAPTION || w.dialog.fullScreen) {
        return 0;
    }
    return kCaptionHeight;
}

RECT ClientRectOf(const Window& w) {
    return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top - CaptionHeight(w)};
}

// Goes depth first with a parent before its children, so a child paints over its parent's
// background. A hidden window cuts off its whole subtree.
HWND FindPaint(HWND h) {
    Window* w = Find(h);
    if (w == nullptr || !w->Visible()) {
        return nullptr;
    }
    if (w->invalid) {
        return h;
    }
    for (HWND child : w->children) {
        if (HWND found = FindPaint(child)) {
            return found;
        }
    }
    return nullptr;
}

// Follows the owner chain upwards, so indirect ownership counts too. A window does not own itself.
bool OwnedBy(HWND candidate, HWND owner) {
    for (Window* w = Find(candidate); w != nullptr && w->owner != nullptr; w = Find(w->owner)) {
        if (w->owner == owner) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The pointer is good only until the window is released. Call this again after sending a message,
// since a handler may have destroyed the window.
Window* Find(HWND hwnd) {
    if (hwnd == nullptr) {
        return nullptr;
    }
    auto it = S().windows.find(Key(hwnd));
    return it == S().windows.end() ? nullptr : it->second.get();
}

const std::vector<HWND>& ZOrder() {
    return S().zorder;
}
std::vector<HWND> AllTopLevel() {
    return S().topLevel;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    long long product = static_cast<long long>(a) * b;
    // Adding half the divisor, with the sign of the result, rounds halves away from zero: 5 * 1 /
    // 2 becomes (5 + 1) / 2 = 3, and -5 * 1 / 2 becomes (-5 - 1) / 2 = -3.
    long long half = std::llabs(c) / 2;
    long long q = ((product < 0) != (c < 0)) ? (product - half) / c : (product + half) / c;
    return static_cast<int>(q);
}

// Each level adds its own position and caption height, ending at the top-level window, whose
// rectangle is already in screen coordinates.
POINT ClientOrigin(const Window& w) {
    POINT p{w.rect.left, w.rect.top + CaptionHeight(w)};
    if (Window* parent = Find(w.parent)) {
        POINT o = ClientOrigin(*parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

RECT ScreenRect(const Window& w) {
    RECT r = w.rect;
    if (Window* parent = Find(w.parent)) {
        POINT o = ClientOrigin(*parent);
        r = Offset(r, o.x, o.y);
    }
    return r;
}

bool ReallyVisible(const Window& w) {
    for (const Window* p = &w; p != nullptr; p = Find(p->parent)) {
        if (!p->Visible()) {
            return false;
        }
    }
    return true;
}

HWND RootOf(HWND hwnd) {
    Window* w = Find(hwnd);
    while (w != nullptr && w->parent != nullptr) {
        w = Find(w->parent);
    }
    return w == nullptr ? nullptr : w->handle;
}

void Invalidate(HWND hwnd, const RECT* part) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->destroying) {
        return;
    }
    RECT client = ClientRectOf(*w);
    RECT area{};
    // Clipping to the client area means a part wholly outside it, or a window of no size, leaves
    // nothing pending.
    if (!Intersect(part != nullptr ? *part : client, client, &area)) {
        return;
    }
    if (w->invalid) {
        // Grows to the smallest rectangle around both: (0, 0, 10, 10) with (20, 20, 30, 30)
        // becomes (0, 0, 30, 30), including the corners between them.
        RECT& r = *w->invalid;
        r = RECT{std::min(r.left, area.left), std::min(r.top, area.top), std::max(r.right, area.right),
                 std::max(r.bottom, area.bottom)};
    } else {
        w->invalid = area;
    }
    if ((w->style & WS_CLIPCHILDREN) != 0) {
        return;
    }
    for (HWND child : std::vector<HWND>(w->children)) {
        Window* c = Find(child);
        RECT childPart{};
        if (c != nullptr && c->Visible() && Intersect(area, c->rect, &childPart)) {
            // The child's rectangle and the area share the parent's client coordinates; the part
            // is shifted into the child's own. For a child at (20, 30), the part (25, 35, 40, 50)
            // becomes (5, 5, 20, 20).
            RECT local = Offset(childPart, -c->rect.left, -c->rect.top);
            Invalidate(child, &local);
        }
    }
}

void InvalidateUncovered(HWND hwnd, const RECT& screenRect) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    // For a child, the parent's client area is repainted, and Invalidate spreads that to the
    // siblings underneath.
    if (!w->IsTopLevel()) {
        Window* parent = Find(w->parent);
        if (parent != nullptr) {
            POINT o = ClientOrigin(*parent);
            RECT local = Offset(screenRect, -o.x, -o.y);
            Invalidate(parent->handle, &local);
        }
        return;
    }
    const auto& z = S().zorder;
    auto it = std::find(z.begin(), z.end(), hwnd);
    if (it == z.end()) {
        return;
    }
    // Only windows behind this one can have been covered by it, so the walk starts just after it
    // in the front-first order.
    for (auto below = std::next(it); below != z.end(); ++below) {
        Window* b = Find(*below);
        RECT part{};
        if (b != nullptr && b->Visible() && Intersect(screenRect, ScreenRect(*b), &part)) {
            POINT o = ClientOrigin(*b);
            RECT local = Offset(part, -o.x, -o.y);
            Invalidate(b->handle, &local);
        }
    }
}

HWND NextWindowToPaint() {
    for (HWND top : S().zorder) {
        if (HWND found = FindPaint(top)) {
            return found;
        }
    }
    return nullptr;
}

void RaiseWithOwned(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->IsTopLevel() || w->kind == WindowKind::MenuBar) {
        return;
    }
    auto& z = S().zorder;
    std::vector<HWND> group;
    std::vector<HWND> rest;
    for (HWND h : z) {
        (h == hwnd || OwnedBy(h, hwnd) ? group : rest).push_back(h);
    }
    std::vector<HWND> reordered = group;
    reordered.insert(reordered.end(), rest.begin(), rest.end());
    // An unchanged order returns early, so raising a window that is already in front causes no
    // repaint.
    if (reordered == z) {
        return;
    }
    z = reordered;
    for (HWND h : group) {
        Invalidate(h, nullptr);
    }
}

void Activate(HWND hwnd) {
    State& s = S();
    if (hwnd == s.active) {
        return;
    }
    HWND old = s.active;
    // Set before either message goes out, so a handler that asks for the active window sees the
    // new one.
    s.active = hwnd;
    if (Find(old) != nullptr) {
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    // Looked up only now because the deactivation handler may have destroyed the window.
    if (Find(hwnd) != nullptr) {
        SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    }
}

// Passes activation on when the active window hides. Its owner comes first, so closing a dialog
// returns to the window behind it; otherwise the frontmost visible, enabled window not being
// destroyed is taken.
void ActivateNextAfter(HWND gone) {
    if (S().active != gone) {
        return;
    }
    Window* w = Find(gone);
    HWND next = nullptr;
    if (w != nullptr) {
        Window* owner = Find(w->owner);
        if (owner != nullptr && owner->Visible() && owner->Enabled() && !owner->destroying) {
            next = owner->handle;
        }
    }
    if (next == nullptr) {
        for (HWND h : S().zorder) {
            Window* c = Find(h);
            if (h != gone && c != nullptr && c->Visible() && c->Enabled() && !c->destroying) {
                next = h;
                break;
            }
        }
    }
    if (next == nullptr) {
        HWND old = S().active;
        S().active = nullptr;
        if (Find(old) != nullptr) {
            SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, 0);
        }
        return;
    }
    Activate(next);
}

void SetDestroyObserver(DestroyObserver observer) {
    S().destroyObserver = std::move(observer);
}

// The tree operations used by the Win32 calls.

HWND CreateWindowObject(const CreateParams& p) {
    State& s = S();
    auto window = std::make_unique<Window>();
    Window* w = window.get();
    w->handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    w->kind = p.kind;
    w->proc = p.proc;
    w->classProc = p.proc;
    w->style = p.style;
    w->exStyle = p.exStyle;
    w->rect = p.rect;
    w->id = p.id;
    w->text = p.text;
    Window* parent = Find(p.parent);
    if (parent != nullptr && (p.style & WS_CHILD) != 0) {
        w->parent = parent->handle;
    } else if (parent != nullptr) {
        // An owner is stored as a top-level window: passing a button as the parent makes its
        // dialog the owner.
        w->owner = RootOf(parent->handle);
    }
    HWND h = w->handle;
    // The window must be in the table and the lists before WM_CREATE is sent, or its handler could
    // not find it or add children to it.
    s.windows.emplace(Key(h), std::move(window));
    if (w->parent != nullptr) {
        parent->children.push_back(h);
    } else {
        s.topLevel.push_back(h);
        if (w->kind != WindowKind::MenuBar) {
            s.zorder.insert(s.zorder.begin(), h);
        }
    }
    if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(p.param)) == -1) {
        DestroyWindowTree(h);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window, which leaves the earlier pointer
    // dangling.
    w = Find(h);
    if (w == nullptr) {
        return nullptr;
    }
    NotifyTopLevel(platform::TopLevelEvent::Created, *w);
    if (w->Visible()) {
        Invalidate(h, nullptr);
        NotifyTopLevel(platform::TopLevelEvent::Shown, *w);
    }
    return h;
}

namespace {

// Tells the parent before its children, while the whole tree can still be looked up. Release then
// runs in the opposite order.
void SendDestroy(HWND h) {
    if (Find(h) == nullptr) {
        return;
    }
    SendMessageW(h, WM_DESTROY, 0, 0);
    Window* w = Find(h);
    if (w == nullptr) {
        return;
    }
    for (HWND child : std::vector<HWND>(w->children)) {
        SendDestroy(child);
    }
}

void Release(HWND h) {
    State& s = S();
    Window* w = Find(h);
    if (w == nullptr) {
        return;
    }
    // Walks a copy, because each child's release erases it from this list.
    for (HWND child : std::vector<HWND>(w->children)) {
        Release(child);
    }
    SendMessageW(h, WM_NCDESTROY, 0, 0);
    w = Find(h);
    if (w == nullptr) {
        return;
    }
    if (Window* parent = Find(w->parent)) {
        std::erase(parent->children, h);
    }
    std::erase(s.zorder, h);
    std::erase(s.topLevel, h);
    if (s.focus == h) {
        s.focus = nullptr;
    }
    if (s.active == h) {
        s.active = nullptr;
    }
    // Runs while the window is still in the table, so the observer can look it up one last time.
    if (s.destroyObserver) {
        s.destroyObserver(h);
    }
    s.windows.erase(Key(h));
}

}  // namespace

bool DestroyWindowTree(HWND hwnd) {
    State& s = S();
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    // Stops re-entry: a WM_DESTROY handler that destroys the same window again gets true and
    // starts no second teardown.
    if (w->destroying) {
        return true;
    }
    // Set before hiding, so that Invalidate and ActivateNextAfter already pass over this window.
    w->destroying = true;
    if (w->Visible()) {
        ShowWindowObject(hwnd, false);
    }
    // Windows owned by this one go first. The list is copied because each destruction shortens it.
    for (HWND top : std::vector<HWND>(s.topLevel)) {
        Window* t = Find(top);
        if (t != nullptr && t->owner == hwnd) {
            DestroyWindowTree(top);
        }
    }
    w = Find(hwnd);
    if (w == nullptr) {
        return true;
    }
    // Cleared without WM_KILLFOCUS; the windows concerned are about to get WM_DESTROY.
    if (s.focus != nullptr && (s.focus == hwnd || IsDescendant(hwnd, s.focus))) {
        s.focus = nullptr;
    }
    NotifyTopLevel(platform::TopLevelEvent::Destroyed, *w);
    SendDestroy(hwnd);
    Release(hwnd);
    return true;
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
    for (Window* w = Find(hwnd); w != nullptr && w->parent != nullptr; w = Find(w->parent)) {
        if (w->parent == ancestor) {
            return true;
        }
    }
    return false;
}

bool ShowWindowObject(HWND hwnd, bool show) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    bool was = w->Visible();
    if (was == show) {
        return was;
    }
    if (show) {
        w->style |= WS_VISIBLE;
        Invalidate(hwnd, nullptr);
        NotifyTopLevel(platform::TopLevelEvent::Shown, *w);
        if (w->IsTopLevel() && w->kind != WindowKind::MenuBar && w->Enabled()) {
            Activate(hwnd);
        }
        return was;
    }
    // Visibility and position must be taken before the style bit is cleared; afterwards the window
    // would count as off screen and nothing under it would be repainted.
    bool wasOnScreen = ReallyVisible(*w);
    RECT screen = ScreenRect(*w);
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    w->invalid.reset();
    if (wasOnScreen) {
        InvalidateUncovered(hwnd, screen);
    }
    NotifyTopLevel(platform::TopLevelEvent::Hidden, *w);
    // A hidden window keeps no focus; the window activated next restores its own.
    if (S().focus == hwnd || IsDescendant(hwnd, S().focus)) {
        SetFocusObject(nullptr);
    }
    // Focus handlers run just above may have destroyed the window, hence the new lookup.
    if (Find(hwnd) != nullptr && Find(hwnd)->IsTopLevel()) {
        ActivateNextAfter(hwnd);
    }
    return was;
}

void MoveWindowObject(HWND hwnd, const RECT& rect) {
    Window* w = Find(hwnd);
    if (w == nullptr) {
        return;
    }
    bool onScreen = ReallyVisible(*w);
    // Taken before the rectangle changes, since the old place is what has to be repainted
    // underneath.
    RECT oldScreen = ScreenRect(*w);
    w->rect = rect;
    if (onScreen) {
        InvalidateUncovered(hwnd, oldScreen);
        Invalidate(hwnd, nullptr);
    }
}

HWND SetFocusObject(HWND hwnd) {
    State& s = S();
    if (hwnd != nullptr && Find(hwnd) == nullptr) {
        return nullptr;
    }
    HWND old = s.focus;
    if (old == hwnd) {
        return old;
    }
    s.focus = hwnd;
    // The top-level window remembers which descendant had focus. Clearing the focus finds no root
    // here, so the remembered one survives.
    if (Window* root = Find(RootOf(hwnd)); root != nullptr && root->handle != hwnd) {
        root->dialog.savedFocus = hwnd;
    }
    if (Find(old) != nullptr) {
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // A WM_KILLFOCUS handler may move the focus elsewhere or destroy the new window; WM_SETFOCUS
    // is then left out.
    if (Find(hwnd) != nullptr && s.focus == hwnd) {
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return Find(old) != nullptr ? old : nullptr;
}

HWND FocusObject() {
    return S().focus;
}
HWND ActiveObject() {
    return S().active;
}

RECT ClientRect(const Window& w) {
    return ClientRectOf(w);
}

}  // namespace vnr::win

namespace vnr::platform {

void SetTopLevelHook(TopLevelHook hook) {
    vnr::win::S().topLevelHook = std::move(hook);
}

std::vector<TopLevelInfo> TopLevelWindows() {
    std::vector<TopLevelInfo> list;
    for (HWND h : vnr::win::ZOrder()) {
        if (const vnr::win::Window* w = vnr::win::Find(h)) {
            list.push_back(TopLevelInfo{h, w->owner, w->Visible(), w->text});
        }
    }
    return list;
}

bool BringToFront(HWND hwnd) {
    vnr::win::Window* w = vnr::win::Find(hwnd);
    if (w == nullptr || !w->IsTopLevel() || w->kind == vnr::win::WindowKind::MenuBar) {
        return false;
    }
    vnr::win::RaiseWithOwned(hwnd);
    for (HWND h : vnr::win::ZOrder()) {
        vnr::win::Window* c = vnr::win::Find(h);
        // Picks the frontmost usable window of the raised group, so a dialog over its disabled
        // owner becomes active instead of the owner.
        if (c != nullptr && (h == hwnd || vnr::win::OwnedBy(h, hwnd)) && c->Visible() && c->Enabled()) {
            vnr::win::Activate(h);
            break;
        }
    }
    // Called even when no window in the group could be activated.
    if (vnr::win::S().broughtToFrontHook) {
        vnr::win::S().broughtToFrontHook(hwnd);
    }
    return true;
}

void SetBroughtToFrontHook(BroughtToFrontHook hook) {
    vnr::win::S().broughtToFrontHook = std::move(hook);
}

}  // namespace vnr::platform
