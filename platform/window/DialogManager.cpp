/*
 * Builds dialogs from templates and gives them their keyboard handling and modal life.
 * CreateDialogFromTemplate makes the window hidden, fills it with controls, sends WM_INITDIALOG
 * and then focuses and shows it. RunModalLoop takes messages and offers them to IsDialogMessageW,
 * which uses Tab, arrows, Return and Escape for the dialog unless the focused control claims them.
 * EndDialog sets a flag and a result in the window's dialog state, which the loop reads before it
 * takes another message. Handlers may destroy the dialog while they run, so the creation code and
 * the loop look it up again by its handle.
 */
#include "platform/window/DialogManager.h"

#include "platform/window/Controls.h"
#include "platform/window/Window.h"

namespace vnr::win {
namespace {

constexpr int kComboFieldHeight = 14;  // dialog units: the closed box, as high as an edit box

// A handle that Find does not know counts as not navigable, so a saved handle whose window is gone
// can be passed.
bool Navigable(HWND h) {
    Window* w = Find(h);
    return w != nullptr && w->Visible() && w->Enabled();
}

std::u16string ClassOfItem(const res::DialogItem& item) {
    if (!item.windowClass.IsOrdinal()) {
        return item.windowClass.text;
    }
    switch (item.windowClass.ordinal) {
        case 0x80:
            return u"Button";
        case 0x81:
            return u"Edit";
        case 0x82:
            return u"Static";
        case 0x85:
            return u"ComboBox";
        default:
            return u"";
    }
}

// Both forms of "no id" become -1: 0xFFFFFFFF in either kind of template, 0xFFFF just in the older
// one, whose ids are 16 bits wide. In an extended template 0xFFFF stays 65535.
int ItemId(const res::DialogItem& item, bool extended) {
    if (item.id == 0xFFFFFFFFu || (!extended && item.id == 0xFFFFu)) {
        return -1;
    }
    return static_cast<int>(item.id);
}

bool CreateControls(HWND hDlg, const res::DialogTemplate& tmpl) {
    for (const res::DialogItem& item : tmpl.items) {
        std::u16string cls = ClassOfItem(item);
        RECT r = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
        int height = r.bottom - r.top;
        bool combo = FindWindowClass(cls) && FindWindowClass(cls)->kind == WindowKind::ComboBox;
        if (combo) {
            // A combo box's template height covers its dropped list too, so the closed box is
            // capped at the field height and the full height is kept below as droppedHeight.
            height = std::min(height, MulDiv(kComboFieldHeight, kBaseUnitY, 8));
        }
        bool icon = (item.style & SS_TYPEMASK) == SS_ICON && FindWindowClass(cls) &&
                    FindWindowClass(cls)->kind == WindowKind::Static;
        std::u16string text = item.title.IsOrdinal() || icon ? u"" : item.title.text;
        HWND h =
            CreateWindowExW(item.exStyle, cls.c_str(), text.c_str(), item.style | WS_CHILD, r.left, r.top,
                            r.right - r.left, height, hDlg, ItemId(item, tmpl.extended), nullptr, nullptr);
        if (h == nullptr) {
            return false;
        }
        Window* w = Find(h);
        if (combo) {
            w->combo.droppedHeight = r.bottom - r.top;
        }
        if (icon && item.title.IsOrdinal() && item.title.ordinal != 0) {
            w->icon = LoadIconW(nullptr, MAKEINTRESOURCEW(item.title.ordinal));
        }
        // The same low style bits mean other things in other classes, so the window's kind is
        // checked too. Of several default buttons the last in the template wins.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && w->kind == WindowKind::Button) {
            Find(hDlg)->dialog.defId = w->id;
        }
    }
    return true;
}

RECT PlaceDialog(const res::DialogTemplate& tmpl, HWND owner) {
    RECT client = DialogUnitsToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    int width = client.right - client.left;
    // WS_CAPTION is two style bits together, and one alone means just a border or frame, so the
    // whole mask is compared. The template gives the client area's size, hence the caption is
    // added.
    int height = client.bottom - client.top + ((tmpl.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
    int x = client.left;
    int y = client.top;
    // Centring overrides the template's position. Otherwise the position counts from the owner's
    // client origin, or from the screen's without an owner or with DS_ABSALIGN.
    if ((tmpl.style & DS_CENTER) != 0) {
        x = kWorkArea.left + (kWorkArea.right - kWorkArea.left - width) / 2;
        y = kWorkArea.top + (kWorkArea.bottom - kWorkArea.top - height) / 2;
    } else if (Window* o = Find(owner); o != nullptr && (tmpl.style & DS_ABSALIGN) == 0) {
        POINT origin = ClientOrigin(*o);
        x += origin.x;
        y += origin.y;
    }
    return RECT{x, y, x + width, y + height};
}

void FocusFirstTabStop(HWND hDlg) {
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    if (first == nullptr) {
        return;
    }
    // A control that answers DLGC_HASSETSEL gets its whole text selected (0 to -1), so that typing
    // replaces it.
    if ((SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(first, EM_SETSEL, 0, -1);
    }
    SetFocus(first);
}

void RestoreFocus(HWND hDlg) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr) {
        return;
    }
    // DefDlgProcW noted this control on deactivation; it may have been destroyed, hidden or
    // disabled since, so it is checked before use.
    HWND saved = dlg->dialog.savedFocus;
    if (saved != nullptr && IsDescendant(hDlg, saved) && Navigable(saved)) {
        SetFocus(saved);
        return;
    }
    FocusFirstTabStop(hDlg);
    // With nothing of its own to focus, the active dialog leaves no focus
    // behind in another window, whose controls would get its keys.
    HWND focus = GetFocus();
    if (focus != nullptr && focus != hDlg && !IsDescendant(hDlg, focus)) {
        SetFocus(nullptr);
    }
}

// The group of controls hCtl belongs to: from the last WS_GROUP control at or
// before it up to the next WS_GROUP control.
std::vector<HWND> GroupOf(const Window& dlg, HWND hCtl) {
    const auto& kids = dlg.children;
    auto at = std::find(kids.begin(), kids.end(), hCtl);
    if (at == kids.end()) {
        return {};
    }
    // With WS_GROUP on A and D among A B C D E, C yields A B C: the walk back stops on a control
    // with the style, the walk forward stops before one.
    auto start = at;
    while (start != kids.begin() && (Find(*start)->style & WS_GROUP) == 0) {
        --start;
    }
    auto end = std::next(at);
    while (end != kids.end() && (Find(*end)->style & WS_GROUP) == 0) {
        ++end;
    }
    return std::vector<HWND>(start, end);
}

// Tries the members in a circle from the neighbour of `from` and comes to `from` itself last, so a
// sole acceptable control is returned again.
HWND Cycle(const std::vector<HWND>& list, HWND from, bool previous, bool (*accept)(HWND)) {
    if (list.empty()) {
        return nullptr;
    }
    auto n = static_cast<std::ptrdiff_t>(list.size());
    auto at = std::find(list.begin(), list.end(), from);
    // A `from` outside the list starts just beside it: -1 makes the first forward step 0, and 0
    // makes the first backward step -1, which wraps to the last.
    std::ptrdiff_t index = at == list.end() ? (previous ? 0 : -1) : at - list.begin();
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        // In C++ the % operator keeps the sign, so n is added before the second one: with n = 3,
        // one step back from 0 gives -1, then 2.
        std::ptrdiff_t i = ((index + (previous ? -step : step)) % n + n) % n;
        if (accept(list[static_cast<size_t>(i)])) {
            return list[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

bool IsTabStop(HWND h) {
    return Navigable(h) && (Find(h)->style & WS_TABSTOP) != 0;
}

void MoveFocus(HWND to) {
    if (to == nullptr) {
        return;
    }
    if ((SendMessageW(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(to, EM_SETSEL, 0, -1);
    }
    SetFocus(to);
}

void PressButton(HWND hDlg, int id) {
    HWND button = GetDlgItem(hDlg, id);
    // A disabled button swallows the key, but a missing one does not: the command still goes out
    // with a null lParam, so Escape reaches a dialog without a Cancel button.
    if (button != nullptr && !IsWindowEnabled(button)) {
        return;
    }
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

}  // namespace

RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
    int left = MulDiv(x, kBaseUnitX, 4);
    int top = MulDiv(y, kBaseUnitY, 8);
    return RECT{left, top, left + MulDiv(cx, kBaseUnitX, 4), top + MulDiv(cy, kBaseUnitY, 8)};
}

HWND CreateDialogFromTemplate(const res::DialogTemplate& tmpl, int templateId, HWND owner, WNDPROC proc,
                              LPARAM initParam, const std::function<void(HWND)>& onCreated) {
    RECT r = PlaceDialog(tmpl, owner);
    // WS_VISIBLE is held back so that the dialog does not show half built; the template's flag is
    // looked at again after WM_INITDIALOG.
    DWORD style = (tmpl.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND hDlg = CreateWindowExW(tmpl.exStyle, u"#32770", tmpl.caption.c_str(), style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, owner, 0, nullptr, nullptr);
    if (hDlg == nullptr) {
        return nullptr;
    }
    Window* dlg = Find(hDlg);
    dlg->dialog.templateId = templateId;
    if (proc != nullptr) {
        // Set before the controls are created, so that proc gets the notifications they may send.
        dlg->proc = proc;
    }
    if (onCreated) {
        onCreated(hDlg);
    }
    if (!CreateControls(hDlg, tmpl)) {
        DestroyWindow(hDlg);
        return nullptr;
    }
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    LRESULT focusDefault = SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The dialog's procedure may have destroyed the window or called EndDialog meanwhile, so the
    // old pointer is not used again.
    dlg = Find(hDlg);
    if (dlg == nullptr) {
        return nullptr;
    }
    if (focusDefault != 0 && !dlg->dialog.ended) {
        FocusFirstTabStop(hDlg);
    }
    dlg = Find(hDlg);
    if (dlg != nullptr && !dlg->dialog.ended && (tmpl.style & WS_VISIBLE) != 0) {
        ShowWindow(hDlg, SW_SHOW);
    }
    return IsWindow(hDlg) ? hDlg : nullptr;
}

// Leaves destroying the dialog to the caller. One that ended during WM_INITDIALOG is not shown:
// the first pass finds the flag and returns the result without waiting for a message.
INT_PTR RunModalLoop(HWND hDlg) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr) {
        return -1;
    }
    if (!dlg->dialog.ended && !dlg->Visible()) {
        ShowWindow(hDlg, SW_SHOW);
    }
    for (;;) {
        dlg = Find(hDlg);
        if (dlg == nullptr) {
            return -1;
        }
        if (dlg->dialog.ended) {
            return dlg->dialog.result;
        }
        MSG msg{};
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return -1;
        }
        if (!IsDialogMessageW(hDlg, &msg)) {
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace vnr::win

using vnr::win::Find;
using vnr::win::Window;

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr) {
        return 0;
    }
    switch (Msg) {
        case WM_CLOSE:
            // Closing becomes a press of Cancel, for the dialog's procedure to decide on; being
            // posted, it comes after the current message is done.
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (vnr::win::IsDescendant(hDlg, focus)) {
                    dlg->dialog.savedFocus = focus;
                }
            } else {
                vnr::win::RestoreFocus(hDlg);
            }
            return 0;
        case DM_GETDEFID:
            return MAKELPARAM(static_cast<WORD>(dlg->dialog.defId), DC_HASDEFID);
        case DM_SETDEFID:
            dlg->dialog.defId = static_cast<int>(wParam);
            return TRUE;
        case WM_INITDIALOG:
            return TRUE;
        default:
            return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr ||
        (dlg->kind != vnr::win::WindowKind::Dialog && dlg->kind != vnr::win::WindowKind::MessageBox)) {
        return FALSE;
    }
    // The window stays, so the calling handler can finish with it. A second call before the loop
    // looks replaces the result.
    dlg->dialog.ended = true;
    dlg->dialog.result = nResult;
    // Wakes the modal loop, which looks at the flag after every message.
    PostMessageW(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr) {
        return nullptr;
    }
    return vnr::win::Cycle(dlg->children, hCtl, bPrevious != FALSE, &vnr::win::IsTabStop);
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    Window* dlg = Find(hDlg);
    if (dlg == nullptr || hCtl == nullptr) {
        return nullptr;
    }
    HWND next =
        vnr::win::Cycle(vnr::win::GroupOf(*dlg, hCtl), hCtl, bPrevious != FALSE, &vnr::win::Navigable);
    // Without an acceptable control in the group hCtl comes back, which the arrow keys take as
    // nowhere to move.
    return next != nullptr ? next : hCtl;
}

BOOL IsDialogMessageW(HWND hDlg, MSG* lpMsg) {
    if (lpMsg == nullptr || Find(hDlg) == nullptr) {
        return FALSE;
    }
    if (lpMsg->hwnd != hDlg && !vnr::win::IsDescendant(hDlg, lpMsg->hwnd)) {
        return FALSE;
    }
    if (lpMsg->message == WM_KEYDOWN) {
        // The keys go to the focus; what the control wants is asked of the
        // window the key was sent to.
        HWND focus = lpMsg->hwnd;
        bool inDialog = vnr::win::IsDescendant(hDlg, focus);
        // For a key sent to the dialog window itself the code is 0: no key is claimed, and Tab
        // begins at the first tab stop, or with Shift at the last.
        LRESULT code = inDialog ? SendMessageW(focus, WM_GETDLGCODE, lpMsg->wParam, 0) : 0;
        switch (lpMsg->wParam) {
            case VK_TAB:
                // Returning TRUE here uses the key up, so the control does not get it; a break
                // goes on to the dispatch below.
                if ((code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) == 0) {
                    BOOL backwards = GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE;
                    vnr::win::MoveFocus(GetNextDlgTabItem(hDlg, inDialog ? focus : nullptr, backwards));
                    return TRUE;
                }
                break;
            case VK_UP:
            case VK_DOWN:
            case VK_LEFT:
            case VK_RIGHT:
                if (inDialog && (code & DLGC_WANTARROWS) == 0) {
                    bool previous = lpMsg->wParam == VK_UP || lpMsg->wParam == VK_LEFT;
                    HWND next = GetNextDlgGroupItem(hDlg, focus, previous ? TRUE : FALSE);
                    if (next != focus) {
                        vnr::win::MoveFocus(next);
                    }
                    return TRUE;
                }
                break;
            case VK_RETURN:
                if ((code & DLGC_WANTALLKEYS) == 0) {
                    int id = 0;
                    // A focused push button is pressed itself. Elsewhere the dialog is asked, so
                    // its procedure can give its own answer; one without DC_HASDEFID means IDOK.
                    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
                        id = GetDlgCtrlID(focus);
                    } else {
                        LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                        id = HIWORD(static_cast<WPARAM>(def)) == DC_HASDEFID
                                 ? LOWORD(static_cast<WPARAM>(def))
                                 : IDOK;
                    }
                    vnr::win::PressButton(hDlg, id);
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
                if ((code & DLGC_WANTALLKEYS) == 0) {
                    vnr::win::PressButton(hDlg, IDCANCEL);
                    return TRUE;
                }
                break;
            default:
                break;
        }
    }
    // TRUE also covers messages dispatched here, so the caller must not dispatch them again.
    DispatchMessageW(lpMsg);
    return TRUE;
}

BOOL MapDialogRect(HWND hDlg, RECT* lpRect) {
    if (Find(hDlg) == nullptr || lpRect == nullptr) {
        return FALSE;
    }
    // Right and bottom are converted as coordinates of their own, not as left and top plus a
    // rounded size, so just the top left corner of r is used.
    RECT r = vnr::win::DialogUnitsToPixels(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                                           lpRect->bottom - lpRect->top);
    *lpRect = RECT{r.left, r.top, vnr::win::MulDiv(lpRect->right, vnr::win::kBaseUnitX, 4),
                   vnr::win::MulDiv(lpRect->bottom, vnr::win::kBaseUnitY, 8)};
    return TRUE;
}
