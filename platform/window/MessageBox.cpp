// The message box: a modal dialog of its own, owned by the caller's window,
// with its text as a static and one push button per answer. A box with an
// icon type leaves room at the left of its text for the symbol, which the
// front ends draw.
#include <algorithm>
#include <vector>

#include "platform/window/Controls.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Window.h"

namespace {

using vnr::win::Find;
using vnr::win::Window;

constexpr int kMargin = 8;
constexpr int kBoxWidth = 224;
constexpr int kButtonWidth = 75;  // 50 x 14 dialog units
constexpr int kButtonHeight = 23;
constexpr int kLineHeight = vnr::win::kBaseUnitY;
constexpr int kIconSize = 32;  // the symbol of MB_ICONERROR and the others, left of the text

struct Answer {
    int id;
    const char16_t* text;
};

// The order of the answers is the order of the buttons from left to right, and the default-button
// bits of the type index into it. An unlisted type gets OK alone, so the list is never empty;
// MessageBoxW subtracts one from its size.
std::vector<Answer> AnswersOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, u"Abort"}, {IDRETRY, u"Retry"}, {IDIGNORE, u"Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}};
        case MB_YESNO:
            return {{IDYES, u"Yes"}, {IDNO, u"No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, u"Retry"}, {IDCANCEL, u"Cancel"}};
        default:
            return {{IDOK, u"OK"}};
    }
}

// Checks the window kind as well as the id, so the static that holds the text cannot count as an
// answer.
bool Offers(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    Window* w = Find(button);
    return w != nullptr && w->kind == vnr::win::WindowKind::Button;
}

// Ends the modal loop with the id of the clicked button. A click command that matches no button is
// swallowed here, so a cancel command leaves a Yes/No box open.
LRESULT MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        Window* w = Find(hwnd);
        if (Offers(hwnd, id)) {
            EndDialog(hwnd, id);
        } else if (id == IDCANCEL && w != nullptr && (w->dialog.messageBoxType & MB_TYPEMASK) == MB_OK) {
            // Escape answers a box that has only OK.
            EndDialog(hwnd, IDOK);
        }
        return 0;
    }
    return DefDlgProcW(hwnd, msg, wParam, lParam);
}

