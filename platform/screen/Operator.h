// The person at the keys, for every front end that has a person in front of
// it (the terminal and the window; the headless script taps only what it
// says): it takes the actions their keys and mouse give and does what each
// means on the screen in front of the person, with one policy for all.
//
//   Show       the screen just captured: the stylus cursor's places, the top
//              window and its focus, for the actions that follow
//   Do         one action; what happened, for a status line, and an action
//              to do once the screen has settled (a text typed after the tap
//              that gave its box the focus)
//   TapPlace   a tap on one of the stylus cursor's places (a terminal's cell)
//
// Typing reaches a box: a character, a paste or Backspace that comes while
// the focused control takes no text taps the top dialog's first edit box,
// as the owner would, and then goes there. Tab in a dialog whose only box
// has no tab stop taps that box. Y and N answer a message box; Space presses
// a focused button or opens a focused list. F1 to F9 are the toolbar's buttons by their place.
//   End...     the end from the top, for the person's end (Ctrl-Q, the
//              window closed) and for the signals that end the program; the
//              exit status is 128 + the signal, as a shell reports one
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/screen/Action.h"
#include "platform/screen/EndFromTheTop.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/StylusCursor.h"

namespace vnr::screen {

struct Outcome {
    Outcome() = default;
    Outcome(std::string what) : said(std::move(what)) {}  // NOLINT: an outcome is what it says

    std::string said;            // for the status line; empty when all went as asked
    std::optional<Action> then;  // to do next, once the screen has settled
};

// A key of the legend and what it does.
struct LegendLine {
    std::string keys;
    std::string what;
};

class Operator {
public:
    // Operations
    void Show(const ScreenView& view);
    Outcome Do(const Action& action);
    Outcome TapPlace(std::size_t index);

    // Ends the program from the top: `signal` is the signal that asked for
    // it, 0 for the person's own end. The first reason given stands.
    void EndBy(int signal);
    // One step of the end; false when the program is not being ended.
    bool EndStep() { return m_end.Step(); }
    bool Ending() const { return m_end.Ending(); }
    // The process's exit status once the program has returned `exitCode`.
    int ExitStatus(int exitCode) const { return m_end.ExitStatus(exitCode); }

    // The keys that do something on the screen in front of the person, for
    // a legend: a key that does nothing there is left out.
    std::vector<LegendLine> Legend() const;

    // Attributes
    StylusCursor& Cursor() { return m_cursor; }
    const StylusCursor& Cursor() const { return m_cursor; }
    const ScreenView& View() const { return m_view; }

private:
    Outcome Type(const Action& action);
    Outcome Press(const Action& action);
    // The top dialog's box that typing goes to while no box has the focus.
    const ControlView* BoxToTypeInto() const;
    // Taps the box, then does `then` once the screen has settled.
    Outcome TapBox(const ControlView& box, const Action& then);
    // The box is the dialog's only one and Tab cannot reach it.
    bool OnlyBoxUnreachable(const ControlView& box) const;
    Outcome Toolbar(int number);
    bool FocusOnEdit() const;
    // The cursor is on the last control that shows above the raised input
    // panel, and controls that take taps lie under it.
    bool LinesUnderThePanelAfterCursor() const;
    bool FocusTakesSpace() const;
    bool MessageBoxOnTop() const;

    ScreenView m_view;
    StylusCursor m_cursor;
    EndFromTheTop m_end;
};

}  // namespace vnr::screen
