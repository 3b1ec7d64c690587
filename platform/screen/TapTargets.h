// Every place of the screen where a stylus tap does something in the top
// window, in screen pixels, for every front end: the Done button, the close
// box, the controls that take a tap, the menu bar's buttons and the keys of
// the input panel. A front end draws and hit-tests through the same list, and
// the stylus cursor moves over it.
//
// While a combo box's list is open, its items and scroll arrows are places
// too, and a tap anywhere else closes it.
//
//   TapTarget          one place: what it is, where it shows, what it taps
//   TapTargetsOf       the places of a captured screen, top to bottom
//   TapOn              taps one place, as the stylus would
//   DescribeTarget     a short name of a place for a person
//   InputPanelKeys     the on-screen keyboard's keys inside the panel
#pragma once

#include <string>
#include <vector>

#include "platform/screen/ScreenModel.h"

namespace vnr::screen {

enum class TargetKind {
    Control,        // a control of the top window, by its handle
    Done,           // the Done button of the top window
    Close,          // the close box on the top window's caption
    ToolbarButton,  // a menu bar button, by its command id
    PanelKey,       // a key of the input panel, by what it types
    SipButton,      // the input-panel button at the right end of the menu bar
    ListItem,       // an item of an open drop-down list, by its index
    ListScroll,     // a scroll arrow of an open list: id -1 up, +1 down
};

struct TapTarget {
    TargetKind kind = TargetKind::Control;
    RECT rect{};            // screen pixels: the part of it that shows
    HWND hwnd = nullptr;    // Control: the control
    int id = 0;             // Control: its id; ToolbarButton: the command;
                            // ListItem: the item's index in the whole list
    std::string className;  // Control: "Static", "Edit", "Button", "ComboBox"
    DWORD style = 0;        // Control: its style
    std::u16string text;    // Control, ListItem: its text; PanelKey: what the key types
    int place = 0;          // ToolbarButton: 1 for the first button from the left

    // Two targets are the same place when they tap the same thing.
    bool SamePlace(const TapTarget& other) const;
};

// A key of the on-screen keyboard: what it types ("\b" deletes back, "\r"
// is Enter) and where it sits.
struct PanelKey {
    std::u16string types;
    std::u16string label;
    RECT rect{};
};

// The keys of the input panel when it sits at `panel`.
std::vector<PanelKey> InputPanelKeys(const RECT& panel);

// The places of the top window of `view`, sorted by their top edge, then
// their left edge. Controls that take no tap (disabled ones, statics without
// SS_NOTIFY) and parts hidden under the input panel are left out.
std::vector<TapTarget> TapTargetsOf(const ScreenView& view);

// Taps `target` as the stylus would; an empty string when the tap was
// posted, else why it cannot be done.
std::string TapOn(const TapTarget& target);

// "Company: Acme", "box Acme", "button OK", "Done", "close box", "toolbar
// Beam", "key q", "input-panel button", "item Work", in UTF-8.
std::string DescribeTarget(const TapTarget& target);

// The name a person knows a menu bar button by: the command's string in the
// program's string table, else a word taken from its resource name
// ("ID_CARD_BEAM" is "Beam"), else "button N" from its place.
std::string ToolbarButtonName(int id, int place);

}  // namespace vnr::screen