// Lines the text takes when its words wrap at the box's width (the font's
// characters are all one base unit wide).
int LineCount(std::u16string_view text, int charsPerLine) {
    int lines = 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u'\n', start);
        std::u16string_view paragraph =
            text.substr(start, end == std::u16string_view::npos ? end : end - start);
        // used is the number of characters on the current line. Each paragraph starts at one line,
        // so an empty one still takes up height: "a\n" counts as 2 lines.
        int used = 0;
        int paragraphLines = 1;
        size_t at = 0;
        while (at < paragraph.size()) {
            size_t space = paragraph.find(u' ', at);
            int word = static_cast<int>((space == std::u16string_view::npos ? paragraph.size() : space) - at);
            // The extra 1 is the space before the word, which the first word on a line does not
            // need.
            int needed = used == 0 ? word : used + 1 + word;
            if (needed <= charsPerLine) {
                used = needed;
            } else {
                if (used > 0) {
                    ++paragraphLines;
                }
                // A word longer than a line is broken where each line ends.
                int extra = word > 0 ? (word - 1) / charsPerLine : 0;
                // With 10 characters per line, a word of 25 gives extra = 24 / 10 = 2 and leaves 5
                // on the last line. A word of exactly 20 gives 1 and leaves 10, so a line that is
                // just full does not add an empty one.
                paragraphLines += extra;
                used = word - extra * charsPerLine;
            }
            at = space == std::u16string_view::npos ? paragraph.size() : space + 1;
        }
        lines += paragraphLines;
        if (end == std::u16string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    std::u16string text = lpText != nullptr ? lpText : u"";
    std::vector<Answer> answers = AnswersOf(uType);
    // The owner is the root of the window passed in, so a box opened from a child control disables
    // the whole top-level window and not just that control.
    HWND owner = vnr::win::RootOf(hWnd);

    bool hasIcon = (uType & MB_ICONMASK) != 0;
    int textLeft = hasIcon ? kMargin + kIconSize + kMargin : kMargin;
    // With an icon the text starts at 8 + 32 + 8 = 48 and is 224 - 48 - 8 = 168 wide; without one
    // it starts at 8 and is 208 wide. LineCount must get this same width, or the static's height
    // would not fit its wrapped text.
    int textWidth = kBoxWidth - textLeft - kMargin;
    int textHeight = LineCount(text, textWidth / vnr::win::kBaseUnitX) * kLineHeight;
    int bodyHeight = hasIcon ? std::max(textHeight, kIconSize) : textHeight;
    // A short text stands level with the middle of the icon.
    int textTop = kMargin + (bodyHeight - textHeight) / 2;
    int buttonsTop = kMargin + bodyHeight + kMargin;
    int clientHeight = buttonsTop + kButtonHeight + kMargin;
    int height = clientHeight + vnr::win::kCaptionHeight;
    const RECT& work = vnr::win::kWorkArea;
    int x = work.left + (work.right - work.left - kBoxWidth) / 2;
    int y = work.top + (work.bottom - work.top - height) / 2;

    HWND box = CreateWindowExW(0, u"#32770", lpCaption != nullptr ? lpCaption : u"Error",
                               WS_POPUP | WS_CAPTION | DS_MODALFRAME, x, y, kBoxWidth, height, owner, 0,
                               nullptr, nullptr);
    if (box == nullptr) {
        return 0;
    }
    Window* w = Find(box);
    // The box is created as an ordinary dialog and becomes a message box here. The procedure and
    // the type are set before any button exists, because MessageBoxProc reads the type when it
    // handles a command.
    w->kind = vnr::win::WindowKind::MessageBox;
    w->proc = &MessageBoxProc;
    w->dialog.messageBoxType = uType;
    if (hasIcon) {
        w->dialog.messageBoxIcon = RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
    }
    CreateWindowExW(0, u"Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                    textTop, textWidth, textHeight, box, IDC_STATIC, nullptr, nullptr);
    int count = static_cast<int>(answers.size());
    int gap = kMargin;
    int left = (kBoxWidth - count * kButtonWidth - (count - 1) * gap) / 2;
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. An index past the end is clamped to
    // the last button, so MB_DEFBUTTON3 on an OK/Cancel box selects Cancel.
    size_t defIndex = std::min<size_t>((uType & MB_DEFMASK) >> 8, answers.size() - 1);
    HWND defButton = nullptr;
    for (int i = 0; i < count; ++i) {
        const Answer& a = answers[static_cast<size_t>(i)];
        bool isDefault = static_cast<size_t>(i) == defIndex;
        HWND b = CreateWindowExW(
            0, u"Button", a.text,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
            left + i * (kButtonWidth + gap), buttonsTop, kButtonWidth, kButtonHeight, box, a.id, nullptr,
            nullptr);
        if (isDefault) {
            defButton = b;
            w->dialog.defId = a.id;
        }
    }

    // Remembers whether this call disabled the owner. An owner that was already disabled, say by
    // another modal dialog, must stay so when this box closes.
    bool disabledOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disabledOwner) {
        EnableWindow(owner, FALSE);
    }
    SetFocus(defButton);
    INT_PTR result = vnr::win::RunModalLoop(box);
    // A handler may have destroyed the owner while the loop ran, hence the second check. The owner
    // is enabled before the box is destroyed, so it can already take input when the box goes.
    if (disabledOwner && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    DestroyWindow(box);
    // A negative loop result becomes 0, the same value a failed creation returns, so callers have
    // one failure value to test.
    return static_cast<int>(result < 0 ? 0 : result);
}
