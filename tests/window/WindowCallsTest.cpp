// The window calls' contracts at their edges: buffers cut and terminated,
// outputs left alone on failure, stale handles refused.
#include <gmock/gmock.h>

#include <array>
#include <source_location>

#include "DialogFixture.h"

namespace vnr::test {
namespace {

// Both patterns are values the calls under test have no reason to write, so one that is still in
// place shows that the memory was left alone.
constexpr WCHAR kGuard = 0xBEEF;
constexpr LONG kSentinel = static_cast<LONG>(0xDEADBEEF);

// A buffer of guard units; the helper checks that nothing past `used` units
// was written, and names the caller's line.
struct Guarded {
    std::array<WCHAR, 16> units;
    Guarded() { units.fill(kGuard); }
    // The count includes the terminator: "Lay" in a buffer of four uses 4 units, so the check
    // starts at index 4.
    void ExpectUntouchedFrom(size_t used,
                             std::source_location where = std::source_location::current()) const {
        for (size_t i = used; i < units.size(); ++i) {
            EXPECT_EQ(units[i], kGuard) << "unit " << i << " written, from line " << where.line();
        }
    }
};

TEST_F(DialogTest, GetWindowTextCutsToTheBufferAndTerminates) {
    HWND dlg = Create(IDD_LAYOUT);
    Guarded cut;
    // Room for 4 units means three characters and a terminator. The returned 3 leaves the
    // terminator out.
    EXPECT_EQ(GetWindowTextW(dlg, cut.units.data(), 4), 3);
    EXPECT_EQ(std::u16string(cut.units.data()), u"Lay");
    cut.ExpectUntouchedFrom(4);

    Guarded none;
    // A size of zero leaves no room even for a terminator, so the first unit must keep its guard.
    EXPECT_EQ(GetWindowTextW(dlg, none.units.data(), 0), 0);
    none.ExpectUntouchedFrom(0);

    Guarded whole;
    EXPECT_EQ(GetDlgItemTextW(dlg, IDOK, whole.units.data(), 16), 2u);
    EXPECT_EQ(std::u16string(whole.units.data()), u"OK");
    whole.ExpectUntouchedFrom(3);
}

TEST_F(DialogTest, AComboBoxItemIsCopiedWithItsTerminatorAndNoMore) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND list = GetDlgItem(dlg, IDC_LIST);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Home"));
    Guarded item;
    // CB_GETLBTEXT is given no buffer size, so only the guard units can show an overrun. "Home"
    // returns 4 and fills 5 units with its terminator.
    EXPECT_EQ(SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item.units.data())), 4);
    EXPECT_EQ(std::u16string(item.units.data()), u"Home");
    item.ExpectUntouchedFrom(5);
}

TEST_F(DialogTest, CallsOnAStaleHandleFailAndLeaveTheirOutputsAlone) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    // The edit is never destroyed by name; its handle goes stale along with its parent's.
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(IsWindow(edit)) << "handles are never reused";
    RECT rect{kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_FALSE(GetWindowRect(edit, &rect));
    EXPECT_FALSE(GetClientRect(edit, &rect));
    EXPECT_EQ(rect.left, kSentinel);
    EXPECT_EQ(rect.bottom, kSentinel);
    EXPECT_FALSE(SetWindowTextW(edit, u"gone"));
    EXPECT_FALSE(PostMessageW(edit, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(EndDialog(dlg, IDOK));
    EXPECT_EQ(GetDlgItem(dlg, IDC_NAME_BOX), nullptr);
    Guarded text;
    // Unlike the rectangle calls above, this one does write on failure: a single terminator, so a
    // caller that ignores the result reads an empty string.
    EXPECT_EQ(GetWindowTextW(edit, text.units.data(), 16), 0);
    EXPECT_EQ(text.units[0], 0) << "an empty string for a window that is gone";
    text.ExpectUntouchedFrom(1);
}

TEST_F(DialogTest, MessagesPostedToAWindowThatIsDestroyedAreDropped) {
    HWND dlg = Create(IDD_LAYOUT);
    HWND keep = Create(IDD_LABELS);
    // Empties the queue first, so that the two messages posted below are the only ones waiting.
    Settle();
    PostMessageW(dlg, WM_USER, 1, 0);
    PostMessageW(keep, WM_USER, 2, 0);
    // The dropped message was posted first. If it had survived, PeekMessageW would return it
    // before the one for keep.
    DestroyWindow(dlg);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, keep);
    EXPECT_EQ(msg.wParam, 2u);
}

TEST_F(DialogTest, EndDialogIsForDialogsOnly) {
    HWND dlg = Create(IDD_LAYOUT);
    // A control is a window too, but it has no modal result to set, so the call must refuse it and
    // still accept its dialog.
    EXPECT_FALSE(EndDialog(GetDlgItem(dlg, IDOK), IDOK));
    EXPECT_TRUE(EndDialog(dlg, IDOK));
}

TEST_F(DialogTest, GetUpdateRectEmptiesItsOutputWhenNothingIsInvalid) {
    HWND dlg = Create(IDD_LABELS);
    Settle();
    RECT rect{kSentinel, kSentinel, kSentinel, kSentinel};
    // A false result here does not mean an untouched output: the sentinels must be overwritten
    // with an empty rectangle, unlike on a stale handle.
    EXPECT_FALSE(GetUpdateRect(dlg, &rect, FALSE));
    EXPECT_EQ(rect, (RECT{0, 0, 0, 0}));
}

TEST_F(DialogTest, ANullTextSetsAnEmptyOne) {
    HWND dlg = Create(IDD_LAYOUT);
    // The label is reached by position, as the sibling after the OK button, so the order of
    // controls in the dialog matters here.
    HWND label = GetWindow(GetDlgItem(dlg, IDOK), GW_HWNDNEXT);
    EXPECT_TRUE(SetWindowTextW(label, nullptr));
    EXPECT_EQ(GetWindowTextLengthW(label), 0);
}

}  // namespace
}  // namespace vnr::test
