#include "platform/screen/Operator.h"

#include "platform/base/Utf.h"
#include "platform/screen/Input.h"
#include "platform/screen/PointerTaps.h"
#include "platform/screen/TapTargets.h"
#include "platform/window/WinConst.h"

namespace vnr::screen {
namespace {

// Marks a text or key that follows the tap which gave its box the focus: it
// goes to the focused control whatever that is, and never taps again.
constexpr int kAfterTap = 1;

}  // namespace

void Operator::Show(const ScreenView& view) {
    m_view = view;
    m_cursor.Show(TapTargetsOf(view), view.windows.empty() ? nullptr : view.windows.front().hwnd);
}

bool Operator::FocusOnEdit() const {
    if (m_view.windows.empty()) return false;
    const WindowView& top = m_view.windows.front();
    for (const ControlView& control : top.controls) {
        if (control.hwnd == top.focus && control.className == "Edit") return true;
    }
    return false;
}

bool Operator::FocusTakesSpace() const {
    if (m_view.windows.empty()) return false;
    const WindowView& top = m_view.windows.front();
    for (const ControlView& control : top.controls) {
        if (control.hwnd == top.focus)
            return control.className == "Button" || control.className == "ComboBox";
    }
    return false;
}

bool Operator::MessageBoxOnTop() const {
    return !m_view.windows.empty() && m_view.windows.front().messageBox;
}

void Operator::EndBy(int signal) {
    m_end.StartFor(signal);
}

Outcome Operator::Do(const Action& action) {
    switch (action.kind) {
        case ActionKind::None:
        case ActionKind::Suspend:
            return {};
        case ActionKind::Press:
            return Press(action);
        case ActionKind::Text:
            return Type(action);
        case ActionKind::Toolbar:
            return Toolbar(action.number);
        case ActionKind::Done:
            return {PressDone()};
        case ActionKind::Close:
            return {PressClose()};
        case ActionKind::Quit:
            EndBy(0);
            return {};
        case ActionKind::End:
            EndBy(action.number);
            return {};
        case ActionKind::StylusMove:
            if (!m_cursor.Move(action.direction)) return {"the stylus can go no further that way"};
            return {};
        case ActionKind::StylusNext:
            if (action.number != kAfterTap && LinesUnderThePanelAfterCursor()) {
                // The lines under the raised panel are reached by lowering
                // it, as the owner would: then the stylus goes on to them.
                Outcome outcome{TapSipButton()};
                if (!outcome.said.empty()) return outcome;
                outcome.said = "lowered the input panel to reach the lines under it";
                outcome.then = Of(ActionKind::StylusNext, kAfterTap);
                return outcome;
            }
            m_cursor.Next();
            return {};
        case ActionKind::StylusPrevious:
            m_cursor.Previous();
            return {};
        case ActionKind::StylusTap:
            return {m_cursor.Tap()};
        case ActionKind::Click:
            return {PressAt(m_cursor, action.at)};
        case ActionKind::Wheel:
            return {ScrollOpenList(action.number)};
    }
    return {};
}

bool Operator::LinesUnderThePanelAfterCursor() const {
    if (!m_view.sipUp || m_view.windows.empty()) return false;
    const TapTarget* current = m_cursor.Current();
    const auto& targets = m_cursor.Targets();
    if (current == nullptr || current->kind != TargetKind::Control) return false;
    // The cursor is on the last control that shows...
    const std::size_t at = *m_cursor.CurrentIndex();
    for (std::size_t i = at + 1; i < targets.size(); ++i) {
        if (targets[i].kind == TargetKind::Control) return false;
    }
    // ...and a control that takes taps lies under the panel.
    for (const ControlView& control : m_view.windows.front().controls) {
        if (!control.visible || !control.enabled) continue;
        const bool taps = control.className == "Static" ? (control.style & SS_NOTIFY) != 0 : true;
        if (taps && (control.rect.top + control.rect.bottom) / 2 >= m_view.sipRect.top) return true;
    }
    return false;
}

Outcome Operator::TapPlace(std::size_t index) {
    if (index >= m_cursor.Targets().size()) return {"nothing to tap there"};
    // The stylus cursor follows the mouse, so that keys go on from there.
    m_cursor.Select(index);
    return {TapOn(m_cursor.Targets()[index])};
}

const ControlView* Operator::BoxToTypeInto() const {
    if (m_view.windows.empty() || m_view.windows.front().messageBox) return nullptr;
    const WindowView& top = m_view.windows.front();
    // The first box in template order that a tap can give the focus.
    for (const ControlView& control : top.controls) {
        if (control.className == "Edit" && control.visible && control.enabled) return &control;
    }
    return nullptr;
}

Outcome Operator::TapBox(const ControlView& box, const Action& then) {
    for (std::size_t i = 0; i < m_cursor.Targets().size(); ++i) {
        const TapTarget& target = m_cursor.Targets()[i];
        if (target.kind == TargetKind::Control && target.hwnd == box.hwnd) {
            Outcome outcome = TapPlace(i);
            if (!outcome.said.empty()) return outcome;
            outcome.said = "tapped " + DescribeTarget(target);
            if (then.kind != ActionKind::None) {
                Action after = then;
                after.number = kAfterTap;
                outcome.then = after;
            }
            return outcome;
        }
    }
    return {"the box to type into cannot be tapped now"};
}

Outcome Operator::Press(const Action& action) {
    if (action.number != kAfterTap && !FocusOnEdit()) {
        const ControlView* box = BoxToTypeInto();
        // Backspace is typing too: it goes to the box the text would.
        if (box != nullptr && action.key == "Backspace") return TapBox(*box, action);
        // Tab never reaches a box without a tab stop; with no other box in
        // the dialog, Tab is taken as the person's way to that box.
        if (box != nullptr && (action.key == "Tab" || action.key == "Shift-Tab") && OnlyBoxUnreachable(*box))
            return TapBox(*box, Action{});
    }
    return {PressKey(action.key)};
}

bool Operator::OnlyBoxUnreachable(const ControlView& box) const {
    if ((box.style & WS_TABSTOP) != 0) return false;
    int boxes = 0;
    for (const ControlView& control : m_view.windows.front().controls) {
        if (control.className == "Edit") ++boxes;
    }
    return boxes == 1;
}

Outcome Operator::Type(const Action& action) {
    const std::u16string& text = action.text;
    // A message box has nothing to type into: Y and N answer it.
    if (MessageBoxOnTop() && text.size() == 1) {
        if (text == u"y" || text == u"Y") return {AnswerMessageBox("yes")};
        if (text == u"n" || text == u"N") return {AnswerMessageBox("no")};
    }
    // Space presses a focused button and opens a focused list; elsewhere it
    // is a character like any other.
    if (text == u" " && FocusTakesSpace()) return {PressKey("Space")};
    // Text while the focus is on no box goes where the owner would send it:
    // the dialog's box is tapped first (its own focus handling runs and the
    // input panel comes up), and the text follows once the screen settles.
    if (action.number != kAfterTap && !FocusOnEdit()) {
        if (const ControlView* box = BoxToTypeInto()) return TapBox(*box, action);
    }
    return {TypeText(text)};
}

Outcome Operator::Toolbar(int number) {
    // The keys name the buttons by their place from the left, as the stylus
    // cursor's places number them.
    for (const TapTarget& target : m_cursor.Targets()) {
        if (target.kind == TargetKind::ToolbarButton && target.place == number) return {TapOn(target)};
    }
    // A button of a menu bar under the top window: said by its name and the
    // window it works on, never by its command's number.
    for (const WindowView& w : m_view.windows) {
        if (!w.menuBar) continue;
        int place = 0;
        for (const ToolbarButtonView& button : w.menuBar->buttons) {
            if (button.id == 0 || ++place != number) continue;
            return {"F" + std::to_string(number) + " " + ToolbarButtonName(button.id, number) + " works on " +
                    Utf16ToUtf8(w.caption) + ", not while this window is open"};
        }
    }
    return {"no toolbar button F" + std::to_string(number)};
}

std::vector<LegendLine> Operator::Legend() const {
    std::vector<LegendLine> lines;
    if (m_view.windows.empty()) return lines;
    const WindowView& top = m_view.windows.front();
    bool boxes = false;
    bool lists = false;
    bool tabStops = false;
    for (const ControlView& control : top.controls) {
        if (!control.visible || !control.enabled) continue;
        boxes = boxes || control.className == "Edit";
        lists = lists || control.className == "ComboBox";
        tabStops = tabStops || (control.style & WS_TABSTOP) != 0;
    }
    // A full-screen window with nothing behind it is the program's main
    // window: closing it ends the program.
    const bool last = m_view.windows.size() == 1 && top.fullScreen;
    const std::string ends = last ? ": ENDS " + Utf16ToUtf8(top.caption) : "";
    auto add = [&lines](std::string keys, std::string what) {
        lines.push_back({std::move(keys), std::move(what)});
    };
    if (!m_cursor.Targets().empty()) {
        add("Ctrl+arrows", "move the stylus");
        add("Ctrl-N/P", "stylus to next/previous");
        add("Ctrl-T", "tap at the stylus");
        add("mouse", "tap where clicked");
    }
    if (tabStops || boxes) add("Tab/S-Tab", "next/previous control");
    if (boxes || lists) add("arrows Home End Del", "edit, choose");
    if (lists) add("Alt+Down", "open a list");
    if (m_view.sipButton) add("Kb^ / Kbv", "raise / lower the keyboard");
    if (top.messageBox) {
        add("Y/N", "answer the message box");
        add("Enter", "the default answer");
    } else {
        add("Enter", last ? "default" + ends : "default button");
    }
    add("Esc", "cancel" + ends);
    if (top.doneButton) add("F10", "Done" + ends);
    if (top.closeBox && !top.fullScreen) add("F12", "close box");
    add("Ctrl-Q", "quit, every window from the top");
    for (const TapTarget& target : m_cursor.Targets()) {
        if (target.kind == TargetKind::ToolbarButton)
            add("F" + std::to_string(target.place), ToolbarButtonName(target.id, target.place));
    }
    return lines;
}

}  // namespace vnr::screen
