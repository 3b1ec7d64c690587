// Taps and keys in dialogs: notifications of the controls, Tab, Enter,
// Escape and the arrows, editing in an edit box.
#include <gmock/gmock.h>

#include "DialogFixture.h"

namespace vnr::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::Pair;

TEST_F(DialogTest, ATapOnANotifyingLabelTellsTheDialog) {
    HWND dlg = Create(IDD_LABELS);
    Tap(GetDlgItem(dlg, IDC_TAPPABLE));
    // ElementsAre allows no further command, so this second tap must leave the dialog untold.
    Tap(GetDlgItem(dlg, IDC_PLAIN));
    Settle();
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDC_TAPPABLE, STN_CLICKED)));
}

// The focus starts on the first choice of this dialog, so finding it on the second shows that the
// tap moved it. The click must come exactly once.
TEST_F(DialogTest, ATapOnAButtonTakesTheFocusAndClicksIt) {
    HWND dlg = Create(IDD_GROUPS);
    HWND two = GetDlgItem(dlg, IDC_SECOND_CHOICE);
    Tap(two);
    Settle();
    EXPECT_EQ(GetFocus(), two);
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDC_SECOND_CHOICE, BN_CLICKED)));
}

TEST_F(DialogTest, AnEditBoxTellsOfTheFocusAndOfEveryChange) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    received.clear();
    Tap(edit);
    // Each character is reported on its own, EN_UPDATE before EN_CHANGE. Two characters and the
    // focus make 1 + 2 * 2 = 5 notifications; taking both characters as one change would give
    // three.
    PostChars(edit, u"ab");
    Settle();
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDC_NAME_BOX, EN_SETFOCUS), Pair(IDC_NAME_BOX, EN_UPDATE),
                                        Pair(IDC_NAME_BOX, EN_CHANGE), Pair(IDC_NAME_BOX, EN_UPDATE),
                                        Pair(IDC_NAME_BOX, EN_CHANGE)));
    EXPECT_EQ(TextOf(edit), u"ab");
}

// Whatever is in `typed` goes in first and the backspaces follow. The box holds "Home" before
// either.
struct EditCase {
    const char* what;
    bool tabInto;  // else a tap
    std::u16string typed;
    int backspaces;
    std::u16string expected;
};

// The way into the box decides what the first key acts on. After Tab all of "Home" is selected, so
// "Away" replaces it and a single backspace empties the box. After a tap the caret stands behind
// the e, so two backspaces leave "Ho". U+1F600 takes two UTF-16 units, and one backspace has to
// remove both, or half a character would stay behind "Home".
TEST_F(DialogTest, TypingReplacesTheSelectionOrGoesToTheCaret) {
    const EditCase cases[] = {
        {"a tap puts the caret at the end", false, u"st", 0, u"Homest"},
        {"Tab selects the whole text", true, u"Away", 0, u"Away"},
        {"backspace at the end", false, u"", 2, u"Ho"},
        {"backspace on a selection clears it", true, u"", 1, u""},
        {"characters outside the basic plane go as one", false, u"\U0001F600", 1, u"Home"},
        {"no length limit", false, std::u16string(600, u'x'), 0, u"Home" + std::u16string(600, u'x')},
    };
    for (const EditCase& c : cases) {
        ResetScreen();
        HWND dlg = Create(IDD_LAYOUT);
        HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
        // Set before the box gets the focus, because the focus is what selects the text or places
        // the caret.
        SetWindowTextW(edit, u"Home");
        if (c.tabInto) {
            PostKey(GetDlgItem(dlg, IDOK), VK_TAB);
            // The focus has to arrive before it can be checked. The tap needs no Settle of its
            // own: it is taken ahead of the characters posted after it.
            Settle();
            ASSERT_EQ(GetFocus(), edit) << c.what;
        } else {
            Tap(edit);
        }
        PostChars(edit, c.typed);
        for (int i = 0; i < c.backspaces; ++i) {
            PostKey(edit, VK_BACK);
        }
        Settle();
        EXPECT_EQ(TextOf(edit), c.expected) << c.what;
    }
}

// The keys come first, then the text, so `expected` shows where the caret stood after the last
// key.
struct CaretCase {
    const char* what;
    std::vector<UINT> keys;
    std::u16string typed;
    std::u16string expected;
};

// A tap puts the caret at 4, behind "Home". Two Lefts take it to 2, so "-" gives "Ho-me"; a Right
// after them makes it 3 and gives "Hom-e". Delete removes the character after the caret, so it
// does nothing at 4 and takes the H at 0. Left at 0 stays at 0.
TEST_F(DialogTest, TheCaretKeysMoveWhereTypingGoes) {
    const CaretCase cases[] = {
        {"Home", {VK_HOME}, u">", u">Home"},
        {"Left twice", {VK_LEFT, VK_LEFT}, u"-", u"Ho-me"},
        {"Left then Right", {VK_LEFT, VK_LEFT, VK_RIGHT}, u"-", u"Hom-e"},
        {"Delete after Home", {VK_HOME, VK_DELETE}, u"", u"ome"},
        {"Delete at the end does nothing", {VK_DELETE}, u"", u"Home"},
        {"Left past the start stays at the start", {VK_HOME, VK_LEFT}, u"<", u"<Home"},
        {"End after Home", {VK_HOME, VK_END}, u"!", u"Home!"},
    };
    for (const CaretCase& c : cases) {
        ResetScreen();
        HWND dlg = Create(IDD_LAYOUT);
        HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
        SetWindowTextW(edit, u"Home");
        Tap(edit);
        for (UINT key : c.keys) {
            PostKey(edit, key);
        }
        PostChars(edit, c.typed);
        Settle();
        EXPECT_EQ(TextOf(edit), c.expected) << c.what;
        // In a dialog the arrows otherwise move the focus among the controls of a group, so the
        // edit box has to keep them for its caret.
        EXPECT_EQ(GetFocus(), edit) << c.what << ": the arrows stay in the edit box";
    }
}

