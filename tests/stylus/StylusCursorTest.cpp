/*
 * Builds screens by hand as ScreenView values, has TapTargetsOf list the places a stylus could
 * tap, and checks that list and the way a StylusCursor moves over it. CardLike makes the usual
 * screen out of Control and Box, and a test alters the result before asking for its targets. The
 * cursor tests hand each new list to Show together with the handle of the top window, then step
 * about and look at Current. That handle decides whether the cursor keeps its place, goes back to
 * an earlier one or starts afresh, so it has to match the window the list was made from.
 */
#include <gmock/gmock.h>

#include "platform/screen/StylusCursor.h"
#include "platform/screen/TapTargets.h"
#include "platform/window/WinConst.h"

namespace {

using namespace vnr::screen;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Takes a size where RECT wants edges: Box(7, 34, 195, 13) is {7, 34, 202, 47}, with right and
// bottom just outside the box.
RECT Box(LONG x, LONG y, LONG w, LONG h) {
    return {x, y, x + w, y + h};
}

// The offset keeps Handle(0) from being a null handle: it is 0x1000, so the main window of
// CardLike counts as a real one.
HWND Handle(int n) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + n));
}

// Visible and enabled from the start, so a test switches off just what it is about. The text ends
// in the last digit of the id, so controls 2 and 12 both read "text 2"; tell controls apart by id.
ControlView Control(int id, const char* className, RECT rect, DWORD style = 0) {
    ControlView c;
    c.hwnd = Handle(id);
    c.id = id;
    c.className = className;
    c.text = u"text " + std::u16string(1, static_cast<char16_t>(u'0' + id % 10));
    c.visible = true;
    c.enabled = true;
    c.rect = rect;
    c.style = style;
    return c;
}

// A full-screen window of `lines` tappable labels 13 pixels high, 16 apart,
// with a two-button menu bar.
ScreenView CardLike(int lines) {
    WindowView w;
    w.hwnd = Handle(0);
    w.fullScreen = true;
    w.doneButton = true;
    w.enabled = true;
    w.rect = {0, 26, 240, 294};
    // Ids start at 1 and follow the lines down: line i has id i + 1 and its top at 34 + 16 * i, so
    // id 3 spans y 66 to 79. The expected ids in the tests rest on this.
    for (int i = 0; i < lines; ++i)
        w.controls.push_back(Control(1 + i, "Static", Box(7, 34 + 16 * i, 195, 13), SS_NOTIFY));
    MenuBarView bar;
    // The middle entry, with id 0, is the separator, six pixels wide between buttons 7 and 8.
    bar.buttons = {{7, 0, Box(0, 296, 23, 21)}, {0, -1, Box(23, 296, 6, 21)}, {8, 1, Box(29, 296, 23, 21)}};
    w.menuBar = bar;
    ScreenView view;
    view.windows.push_back(w);
    // Gives the panel's place only. The panel covers nothing until a test sets sipUp as well.
    view.sipRect = {0, 214, 240, 294};
    return view;
}

// Keeps the order of the targets, so a comparison with ElementsAre checks the order of the
// controls as well as the choice.
std::vector<int> ControlIds(const std::vector<TapTarget>& targets) {
    std::vector<int> ids;
    for (const TapTarget& t : targets)
        if (t.kind == TargetKind::Control) ids.push_back(t.id);
    return ids;
}

TEST(TapTargets, TheTopWindowsPlacesGoTopToBottomWithDoneFirstAndTheToolbarLast) {
    const std::vector<TapTarget> targets = TapTargetsOf(CardLike(3));
    // Six is Done, three lines and two buttons. The check has to stop the test when it fails,
    // since the lines below index up to 5.
    ASSERT_EQ(targets.size(), 6u);
    EXPECT_EQ(targets.front().kind, TargetKind::Done);
    EXPECT_THAT(ControlIds(targets), ElementsAre(1, 2, 3));
    EXPECT_EQ(targets[4].kind, TargetKind::ToolbarButton);
    EXPECT_EQ(targets[4].id, 7);
    EXPECT_EQ(targets[5].id, 8) << "the separator is no place to tap";
    EXPECT_EQ(targets[5].place, 2) << "places count buttons, not separators";
}

