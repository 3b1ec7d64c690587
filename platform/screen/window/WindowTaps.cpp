/*
 * Handles a press in two steps: TargetAt works out from the screen view alone what lies under the
 * pixel, and Tap then posts the matching input. The hit boxes repeat the painter's layout, so the
 * two must change together. Whatever matches no box stays a plain point.
 */
#include "platform/screen/window/WindowTaps.h"

#include <array>
#include <string_view>

#include "platform/screen/Input.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/window/WindowSystem.h"

namespace vnr::screen::window {
namespace {

// Left and top edges count as inside, right and bottom do not, so boxes that touch never share a
// pixel.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The frontmost full-screen window names the screen and owns the navigation
// bar's Done button; else the front window does.
const WindowView* TitleWindow(const ScreenView& view) {
    for (const WindowView& w : view.windows) {
        if (w.fullScreen) {
            return &w;
        }
    }
    return view.windows.empty() ? nullptr : &view.windows.front();
}

// Where the painter draws the buttons of the bars and the caption.
constexpr RECT kNavDoneButton{pixels::kScreenWidth - 30, 5, pixels::kScreenWidth - 6, 21};

RECT CaptionCloseBox(const RECT& window) {
    return RECT{window.right - 15, window.top + 2, window.right - 3, window.top + 14};
}

// The ok button moves left to make room for a close box. With the window's right edge at 200 it
// spans x 163 to 180 beside a close box, and 177 to 194 without one.
RECT CaptionOkButton(const WindowView& w) {
    const int right = w.closeBox ? w.rect.right - 17 : w.rect.right - 3;
    return RECT{right - 20, w.rect.top + 2, right - 2, w.rect.top + 14};
}

// The input panel's keys: four rows, each a third of a key further right,
// and the space bar below them.
constexpr std::array<std::u16string_view, 4> kPanelRows{u"1234567890-=", u"qwertyuiop[]", u"asdfghjkl;'",
                                                        u"zxcvbnm,./"};
constexpr int kPanelKeyWidth = 18;

std::u16string PanelKeyAt(const RECT& panel, POINT p) {
    // Four rows of keys and the space bar share the height. For an 80-pixel panel each gets 16.
    const int rowHeight = (panel.bottom - panel.top) / 5;
    for (int row = 0; row < 4; ++row) {
        const int left = panel.left + 3 + row * kPanelKeyWidth / 3;
        const int top = panel.top + 1 + row * rowHeight;
        for (std::size_t k = 0; k < kPanelRows[row].size(); ++k) {
            // Each key stops a pixel short of the next. In a panel at left 0, top 240, "w" (row 1,
            // k 1) covers x 27 to 43 and y 258 to 272.
            const RECT key{left + static_cast<int>(k) * kPanelKeyWidth, top + 1,
                           left + static_cast<int>(k + 1) * kPanelKeyWidth - 1, top + rowHeight};
            if (Inside(key, p)) {
                return std::u16string(kPanelRows[row].substr(k, 1));
            }
        }
    }
    const int top = panel.top + 1 + 4 * rowHeight;
    const RECT space{panel.left + 3 + 3 * kPanelKeyWidth, top + 1, panel.left + 3 + 9 * kPanelKeyWidth - 1,
                     panel.bottom - 1};
    return Inside(space, p) ? u" " : u"";
}

}  // namespace

TapTarget TargetAt(const ScreenView& view, POINT pixel) {
    TapTarget target{TapKind::Point, pixel, {}};
    // The panel comes first because it is drawn over the windows. A press between its keys returns
    // as a point, without trying the captions beneath.
    if (view.sipUp && Inside(view.sipRect, pixel)) {
        target.text = PanelKeyAt(view.sipRect, pixel);
        target.kind = target.text.empty() ? TapKind::Point : TapKind::Key;
        return target;
    }
    if (pixel.y < pixels::kNavBarHeight) {
        const WindowView* title = TitleWindow(view);
        // TitleWindow may fall back to a window that is not full-screen, whose Done button sits on
        // its caption, hence the second check.
        if (title != nullptr && title->fullScreen && title->doneButton && Inside(kNavDoneButton, pixel)) {
            target.kind = TapKind::Done;
        }
        return target;
    }
    if (view.windows.empty()) {
        return target;
    }
    const WindowView& front = view.windows.front();
    const RECT caption{front.rect.left, front.rect.top, front.rect.right,
                       front.rect.top + win::kCaptionHeight};
    // Only the front window's caption is tested, and a full-screen window has none.
    if (front.fullScreen || !Inside(caption, pixel)) {
        return target;
    }
    if (front.closeBox && Inside(CaptionCloseBox(front.rect), pixel)) {
        target.kind = TapKind::Close;
    } else if (front.doneButton && Inside(CaptionOkButton(front), pixel)) {
        target.kind = TapKind::Done;
    }
    return target;
}

std::string Tap(const TapTarget& target) {
    switch (target.kind) {
        case TapKind::Done:
            return PressDone();
        case TapKind::Close:
            return PressClose();
        case TapKind::Key:
            return TypeText(target.text);
        case TapKind::Point:
            break;
    }
    return TapPoint(target.point);
}

}  // namespace vnr::screen::window
