// The combo box's list and the way a label shows its ampersands.
#include <gmock/gmock.h>

#include "DialogFixture.h"
#include "platform/window/PrefixText.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;

// Reads the list back through the messages alone. CB_GETLBTEXTLEN leaves out the terminating zero,
// but CB_GETLBTEXT writes it as well: it lands on the string's own terminator, where a zero is the
// one value that may be written.
std::vector<std::u16string> Items(HWND combo) {
    std::vector<std::u16string> items;
    auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::u16string text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)), u'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        items.push_back(text);
    }
    return items;
}

// The result is the index the item has right after this call, which a later insert above it can
// change.
LRESULT Add(HWND combo, LPCWSTR text) {
    return SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

TEST_F(DialogTest, ASortedComboBoxListsNamesInCaseInsensitiveOrder) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    std::vector<LRESULT> positions;
    for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
        positions.push_back(Add(list, name));
    }
    // Places at the moment of adding, not the final ones: zeta enters an empty list at 0, Alpha
    // goes before it at 0, and mid goes between them at 1.
    EXPECT_THAT(positions, ElementsAre(0, 0, 1));
    EXPECT_THAT(Items(list), ElementsAre(u"Alpha", u"mid", u"zeta"));
}

TEST_F(DialogTest, ASortedComboBoxOrdersAccentedNamesAsALocaleDoesAndSaysWhereEachWent) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    std::vector<LRESULT> positions;
    for (LPCWSTR name : {u"\u00c9mile", u"zeta", u"Adam", u"\u00e9milie", u"Zo\u00eb"}) {
        positions.push_back(Add(list, name));
    }
    EXPECT_THAT(positions, ElementsAre(0, 1, 0, 2, 4));
    EXPECT_THAT(Items(list), ElementsAre(u"Adam", u"\u00c9mile", u"\u00e9milie", u"zeta", u"Zo\u00eb"));
    // CB_DELETESTRING answers with the number of items left, not with an index: five less one.
    EXPECT_EQ(SendMessageW(list, CB_DELETESTRING, 1, 0), 4);
    EXPECT_THAT(Items(list), ElementsAre(u"Adam", u"\u00e9milie", u"zeta", u"Zo\u00eb"));
    EXPECT_EQ(SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"last")), 0)
        << "an insert at a place goes there, sorted or not";
    EXPECT_THAT(Items(list), ElementsAre(u"last", u"Adam", u"\u00e9milie", u"zeta", u"Zo\u00eb"));
}

TEST_F(DialogTest, TheComboBoxFindsAnItemByItsBeginningOrWholeTextWithoutRegardToCase) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    for (LPCWSTR name : {u"Home", u"homework", u"Work", u"Holiday"}) {
        Add(list, name);
    }
    ASSERT_THAT(Items(list), ElementsAre(u"Holiday", u"Home", u"homework", u"Work"));
    // The start is the item before the first one looked at, so -1 begins at the top. The search
    // wraps around and tries the start item last: "hom" from 2 looks at Work, Holiday and then
    // Home, giving 1, and the exact "home" from 1 goes all the way round to find 1 again.
    const struct {
        UINT message;
        int start;
        std::u16string text;
        LRESULT found;
    } cases[] = {
        {CB_FINDSTRING, -1, u"HOM", 1},
        {CB_FINDSTRING, 1, u"hom", 2},
        {CB_FINDSTRING, 2, u"hom", 1},
        {CB_FINDSTRING, -1, u"ho", 0},
        {CB_FINDSTRING, -1, u"homeworks", CB_ERR},
        {CB_FINDSTRING, -1, u"x", CB_ERR},
        {CB_FINDSTRINGEXACT, -1, u"HOME", 1},
        {CB_FINDSTRINGEXACT, 1, u"home", 1},
        {CB_FINDSTRINGEXACT, -1, u"hom", CB_ERR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageW(list, c.message, static_cast<WPARAM>(c.start),
                               reinterpret_cast<LPARAM>(c.text.c_str())),
                  c.found)
            << (c.message == CB_FINDSTRING ? "CB_FINDSTRING " : "CB_FINDSTRINGEXACT ") << c.start;
    }
    // CB_SELECTSTRING matches a beginning as CB_FINDSTRING does, then selects what it found, so
    // the index, the selection and the box's text must all agree on Work.
    EXPECT_EQ(SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"wo")),
              3);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(TextOf(list), u"Work");
    EXPECT_EQ(SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"zz")),
              CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 3) << "no match leaves the selection";
}

TEST_F(DialogTest, AnUnsortedComboBoxKeepsTheOrderOfAdding) {
    HWND dlg = Create(IDD_LAYOUT);
    // CBS_SORT is left out of the style, so CB_ADDSTRING puts each name at the end.
    HWND plain = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 50, 20,
                                 dlg, 77, nullptr, nullptr);
    for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
        Add(plain, name);
    }
    EXPECT_THAT(Items(plain), ElementsAre(u"zeta", u"Alpha", u"mid"));
}