TEST(TapTargets, OnlyControlsThatTakeATapArePlaces) {
    ScreenView view = CardLike(0);
    auto& controls = view.windows.front().controls;
    controls.push_back(Control(1, "Static", Box(0, 40, 50, 13)));  // a plain label
    controls.push_back(Control(2, "Edit", Box(60, 40, 50, 13)));
    controls.push_back(Control(3, "Button", Box(0, 60, 50, 13)));
    controls.push_back(Control(4, "ComboBox", Box(60, 60, 50, 13)));
    controls.push_back(Control(5, "Button", Box(0, 80, 50, 13)));
    controls.back().enabled = false;
    controls.push_back(Control(6, "Edit", Box(60, 80, 50, 13)));
    controls.back().visible = false;
    controls.push_back(Control(7, "Static", Box(0, 100, 50, 13), SS_NOTIFY));
    // Left out are 1, a label without SS_NOTIFY, 5, which is disabled, and 6, which is hidden.
    // Controls 3 and 4 share a line and come left to right.
    EXPECT_THAT(ControlIds(TapTargetsOf(view)), ElementsAre(2, 3, 4, 7));
}

TEST(TapTargets, TheInputPanelHidesWhatIsUnderItAndOffersItsKeys) {
    ScreenView view = CardLike(13);  // the last lines reach y = 239
    view.sipUp = true;
    const std::vector<TapTarget> targets = TapTargetsOf(view);
    const std::vector<int> ids = ControlIds(targets);
    // Line 12 starts at 210 and shows 4 pixels above the panel: still a place.
    EXPECT_THAT(ids, ElementsAreArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    for (const TapTarget& t : targets) {
        if (t.kind == TargetKind::Control) {
            EXPECT_LE(t.rect.bottom, view.sipRect.top) << t.id;
        }
    }
    std::u16string typed;
    for (const TapTarget& t : targets)
        if (t.kind == TargetKind::PanelKey) typed += t.text;
    // Looks for each character somewhere among the key texts, whatever the layout. Backspace and
    // Enter count as the characters \b and \r.
    for (char16_t c : std::u16string(u"qwertyuiopasdfghjklzxcvbnm1234567890 \b\r"))
        EXPECT_NE(typed.find(c), std::u16string::npos) << static_cast<int>(c);
}

TEST(TapTargets, PanelKeysLieInsideThePanelWithoutOverlapping) {
    const RECT panel{0, 214, 240, 294};
    const std::vector<PanelKey> keys = InputPanelKeys(panel);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RECT& a = keys[i].rect;
        EXPECT_TRUE(a.left >= panel.left && a.right <= panel.right && a.top >= panel.top &&
                    a.bottom <= panel.bottom)
            << keys[i].label.size();
        // Starting at i + 1 compares each pair once. The strict comparisons let neighbours share
        // an edge: one key may end at the x where the next begins.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            const RECT& b = keys[j].rect;
            const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
    }
}

TEST(TapTargets, APopupOffersItsCloseBoxAndNoToolbarOfTheWindowBehind) {
    ScreenView view = CardLike(2);
    WindowView popup;
    popup.hwnd = Handle(50);
    popup.closeBox = true;
    popup.enabled = true;
    popup.rect = {20, 80, 220, 200};
    popup.controls.push_back(Control(9, "Button", Box(90, 170, 60, 20)));
    // The front of the list is the top window, so the popup has to go in there to cover the card.
    view.windows.insert(view.windows.begin(), popup);
    const std::vector<TapTarget> targets = TapTargetsOf(view);
    // The close box and button 9 are all: the card's two lines, its Done and its toolbar must not
    // show through.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].kind, TargetKind::Close);
    EXPECT_EQ(targets[0].rect.right, 217);
    EXPECT_EQ(targets[1].id, 9);
}