TEST_F(DialogTest, AnEditBoxWithALimitRefusesWhatGoesPastIt) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    // The limit counts what the box holds, not single keystrokes: a, b and c fit, and d is dropped
    // without disturbing them.
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    Tap(edit);
    PostChars(edit, u"abcd");
    Settle();
    EXPECT_EQ(TextOf(edit), u"abc");
}

TEST_F(DialogTest, TabWalksTheTabStopsAndWrapsAround) {
    HWND dlg = Create(IDD_LAYOUT);
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) {
        // The next Tab goes to whatever has the focus by then, so each one is settled before
        // GetFocus is asked again. The third wraps from the list back to OK.
        PostKey(GetFocus(), VK_TAB);
        Settle();
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_THAT(visited, ElementsAre(IDC_NAME_BOX, IDC_LIST, IDOK));
}

// A first value of 0 in `command` stands for no command expected.
struct KeyCase {
    const char* what;
    int focusId;  // 0: the dialog itself has the keys
    UINT key;
    std::pair<int, int> command;
};

TEST_F(DialogTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels) {
    const KeyCase cases[] = {
        {"Enter in the edit box: the default button", IDC_NAME_BOX, VK_RETURN, {IDOK, BN_CLICKED}},
        {"Enter with no focus: the default button", 0, VK_RETURN, {IDOK, BN_CLICKED}},
        {"Escape: IDCANCEL, even with Cancel disabled no command", IDC_NAME_BOX, VK_ESCAPE, {0, 0}},
    };
    for (const KeyCase& c : cases) {
        ResetScreen();
        received.clear();
        HWND dlg = Create(IDD_LAYOUT);
        // With a null handle no control has the focus, and the key is then posted to the dialog
        // itself.
        SetFocus(c.focusId == 0 ? nullptr : GetDlgItem(dlg, c.focusId));
        PostKey(c.focusId == 0 ? dlg : GetDlgItem(dlg, c.focusId), c.key);
        Settle();
        std::vector<std::pair<int, int>> commands = Commands();
        if (c.command.first == 0) {
            // Only a click of IDCANCEL is ruled out. Other commands may be there, such as the edit
            // box telling of the focus it was given.
            EXPECT_THAT(commands, Not(Contains(Pair(IDCANCEL, BN_CLICKED)))) << c.what;
        } else {
            // Contains rather than ElementsAre, for the same reason: focusing the edit box adds
            // notifications of its own.
            EXPECT_THAT(commands, Contains(Pair(c.command.first, c.command.second))) << c.what;
        }
    }
}

TEST_F(DialogTest, EscapeSendsIdCancelAndEnterTheFocusedButton) {
    HWND dlg = Create(IDD_GROUPS);
    HWND three = GetDlgItem(dlg, IDC_THIRD_CHOICE);
    SetFocus(three);
    // Enter presses the button that has the focus, here the third choice. Nothing in this test
    // ends the dialog on that click, so Escape still finds it and gives the second command.
    PostKey(three, VK_RETURN);
    PostKey(three, VK_ESCAPE);
    Settle();
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDC_THIRD_CHOICE, BN_CLICKED), Pair(IDCANCEL, BN_CLICKED)));
}

TEST_F(DialogTest, ArrowsMoveWithinAGroupAndWrapInsideIt) {
    HWND dlg = Create(IDD_GROUPS);
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, IDC_FIRST_CHOICE));
    std::vector<int> visited;
    // From the first choice, three Downs visit the second, the third and the first again. The Up
    // then wraps the other way, from the first to the third.
    for (UINT key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
        PostKey(GetFocus(), key);
        Settle();
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_THAT(visited,
                ElementsAre(IDC_SECOND_CHOICE, IDC_THIRD_CHOICE, IDC_FIRST_CHOICE, IDC_THIRD_CHOICE));
}

TEST_F(DialogTest, ArrowsInAComboBoxChangeItsSelection) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    // Added out of order on purpose: the sorted list holds a, b, c, so index 0 is "a" although "b"
    // was added first.
    for (LPCWSTR name : {u"b", u"a", u"c"}) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    Tap(list);
    // Nothing is selected yet, so the first Down goes to index 0, the second to 1, and Up returns
    // to 0. That makes three CBN_SELCHANGE. No CBN_CLOSEUP is expected, since nothing here closes
    // the list.
    PostKey(list, VK_DOWN);
    PostKey(list, VK_DOWN);
    PostKey(list, VK_UP);
    Settle();
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(list), u"a");
    EXPECT_THAT(Commands(), ElementsAre(Pair(IDC_LIST, CBN_SETFOCUS), Pair(IDC_LIST, CBN_DROPDOWN),
                                        Pair(IDC_LIST, CBN_SELCHANGE), Pair(IDC_LIST, CBN_SELCHANGE),
                                        Pair(IDC_LIST, CBN_SELCHANGE)))
        << "the tap opens the list, in which the arrows select as they move";
}

}  // namespace
}  // namespace vnr::test
