/*
 * Turns a captured screen into a flat, sorted list of tappable places, and turns one chosen place
 * back into input. TapTargetsOf reads the front window of the capture and stores in each TapTarget
 * what the later tap will need: a handle, a command id, an item index or the characters of a key.
 * TapOn then acts on the running window system, not on the capture, so a target may be out of date
 * by the time it is tapped; the path for controls looks the windows up again and answers with a
 * reason when it cannot go on.
 */
#include "platform/screen/TapTargets.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Utf.h"
#include "platform/screen/Input.h"
#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"
#include "platform/window/PrefixText.h"
#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen {
namespace {

using vnr::win::Find;
using vnr::win::Window;

// Gives the all-zero rectangle when the two do not overlap, so a caller never gets one with its
// edges crossed. Edges that merely touch count as no overlap: x from 0 to 10 against 10 to 20
// leaves left 10 and right 10, which is empty.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return RECT{};
    return r;
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

TapTarget Place(TargetKind kind, const RECT& rect) {
    TapTarget target;
    target.kind = kind;
    target.rect = rect;
    return target;
}

// A static is decided by its style alone, since without SS_NOTIFY it reports no clicks to its
// parent. A control of a class not named here gets no place on the screen, even when it is visible
// and enabled.
bool TakesTaps(const ControlView& control) {
    if (!control.visible || !control.enabled) return false;
    if (control.className == "Static") {
        return (control.style & SS_NOTIFY) != 0;
    }
    return control.className == "Edit" || control.className == "Button" || control.className == "ComboBox";
}

// Where the top window's controls can show: inside the window, between the
// shell's bars, and above the input panel when it is up.
RECT ShownArea(const ScreenView& view, const WindowView& top) {
    RECT area = Intersect(top.rect, Geometry().workArea);
    // The max keeps the area from turning upside down when the window starts below the panel's top
    // edge. With the window's top at 250 and the panel's at 200, bottom becomes 250: the area has
    // no height, and every control cut to it comes out empty.
    if (view.sipUp && area.bottom > view.sipRect.top) area.bottom = std::max(area.top, view.sipRect.top);
    return area;
}

// The point is in the client coordinates of hwnd, x in the low word and y in the high word. Both
// messages are queued, not sent, so this returns before the window has handled the tap, and the
// order of the two calls is the order in which they arrive.
void PostTap(HWND hwnd, POINT client) {
    const LPARAM at = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
    PostMessageW(hwnd, WM_LBUTTONDOWN, 0, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// Looks at the direct children of top only; a combo box nested deeper is not found.
bool HasOpenList(const Window& top) {
    for (HWND child : top.children) {
        const Window* c = Find(child);
        if (c != nullptr && c->kind == vnr::win::WindowKind::ComboBox && c->combo.dropped) return true;
    }
    return false;
}

// For coordinates from zero up, the point lies inside any rectangle that is not empty, because the
// halves round down: left 10 and right 11 give 10, which is still left of the right edge.
POINT Middle(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A tap on the control itself, at the middle of the part of it that shows, so
// that a control overlapping it in the template cannot take the tap. While a
// list is open the tap goes where a stylus tap goes, which closes the list.
std::string TapControlAt(const TapTarget& target) {
    const Window* top = Find(TopWindow());
    const Window* control = Find(target.hwnd);
    if (top == nullptr) return "no window is shown";
    // This comes before the checks on the control, so while a list is open even a control that is
    // gone or disabled gives no reason here: the tap simply goes to that point of the screen.
    if (HasOpenList(*top)) return TapPoint(Middle(target.rect));
    // The target may come from an older capture, so its handle must still name a window below the
    // present top window.
    if (control == nullptr || !vnr::win::IsDescendant(top->handle, target.hwnd))
        return "that control is no longer on the top window";
    if (!top->Enabled()) return "the top window is disabled";
    // PostTap addresses the control by its handle, with no hit test on the way, so whether it can
    // take a tap has to be settled before posting.
    if (!control->Visible() || !control->Enabled()) return "that control takes no tap now";
    // target.rect is in screen pixels while mouse messages carry client ones. A part showing from
    // x 20 to 60 has its middle at 40; with the client area starting at 15, the message carries
    // 25.
    const POINT origin = vnr::win::ClientOrigin(*control);
    PostTap(control->handle, POINT{(target.rect.left + target.rect.right) / 2 - origin.x,
                                   (target.rect.top + target.rect.bottom) / 2 - origin.y});
    return "";
}

// The two control characters are the ones InputPanelKeys stores for its Bksp and Enter keys. They
// go out as named key presses, and the rest is entered as text.
std::string PressPanelKey(const std::u16string& types) {
    if (types == u"\b") return PressKey("Backspace");
    if (types == u"\r") return PressKey("Enter");
    return TypeText(types);
}

// Whether a control's text marks mnemonics with "&", as captions do.
enum class Mnemonics { Marked, None };

// The first line of a control's text as it shows. In a caption "&&" is "&"
// and a lone "&" marks a mnemonic and is not shown; the text of an edit box
// or a list is shown as it is.
std::string FirstLine(std::u16string_view text, Mnemonics mnemonics = Mnemonics::None) {
    // Without a line break find_first_of gives npos, the largest value there is, so the min picks
    // the whole length. "Name\r\nCity" is cut to "Name".
    const std::u16string_view line = text.substr(0, std::min(text.find_first_of(u"\r\n"), text.size()));
    std::u16string out = vnr::win::ParsePrefix(line, mnemonics == Mnemonics::None).shown;
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return Utf16ToUtf8(out);
}

// The rows that show of an open list, and its scroll arrows; the list lies
// over the dialog, so it is no smaller for the window's edge.
void AddListPlaces(const ControlView& combo, std::vector<TapTarget>* targets) {
    const vnr::win::ComboListParts parts = vnr::win::ComboListPartsOf(combo.listRect, combo.listScrolls);
    for (int row = 0; row < combo.listRows; ++row) {
        const int index = combo.listFirst + row;
        // The list may have room for more rows than there are items left. With 5 items, the first
        // shown being 3, and 4 rows, rows 0 and 1 give items 3 and 4; row 2 would be item 5, so
        // the loop stops.
        if (index < 0 || index >= static_cast<int>(combo.items.size())) break;
        TapTarget item = Place(TargetKind::ListItem, parts.Row(row));
        item.hwnd = combo.hwnd;
        // The index counts from the start of the whole list, not from the first row that shows,
        // because TapOn hands it to TapListItem as it is.
        item.id = index;
        item.text = combo.items[static_cast<std::size_t>(index)];
        targets->push_back(std::move(item));
    }
    if (!combo.listScrolls) return;
    for (const int way : {-1, +1}) {
        TapTarget arrow = Place(TargetKind::ListScroll, way < 0 ? parts.scrollUp : parts.scrollDown);
        arrow.hwnd = combo.hwnd;
        // DescribeTarget tells the two arrows apart by this sign and SamePlace compares it; the
        // tap itself goes by the rectangle.
        arrow.id = way;
        targets->push_back(std::move(arrow));
    }
}

}  // namespace

// Compares what a tap would reach and leaves the rectangle out, so a control that moved or a list
// item that scrolled is still the same place in a later capture.
bool TapTarget::SamePlace(const TapTarget& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case TargetKind::Control:
            return hwnd == other.hwnd;
        case TargetKind::ToolbarButton:
            return id == other.id;
        case TargetKind::PanelKey:
            return text == other.text;
        case TargetKind::ListItem:
        case TargetKind::ListScroll:
            // The id alone is not enough here: every combo box has an item 0, so the handle says
            // whose list it is.
            return id == other.id && hwnd == other.hwnd;
        case TargetKind::Done:
        case TargetKind::Close:
        case TargetKind::SipButton:
            return true;
    }
    return false;
}

// The layout is worked out from the panel's rectangle alone. Key widths are fixed, so a wider
// panel leaves room at the right, while the height is shared out among five rows.
std::vector<PanelKey> InputPanelKeys(const RECT& panel) {
    // Four rows of characters, each a third of a key further right than the
    // one above, and a row for Backspace, the space bar and Enter.
    static const std::u16string_view kRows[] = {u"1234567890-=", u"qwertyuiop[]", u"asdfghjkl;'",
                                                u"zxcvbnm,./"};
    constexpr int kKeyWidth = 18;
    // Whole pixels only: a panel 83 high gives rows of 16, and the 3 pixels over are left at the
    // bottom.
    const int rowHeight = (panel.bottom - panel.top) / 5;
    std::vector<PanelKey> keys;
    for (int row = 0; row < 4; ++row) {
        // Multiplying before dividing keeps the steps exact: the four rows start 0, 6, 12 and 18
        // pixels further right.
        const int left = panel.left + 3 + row * kKeyWidth / 3;
        const int top = panel.top + 1 + row * rowHeight;
        const std::u16string_view chars = kRows[row];
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const int x = left + static_cast<int>(k) * kKeyWidth;
            const std::u16string ch(chars.substr(k, 1));
            // One pixel is left free between neighbours, both ways. In a panel at x 0 the first
            // key spans 3 to 20 and the next starts at 21; the gap belongs to no key.
            keys.push_back({ch, ch, RECT{x, top + 1, x + kKeyWidth - 1, top + rowHeight}});
        }
    }
    const int top = panel.top + 1 + 4 * rowHeight;
    // Rows start one pixel below the panel's top, so the last one can reach past its bottom. In a
    // panel 80 high at y 0 the row starts at 65 and would end at 81; the min cuts it to 80.
    const int bottom = std::min(top + rowHeight, static_cast<int>(panel.bottom));
    const int left = panel.left + 3;
    // The three wide keys take 2, 7 and 3 key widths, 12 together, which is as wide as the digit
    // row above with its 12 characters.
    keys.push_back({u"\b", u"Bksp", RECT{left, top + 1, left + 2 * kKeyWidth - 1, bottom}});
    keys.push_back({u" ", u"space", RECT{left + 2 * kKeyWidth, top + 1, left + 9 * kKeyWidth - 1, bottom}});
    keys.push_back({u"\r", u"Enter", RECT{left + 9 * kKeyWidth, top + 1, left + 12 * kKeyWidth - 1, bottom}});
    return keys;
}

// Works from the capture alone and taps nothing. Places are gathered kind by kind and put into
// screen order at the end, so the order of the steps below matters only where two places share a
// corner.
std::vector<TapTarget> TapTargetsOf(const ScreenView& view) {
    std::vector<TapTarget> targets;
    if (view.windows.empty()) return targets;
    const WindowView& top = view.windows.front();
    // A message box that does not fill the screen gets no Done place, even when its doneButton is
    // set.
    if (top.doneButton && (top.fullScreen || !top.messageBox)) {
        targets.push_back(Place(TargetKind::Done, DoneRectOf(top)));
    }
    if (top.closeBox && !top.fullScreen) {
        targets.push_back(Place(TargetKind::Close, CloseRectOf(top)));
    }
    const RECT area = ShownArea(view, top);
    // An open list lies over the controls below it: a tap there is the list's.
    auto underList = [&top](const RECT& r) {
        // The middle decides because that is where TapOn would tap. A control partly covered by
        // the list stays a target as long as its middle is clear.
        const POINT middle = Middle(r);
        for (const ControlView& c : top.controls) {
            if (c.dropped && middle.x >= c.listRect.left && middle.x < c.listRect.right &&
                middle.y >= c.listRect.top && middle.y < c.listRect.bottom)
                return true;
        }
        return false;
    };
    for (const ControlView& control : top.controls) {
        if (!TakesTaps(control)) continue;
        // The target keeps the cut rectangle, so the tap lands on the part that shows. A control
        // from y 180 to 220 with the panel starting at 200 keeps 180 to 200 and is tapped at 190,
        // not at 200 under the panel.
        const RECT shown = Intersect(control.rect, area);
        if (Empty(shown) || underList(shown)) continue;
        TapTarget target = Place(TargetKind::Control, shown);
        target.hwnd = control.hwnd;
        target.id = control.id;
        target.className = control.className;
        target.style = control.style;
        target.text = control.text;
        targets.push_back(std::move(target));
    }
    for (const ControlView& control : top.controls) {
        if (control.dropped) AddListPlaces(control, &targets);
    }
    if (view.sipButton) targets.push_back(Place(TargetKind::SipButton, *view.sipButton));
    if (top.menuBar) {
        int place = 0;
        for (const ToolbarButtonView& button : top.menuBar->buttons) {
            // An entry with id 0 carries no command to send, and it uses up no number either: ids
            // 101, 0 and 102 get the places 1 and 2.
            if (button.id == 0) continue;
            TapTarget target = Place(TargetKind::ToolbarButton, button.rect);
            target.id = button.id;
            target.place = ++place;
            targets.push_back(std::move(target));
        }
    }
    if (view.sipUp) {
        for (const PanelKey& key : InputPanelKeys(view.sipRect)) {
            TapTarget target = Place(TargetKind::PanelKey, key.rect);
            target.text = key.types;
            targets.push_back(std::move(target));
        }
    }
    // Edges are compared to the pixel, so a control one pixel lower than its neighbour comes after
    // it even when it lies further left. Places with the same corner keep the order in which they
    // were added, which makes the result the same for the same capture.
    std::stable_sort(targets.begin(), targets.end(), [](const TapTarget& a, const TapTarget& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    return targets;
}

// Each kind uses just the fields that TapTargetsOf or AddListPlaces filled in for it. The answer
// of the called function is passed on unchanged, so an empty string means success for all kinds
// alike.
std::string TapOn(const TapTarget& target) {
    switch (target.kind) {
        case TargetKind::Control:
            return TapControlAt(target);
        case TargetKind::Done:
            return PressDone();
        case TargetKind::Close:
            return PressClose();
        case TargetKind::ToolbarButton:
            return TapToolbar(target.id);
        case TargetKind::PanelKey:
            return PressPanelKey(target.text);
        case TargetKind::SipButton:
            return TapSipButton();
        case TargetKind::ListItem:
            // Only the index is passed on; the handle of the combo box in the target plays no part
            // in the tap.
            return TapListItem(target.id);
        case TargetKind::ListScroll:
            return TapPoint(Middle(target.rect));
    }
    return "nothing to tap there";
}

// The names are for showing to a person and need not be unique: two boxes with the same text read
// the same. SamePlace is what tells targets apart.
std::string DescribeTarget(const TapTarget& target) {
    switch (target.kind) {
        case TargetKind::Control:
            if (target.className == "Static")
                return FirstLine(target.text,
                                 (target.style & SS_NOPREFIX) != 0 ? Mnemonics::None : Mnemonics::Marked);
            if (target.className == "Edit") return "box " + FirstLine(target.text);
            if (target.className == "Button") return "button " + FirstLine(target.text, Mnemonics::Marked);
            // What is left here is a combo box, because TakesTaps lets no class through but the
            // four it names.
            return "list " + FirstLine(target.text);
        case TargetKind::Done:
            return "Done";
        case TargetKind::Close:
            return "close box";
        case TargetKind::ToolbarButton:
            return "toolbar " + ToolbarButtonName(target.id, target.place);
        case TargetKind::SipButton:
            return "input-panel button";
        case TargetKind::ListItem:
            return "item " + FirstLine(target.text);
        case TargetKind::ListScroll:
            return target.id < 0 ? "list: scroll up" : "list: scroll down";
        case TargetKind::PanelKey:
            if (target.text == u"\b") return "key Backspace";
            if (target.text == u"\r") return "key Enter";
            if (target.text == u" ") return "key space";
            return "key " + Utf16ToUtf8(target.text);
    }
    return "";
}

std::string ToolbarButtonName(int id, int place) {
    WCHAR text[80] = {};
    // LoadStringW returns the number of characters it copied and 0 when there is no such string,
    // so a missing entry falls through to the resource names. A longer string is cut to 79
    // characters and the closing zero.
    if (LoadStringW(nullptr, static_cast<UINT>(id), text, 80) > 0) return Utf16ToUtf8(text);
    for (const vnr::res::ResourceName& name : vnr::res::Registered().names) {
        if (name.id != id) continue;
        // The last word of the name says what the button does.
        std::string word(name.name);
        // In "ID_CARD_BEAM" the last underscore is at 7, so the word starts at 8: "BEAM", which
        // the loop below turns into "Beam". A name without an underscore is used whole.
        const std::size_t cut = word.rfind('_');
        if (cut != std::string::npos) word = word.substr(cut + 1);
        // A name ending in an underscore leaves no word; the search stops there and the numbered
        // name is used.
        if (word.empty()) break;
        // Starts at 1 to leave the first letter as it is. The cast to unsigned char is needed
        // because tolower is undefined for negative values, which a plain char may hold.
        for (std::size_t i = 1; i < word.size(); ++i)
            word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        return word;
    }
    return "button " + std::to_string(place);
}

}  // namespace vnr::screen