TEST(StylusCursor, StartsOnTheFirstControlAndStepsDownAndUpTheLines) {
    StylusCursor cursor;
    cursor.Show(TapTargetsOf(CardLike(4)), Handle(0));
    ASSERT_NE(cursor.Current(), nullptr);
    // Done is first in the list, yet the cursor begins on the first control.
    EXPECT_EQ(cursor.Current()->id, 1);
    std::vector<int> seen;
    // The move is made before the kind is tested, so the step that ends the loop has already put
    // the cursor on the toolbar.
    while (cursor.Move(Direction::Down) && cursor.Current()->kind == TargetKind::Control)
        seen.push_back(cursor.Current()->id);
    EXPECT_THAT(seen, ElementsAre(2, 3, 4));
    EXPECT_EQ(cursor.Current()->kind, TargetKind::ToolbarButton) << "below the last line";
    EXPECT_FALSE(cursor.Move(Direction::Down)) << "nothing below the toolbar";
    // The line's middle is at x 104; button 8 ends at 52 and button 7 at 23, so 8 is nearer. The
    // failed move before this left the cursor where it was.
    EXPECT_EQ(cursor.Current()->id, 8) << "the button nearest under the line";
    EXPECT_TRUE(cursor.Move(Direction::Left));
    EXPECT_EQ(cursor.Current()->id, 7);
    EXPECT_TRUE(cursor.Move(Direction::Right));
    EXPECT_EQ(cursor.Current()->id, 8) << "the next button, not a line far above";
    EXPECT_TRUE(cursor.Move(Direction::Up));
    EXPECT_EQ(cursor.Current()->id, 4);
    while (cursor.Move(Direction::Up)) {
    }
    EXPECT_EQ(cursor.Current()->kind, TargetKind::Done) << "Done, far to the right above the first line";
}

TEST(StylusCursor, NextAndPreviousGoRoundInReadingOrder) {
    StylusCursor cursor;
    const std::vector<TapTarget> targets = TapTargetsOf(CardLike(2));
    cursor.Show(targets, Handle(0));
    std::vector<TargetKind> kinds;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        cursor.Next();
        kinds.push_back(cursor.Current()->kind);
    }
    EXPECT_THAT(kinds, ElementsAre(TargetKind::Control, TargetKind::ToolbarButton, TargetKind::ToolbarButton,
                                   TargetKind::Done, TargetKind::Control));
    cursor.Previous();
    EXPECT_EQ(cursor.Current()->kind, TargetKind::Done);
}

TEST(StylusCursor, KeepsItsPlaceOnARedrawAndStartsAfreshOnAnotherWindow) {
    StylusCursor cursor;
    cursor.Show(TapTargetsOf(CardLike(5)), Handle(0));
    cursor.Move(Direction::Down);
    cursor.Move(Direction::Down);
    ASSERT_EQ(cursor.Current()->id, 3);
    cursor.Show(TapTargetsOf(CardLike(5)), Handle(0));
    EXPECT_EQ(cursor.Current()->id, 3) << "the same place after a redraw";

    // The place went away: the nearest one is taken.
    ScreenView fewer = CardLike(5);
    auto& controls = fewer.windows.front().controls;
    // Takes out id 3, where the cursor stands. Ids 2 and 4 are each 16 pixels away, so either is
    // accepted.
    controls.erase(controls.begin() + 2);
    cursor.Show(TapTargetsOf(fewer), Handle(0));
    ASSERT_NE(cursor.Current(), nullptr);
    EXPECT_TRUE(cursor.Current()->id == 2 || cursor.Current()->id == 4) << cursor.Current()->id;

    ScreenView other = CardLike(5);
    other.windows.front().hwnd = Handle(99);
    cursor.Show(TapTargetsOf(other), Handle(99));
    EXPECT_EQ(cursor.Current()->id, 1) << "a new top window starts on its first control";

    cursor.Show({}, Handle(99));
    // An empty list leaves no current place even though the window is the same, so Current has to
    // be checked before it is used.
    EXPECT_EQ(cursor.Current(), nullptr);
    EXPECT_FALSE(cursor.Move(Direction::Up));
    EXPECT_NE(cursor.Tap(), "") << "nothing to tap";
}