TEST_F(DialogTest, TheComboBoxSelectionAndItsErrors) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR) << "nothing selected at first";
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXTLEN, 0, 0), CB_ERR) << "no item in an empty list";
    for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
        Add(list, name);
    }
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    // The index is one in the sorted list Alpha, mid, zeta, not in the order of adding.
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(TextOf(list), u"zeta") << "the box shows the selected item";
    // beta goes in at 1, above the selected zeta, which moves from 2 to 3.
    EXPECT_EQ(Add(list, u"beta"), 1);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 3) << "the selection follows its item";
    EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR) << "a bad index clears the selection";
    EXPECT_EQ(TextOf(list), u"");
    // Filled with a character other than zero, so that even a lone terminator written by the
    // failing call would show.
    WCHAR guard[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(guard)), CB_ERR);
    EXPECT_EQ(guard[0], u'#') << "a bad index writes nothing";
    // With beta added the list is Alpha, beta, mid, zeta, which puts mid at 2.
    EXPECT_EQ(
        SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"MID")), 2);
}

// An item added before, at or after the selected index: the selection
// stays on the item it was on, wherever the new one lands.
TEST_F(DialogTest, TheComboBoxSelectionFollowsItsItemWhereverOneIsAdded) {
    // beta and lima both sort to index 1, the place mid held, and push mid to 2; omega sorts to 2,
    // below mid, which stays at 1.
    struct InsertCase {
        const char* behaviour;
        LPCWSTR added;  // into the sorted list alpha, mid, zeta, with mid selected
        int expectedSelection;
    };
    const InsertCase cases[] = {
        {"added before the selected item", u"beta", 2},
        {"added at the selected index", u"lima", 2},
        {"added after the selected item", u"omega", 1},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        HWND dlg = Create(IDD_LAYOUT);
        HWND list = GetDlgItem(dlg, IDC_LIST);
        for (LPCWSTR name : {u"zeta", u"alpha", u"mid"}) {
            Add(list, name);
        }
        // An ASSERT, because the checks after it mean nothing unless mid is the selected item.
        ASSERT_EQ(SendMessageW(list, CB_SETCURSEL, 1, 0), 1);
        Add(list, c.added);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), c.expectedSelection);
        EXPECT_EQ(TextOf(list), u"mid") << "the box still shows the selected item";
        DestroyWindow(dlg);
    }
    // An unsorted box given an index: the item at that index moves down one.
    HWND dlg = Create(IDD_LAYOUT);
    HWND plain = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 50, 20,
                                 dlg, 78, nullptr, nullptr);
    for (LPCWSTR name : {u"one", u"two", u"three"}) {
        Add(plain, name);
    }
    ASSERT_EQ(SendMessageW(plain, CB_SETCURSEL, 1, 0), 1);
    // The list becomes one, new, two, three: the new item takes index 1, and the selected two goes
    // on to 2.
    EXPECT_EQ(SendMessageW(plain, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"new")), 1);
    EXPECT_EQ(SendMessageW(plain, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(plain), u"two");
}

// The underline is an index into the shown text, not the raw one, and -1 when no character is
// marked.
struct PrefixCase {
    std::u16string_view raw;
    bool noPrefix;
    std::u16string_view shown;
    int underline;
};

TEST(LabelText, AmpersandsMarkTheNextCharacterUnlessSsNoPrefix) {
    // Pairs are taken from the left: in "A&&&B" the first two ampersands show one, and the third
    // marks B, at index 2 of "A&B". A single ampersand is dropped and marks whatever follows, even
    // a space: "Acme & Co" keeps both its spaces and marks the second, at 5. At the end of the
    // text there is nothing to mark.
    const PrefixCase cases[] = {
        {u"Card &Name:", false, u"Card Name:", 5},
        {u"Smith && Sons", false, u"Smith & Sons", -1},
        {u"A&&&B", false, u"A&B", 2},
        {u"Trailing&", false, u"Trailing", -1},
        {u"Card &Name:", true, u"Card &Name:", -1},
        {u"", false, u"", -1},
        {u"&File", false, u"File", 0},
        {u"Acme & Co", false, u"Acme  Co", 5},
        {u"&&&x", false, u"&x", 1},
    };
    for (const PrefixCase& c : cases) {
        win::PrefixText shown = win::ParsePrefix(c.raw, c.noPrefix);
        // The raw text is narrowed character by character for the failure message, which works
        // because each case is plain ASCII.
        EXPECT_EQ(shown.shown, c.shown) << std::string(c.raw.begin(), c.raw.end());
        EXPECT_EQ(shown.underline, c.underline) << std::string(c.raw.begin(), c.raw.end());
    }
}

}  // namespace
}  // namespace vnr::test
