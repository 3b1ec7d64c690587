// The drop-down list of a CBS_DROPDOWNLIST combo box: opened by a tap or the
// keys, where it lies and how much it shows, what a tap on it or beside it
// does, the keys while it is open, and Shift-Tab in the dialog around it.
#include <gmock/gmock.h>

#include <string>

#include "DialogFixture.h"
#include "platform/window/ComboListParts.h"
#include "platform/window/Controls.h"

namespace vnr::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

bool Dropped(HWND combo) {
    return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

int Selected(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// A tap at a point of the screen, taken by the combo box as its open list
// takes every tap of the dialog.
void TapScreenPoint(HWND combo, POINT p) {
    // Mouse messages carry client coordinates, so the screen position of the client origin is
    // taken off the point first. A point of the open list lies outside the box itself, and above
    // it the offset is negative. The WORD cast keeps the low 16 bits, so -10 is sent as 0xFFF6 and
    // is -10 again when that half is read as signed.
    POINT origin{0, 0};
    ClientToScreen(combo, &origin);
    LPARAM at = MAKELPARAM(static_cast<WORD>(p.x - origin.x), static_cast<WORD>(p.y - origin.y));
    // The tap is only queued here. A caller has to Settle before it looks at what the tap did.
    PostMessageW(combo, WM_LBUTTONDOWN, 0, at);
    PostMessageW(combo, WM_LBUTTONUP, 0, at);
}

// The middle of row `row` of the open list.
POINT RowPoint(HWND combo, int row) {
    // The list is worked out anew from the window on each call, so the row is placed where the
    // list lies now. The result of Find is dereferenced, so `combo` must still exist.
    win::ComboList list = win::ComboListOf(*win::Find(combo));
    // The 1 steps over the upper border line. Row 2 therefore gives top + 1 + 2 row heights + half
    // a row height. The row is not checked against the rows shown.
    return POINT{list.rect.left + 20,
                 list.rect.top + 1 + row * win::kListRowHeight + win::kListRowHeight / 2};
}

// A test calls Open first, since that creates the dialog and sets m_dlg, then acts on the combo
// box, settles the queue and reads ComboNotes. The recording starts after the list is filled, so
// the notes hold just what the test itself caused.
class DropDownTest : public DialogTest {
protected:
    // The layout dialog's sorted list with `count` items "item 00", "item 01", ...
    // the first one selected, and the notifications recorded from here on.
    HWND Open(int count) {
        m_dlg = Create(IDD_LAYOUT);
        HWND combo = GetDlgItem(m_dlg, IDC_LIST);
        for (int i = 0; i < count; ++i) {
            // Two digits keep the sorted order equal to the order of adding: "item 02" comes
            // before "item 10", whereas "item 2" would come after it. This holds for up to 100
            // items; index 29 gives "item 29".
            std::u16string name =
                u"item " + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // Cleared last, so that nothing recorded while the dialog was created and filled counts as
        // a notification of the test.
        received.clear();
        return combo;
    }
    // Focus notifications are left out because a tap on the box also moves the focus, which is not
    // what these tests compare. The remaining codes keep their order and their repeats, so a
    // notification sent twice shows up.
    std::vector<int> ComboNotes() const {
        std::vector<int> codes;
        for (const auto& [id, code] : Commands()) {
            if (id == IDC_LIST && code != CBN_SETFOCUS && code != CBN_KILLFOCUS) {
                codes.push_back(code);
            }
        }
        return codes;
    }
    HWND m_dlg = nullptr;
};

TEST_F(DropDownTest, ATapOnTheBoxOpensItsListBelowItOverTheDialog) {
    HWND combo = Open(3);
    Tap(combo);
    Settle();
    ASSERT_TRUE(Dropped(combo));
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_THAT(ComboNotes(), ElementsAre(CBN_DROPDOWN));
    RECT box{};
    GetWindowRect(combo, &box);
    // The edges of a RECT on the right and bottom lie just outside it, so a top equal to the box's
    // bottom means that the list touches the box without gap or overlap. The 2 in the height below
    // is one border line above the rows and one under them.
    win::ComboList list = win::ComboListOf(*win::Find(combo));
    EXPECT_EQ(list.rect.top, box.bottom);
    EXPECT_EQ(list.rect.left, box.left);
    EXPECT_EQ(list.rect.right, box.right);
    EXPECT_EQ(list.rows, 3) << "no more rows than items";
    EXPECT_EQ(list.rect.bottom - list.rect.top, 3 * win::kListRowHeight + 2);
    EXPECT_FALSE(list.scrolls);

    Tap(combo);
    Settle();
    EXPECT_FALSE(Dropped(combo)) << "a second tap on the box closes it";
    EXPECT_EQ(Selected(combo), 0);
}

TEST_F(DropDownTest, AListLongerThanTheTemplateAllowsScrolls) {
    // The template gives the box 57 units with its list: five rows below the box.
    HWND combo = Open(30);
    Tap(combo);
    Settle();
    win::ComboList list = win::ComboListOf(*win::Find(combo));
    EXPECT_EQ(list.rows, 5);
    EXPECT_TRUE(list.scrolls);
    // The selection starts at 0, so 29 steps reach the last of the 30 items. With five rows, items
    // 25 to 29 are then in view, which is why the top index is 30 - 5 = 25. Home has to bring the
    // view back along with the selection.
    for (int i = 0; i < 29; ++i) {
        PostKey(combo, VK_DOWN);
    }
    Settle();
    EXPECT_EQ(Selected(combo), 29);
    EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 25) << "the last item shows on the last row";
    PostKey(combo, VK_HOME);
    Settle();
    EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(DropDownTest, AListThatHasNoRoomBelowOpensAboveTheBox) {
    HWND combo = Open(4);
    RECT dlgRect{};
    GetWindowRect(m_dlg, &dlgRect);
    // Only the upper edge changes. MoveWindow takes a width and a height, not edges, so both are
    // computed from the old rectangle. The box is measured after the move, since its screen
    // position moves with the dialog.
    MoveWindow(m_dlg, dlgRect.left, 200, dlgRect.right - dlgRect.left, dlgRect.bottom - dlgRect.top, TRUE);
    Tap(combo);
    Settle();
    RECT box{};
    GetWindowRect(combo, &box);
    win::ComboList list = win::ComboListOf(*win::Find(combo));
    // This mirrors the case below the box: the list's lower edge touches the box's upper one. All
    // four items still show, and the list must not reach above the work area.
    EXPECT_EQ(list.rect.bottom, box.top);
    EXPECT_EQ(list.rows, 4);
    EXPECT_GE(list.rect.top, win::kWorkArea.top);
}

// The notes are compared whole and in order, from the tap that opens the list to its closing.
struct ListTapCase {
    const char* what;
    int row;       // of the open list; -1: a tap below the list, outside it
    int selected;  // afterwards
    std::vector<int> notes;
};

// The cases differ in how the list ends. A row other than the selected one adds CBN_SELCHANGE
// before CBN_SELENDOK, and the selected row ends with CBN_SELENDOK alone. A tap outside reports
// CBN_SELENDCANCEL and leaves item 0 selected. CBN_CLOSEUP comes last in all three.
TEST_F(DropDownTest, ATapOnAnItemChoosesItAndATapElsewhereOnlyCloses) {
    const ListTapCase cases[] = {
        {"another item", 2, 2, {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}},
        {"the selected item", 0, 0, {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}},
        {"outside the list", -1, 0, {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}},
    };
    for (const ListTapCase& c : cases) {
        ResetScreen();
        HWND combo = Open(3);
        Tap(combo);
        Settle();
        ASSERT_TRUE(Dropped(combo)) << c.what;
        // Read while the list is open, before the tap that closes it, because the outside point is
        // measured from the list's own edges: 5 in from the left and 3 below the bottom.
        win::ComboList list = win::ComboListOf(*win::Find(combo));
        POINT p = c.row >= 0 ? RowPoint(combo, c.row) : POINT{list.rect.left + 5, list.rect.bottom + 3};
        TapScreenPoint(combo, p);
        Settle();
        EXPECT_FALSE(Dropped(combo)) << c.what;
        EXPECT_EQ(Selected(combo), c.selected) << c.what;
        EXPECT_EQ(ComboNotes(), c.notes) << c.what;
        // The tap that closes the list is used up by it and must not go on as a click of the OK
        // button.
        EXPECT_THAT(Commands(), Not(Contains(Pair(IDOK, BN_CLICKED))))
            << c.what << ": the tap went to no button";
    }
}

TEST_F(DropDownTest, ATapOnTheScrollBarScrollsByAPage) {
    HWND combo = Open(12);
    Tap(combo);
    Settle();
    win::ComboList list = win::ComboListOf(*win::Find(combo));
    // A point close to the lower right corner lies on the scroll bar, not on a row. With five rows
    // a page is 5 - 1 = 4 items, so the top index goes from 0 to 4 and the item that was on the
    // last row is now on the first.
    POINT lower{list.rect.right - 4, list.rect.bottom - 4};
    TapScreenPoint(combo, lower);
    Settle();
    EXPECT_TRUE(Dropped(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 4) << "down by the rows less one";
    // The first row now shows item 4, so a tap there has to select 4. A row taken as an item index
    // without adding the top index would select 0.
    TapScreenPoint(combo, RowPoint(combo, 0));
    Settle();
    EXPECT_EQ(Selected(combo), 4);
}

// The keys are posted in the order given. The other fields are what must hold once all of them
// have been taken.
struct ListKeyCase {
    const char* what;
    std::vector<std::pair<UINT, UINT>> keys;  // message, key
    bool dropped;
    int selected;
    bool okPressed;  // the dialog's default button
};

// Enter and Escape part after the same Down: the selection goes from 0 to 1, Enter keeps the 1 and
// Escape restores the 0 from when the list opened. Alt+Up keeps what End reached, item 2 of three.
// Enter reaches the default button only in the last case, where the list was never open.
TEST_F(DropDownTest, KeysOpenMoveChooseAndCloseWithoutEndingTheDialog) {
    const ListKeyCase cases[] = {
        {"F4 opens", {{WM_KEYDOWN, VK_F4}}, true, 0, false},
        {"Space opens", {{WM_KEYDOWN, VK_SPACE}}, true, 0, false},
        {"Alt+Down opens", {{WM_SYSKEYDOWN, VK_DOWN}}, true, 0, false},
        {"Down and Enter choose",
         {{WM_KEYDOWN, VK_F4}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_RETURN}},
         false,
         1,
         false},
        {"Down and Escape go back",
         {{WM_KEYDOWN, VK_F4}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_ESCAPE}},
         false,
         0,
         false},
        {"Alt+Up closes on the item",
         {{WM_SYSKEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_END}, {WM_SYSKEYDOWN, VK_UP}},
         false,
         2,
         false},
        {"Enter on the closed box is the dialog's", {{WM_KEYDOWN, VK_RETURN}}, false, 0, true},
    };
    for (const ListKeyCase& c : cases) {
        ResetScreen();
        HWND combo = Open(3);
        SetFocus(combo);
        // Cleared a second time, because setting the focus can itself record notifications after
        // Open has cleared them.
        received.clear();
        for (auto [message, key] : c.keys) {
            // The low word of lParam is the repeat count, 1. A key pressed with Alt comes as
            // WM_SYSKEYDOWN and also carries the bit that says Alt is down.
            PostMessageW(combo, message, key, message == WM_SYSKEYDOWN ? 1 | KF_ALTDOWN_BIT : 1);
        }
        Settle();
        EXPECT_EQ(Dropped(combo), c.dropped) << c.what;
        EXPECT_EQ(Selected(combo), c.selected) << c.what;
        bool okPressed = false;
        for (const auto& [id, code] : Commands()) {
            okPressed = okPressed || (id == IDOK && code == BN_CLICKED);
        }
        EXPECT_EQ(okPressed, c.okPressed) << c.what << ": Enter in an open list is the list's";
    }
}

TEST_F(DropDownTest, TheListClosesWhenTheFocusLeavesTheBox) {
    HWND combo = Open(3);
    Tap(combo);
    // Moving to item 1 first makes the last check tell something: were the list closed as Escape
    // closes it, the selection would be 0 again. Tab then goes on from the list to OK, the next
    // tab stop after wrapping around.
    PostKey(combo, VK_DOWN);
    Settle();
    ASSERT_TRUE(Dropped(combo));
    PostKey(combo, VK_TAB);
    Settle();
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(GetFocus(), GetDlgItem(m_dlg, IDOK));
    EXPECT_EQ(Selected(combo), 1) << "the list closes as it is";
}

// Every front end draws the open list's parts where ComboListPartsOf puts
// them: a tap on the middle of each must land on what it shows.
TEST_F(DropDownTest, ATapOnEachPartOfTheOpenListIsTakenAsThatPart) {
    // Three items fit without a scroll bar and thirty do not, so both layouts are checked.
    for (const int count : {3, 30}) {
        SCOPED_TRACE(count);
        HWND combo = Open(count);
        Tap(combo);
        Settle();
        ASSERT_TRUE(Dropped(combo));
        // `w` refers to the window itself, so ResetScreen stands at the end of the pass, after its
        // last use.
        const win::Window& w = *win::Find(combo);
        const win::ComboList list = win::ComboListOf(w);
        EXPECT_EQ(list.scrolls, count > list.rows);
        const win::ComboListParts parts = win::ComboListPartsOf(list.rect, list.scrolls);
        // Halving the sum rounds down for positive coordinates: edges 10 and 21 give 15, still
        // inside.
        auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
        for (int row = 0; row < list.rows; ++row) {
            EXPECT_EQ(win::ComboListHit(w, middle(parts.Row(row))), row) << "row " << row;
        }
        if (list.scrolls) {
            EXPECT_EQ(win::ComboListHit(w, middle(parts.scrollUp)), win::kListScrollUp);
            EXPECT_EQ(win::ComboListHit(w, middle(parts.scrollDown)), win::kListScrollDown);
            // The right edge is exclusive, so equal values mean that the rows touch the bar
            // without sharing a pixel column with it.
            EXPECT_LE(parts.Row(list.rows - 1).right, parts.scrollBar.left) << "the rows end at the bar";
        }
        EXPECT_LE(parts.Row(list.rows - 1).bottom, list.rect.bottom - 1) << "the last row inside the border";
        ResetScreen();
    }
}

// Both fields are control ids: where the focus starts and where one Shift-Tab must take it.
struct ShiftTabCase {
    int from;
    int to;
};

TEST_F(DialogTest, ShiftTabWalksTheTabStopsBackwards) {
    // Tab stops in order: OK, the name box, the list (Cancel is disabled).
    const ShiftTabCase cases[] = {
        {IDOK, IDC_LIST},
        {IDC_LIST, IDC_NAME_BOX},
        {IDC_NAME_BOX, IDOK},
    };
    for (const ShiftTabCase& c : cases) {
        ResetScreen();
        HWND dlg = Create(IDD_LAYOUT);
        SetFocus(GetDlgItem(dlg, c.from));
        // Shift goes down before Tab and up after it, and all of it is queued before Settle.
        // GetFocus therefore names the same control each time, and Shift's key-up is taken when
        // the focus has already moved on.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_SHIFT, 1);
        PostKey(GetFocus(), VK_TAB);
        PostMessageW(GetFocus(), WM_KEYUP, VK_SHIFT, 1);
        Settle();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to) << "from " << c.from;
        EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "Shift is up again";
    }
}

TEST_F(DialogTest, AKeyStillComesUpWhenItsWindowIsGoneBeforeIt) {
    // Shift held while Enter ends the dialog: Shift's key-up was posted to a
    // control that no longer exists when it is taken.
    HWND first = Create(IDD_LAYOUT);
    // LOWORD of wParam is the id of the control in a WM_COMMAND. The dialog is destroyed while
    // Enter is being handled, so its controls are gone before the messages still queued for them
    // are taken.
    handler = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            DestroyWindow(hwnd);
            return TRUE;
        }
        return std::nullopt;
    };
    SetFocus(GetDlgItem(first, IDC_NAME_BOX));
    // The handle is kept because Shift's key-up must go to this same control. It is still alive
    // when the messages are posted and gone by the time the last one is taken.
    const HWND box = GetFocus();
    PostMessageW(box, WM_KEYDOWN, VK_SHIFT, 1);
    PostKey(box, VK_RETURN);
    PostMessageW(box, WM_KEYUP, VK_SHIFT, 1);
    Settle();
    ASSERT_FALSE(IsWindow(first)) << "Enter ended the dialog";
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0) << "Shift is up";

    // The next dialog's Tab goes forwards: OK, then the name box.
    handler = nullptr;
    // Were Shift still held to be down, this Tab would go backwards, from OK to the list. Landing
    // on the name box shows the key state as the dialog code sees it.
    HWND next = Create(IDD_LAYOUT);
    SetFocus(GetDlgItem(next, IDOK));
    PostKey(GetFocus(), VK_TAB);
    Settle();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_NAME_BOX);
}

TEST_F(DialogTest, SpaceOnAFocusedButtonClicksIt) {
    HWND dlg = Create(IDD_LAYOUT);
    // The key is posted to whatever has the focus, so the test means nothing unless OK has it from
    // the start. ElementsAre then asks for exactly one click from one press.
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    received.clear();
    PostKey(GetFocus(), VK_SPACE);
    Settle();
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDOK, BN_CLICKED)));
}

}  // namespace
}  // namespace vnr::test