TEST(StylusCursor, IsBackOnTheLineWhoseEditorClosedWhenItsWindowIsOnTopAgain) {
    StylusCursor cursor;
    cursor.Show(TapTargetsOf(CardLike(8)), Handle(0));
    // Five steps down from id 1 reach id 6, the line the card must come back to twice below.
    for (int i = 0; i < 5; ++i) cursor.Move(Direction::Down);
    ASSERT_EQ(cursor.Current()->id, 6);
    // An editor over the card, then another over it.
    ScreenView editor = CardLike(2);
    editor.windows.front().hwnd = Handle(50);
    cursor.Show(TapTargetsOf(editor), Handle(50));
    EXPECT_EQ(cursor.Current()->id, 1) << "the editor starts on its first control";
    cursor.Move(Direction::Down);
    ScreenView question = CardLike(3);
    question.windows.front().hwnd = Handle(60);
    cursor.Show(TapTargetsOf(question), Handle(60));
    EXPECT_EQ(cursor.Current()->id, 1);
    // Going back to window 50 brings back its own place, not the one in window 60: places are kept
    // by window.
    cursor.Show(TapTargetsOf(editor), Handle(50));
    EXPECT_EQ(cursor.Current()->id, 2) << "back where it was in the editor";
    cursor.Show(TapTargetsOf(CardLike(8)), Handle(0));
    EXPECT_EQ(cursor.Current()->id, 6) << "back on the line whose editor closed";
    // The editor closed: a window opened later starts afresh.
    cursor.Show(TapTargetsOf(editor), Handle(50));
    EXPECT_EQ(cursor.Current()->id, 1);
    cursor.Show(TapTargetsOf(CardLike(8)), Handle(0));
    EXPECT_EQ(cursor.Current()->id, 6) << "and the card's line is kept still";
}

TEST(TapTargets, APlaceIsDescribedByWhatItShows) {
    // Only captions take "&" as a mnemonic's mark; typed text and list items
    // show every "&".
    struct Case {
        TargetKind kind;
        const char* className;
        DWORD style;
        std::u16string text;
        std::string described;
    };
    // The first case covers three rules at once: "&&" shows as one "&", a single "&" disappears,
    // and the text stops at the line break. The word in front comes from the kind and class; a
    // Static has none.
    const Case cases[] = {
        {TargetKind::Control, "Static", SS_NOTIFY, u"Company: A&&B &Co\nmore", "Company: A&B Co"},
        {TargetKind::Control, "Static", SS_NOTIFY | SS_NOPREFIX, u"Smith & Co", "Smith & Co"},
        {TargetKind::Control, "Button", 0, u"&Open", "button Open"},
        {TargetKind::Control, "Edit", 0, u"Smith & Co && Sons", "box Smith & Co && Sons"},
        {TargetKind::Control, "ComboBox", 0, u"Smith & Co", "list Smith & Co"},
        {TargetKind::ListItem, "", 0, u"Smith & Co", "item Smith & Co"},
    };
    for (const Case& c : cases) {
        TapTarget target;
        target.kind = c.kind;
        target.className = c.className;
        target.style = c.style;
        target.text = c.text;
        EXPECT_EQ(DescribeTarget(target), c.described);
    }
    TapTarget key;
    key.kind = TargetKind::PanelKey;
    key.text = u"\b";
    EXPECT_EQ(DescribeTarget(key), "key Backspace");
    // The 3 in the name is the second argument, used when the command 40000 yields nothing better.
    EXPECT_EQ(ToolbarButtonName(40000, 3), "button 3") << "a command with no string and no name";
}

}  // namespace
