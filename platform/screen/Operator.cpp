#include "platform/screen/Operator.h"

#include "platform/screen/Input.h"
#include "platform/screen/PointerTaps.h"
#include "platform/screen/TapTargets.h"

namespace vnr::screen {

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

bool Operator::MessageBoxOnTop() const {
    return !m_view.windows.empty() && m_view.windows.front().messageBox;
}

void Operator::EndBy(int signal) {
    if (!m_end.Ending()) m_endSignal = signal;
    m_end.Start();
}

Outcome Operator::Do(const Action& action) {
    switch (action.kind) {
        case ActionKind::None:
        case ActionKind::Suspend:
            return {};
        case ActionKind::Press:
            return {PressKey(action.key)};
        case ActionKind::Text:
            return Type(action.text);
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

Outcome Operator::TapPlace(std::size_t index) {
    if (index >= m_cursor.Targets().size()) return {"nothing to tap there"};
    // The stylus cursor follows the mouse, so that keys go on from there.
    m_cursor.Select(index);
    return {TapOn(m_cursor.Targets()[index])};
}

Outcome Operator::Type(const std::u16string& text) {
    // A message box has nothing to type into: Y and N answer it.
    if (MessageBoxOnTop() && text.size() == 1) {
        if (text == u"y" || text == u"Y") return {AnswerMessageBox("yes")};
        if (text == u"n" || text == u"N") return {AnswerMessageBox("no")};
    }
    // Space presses a focused button; in a box it is a character.
    if (text == u" " && !FocusOnEdit()) return {PressKey("Space")};
    return {TypeText(text)};
}

Outcome Operator::Toolbar(int number) {
    // The keys name the buttons by their place from the left, as the stylus
    // cursor's places number them.
    for (const TapTarget& target : m_cursor.Targets()) {
        if (target.kind == TargetKind::ToolbarButton && target.place == number) return {TapOn(target)};
    }
    return {"no toolbar button F" + std::to_string(number)};
}

}  // namespace vnr::screen
