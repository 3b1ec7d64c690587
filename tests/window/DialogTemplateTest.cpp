// Dialogs built from windres-compiled templates: pixel positions from dialog
// units, styles, tab order, the first focus, and showing.
#include <gmock/gmock.h>

#include "DialogFixture.h"
#include "platform/window/Icons.h"
#include "platform/window/WindowHooks.h"

namespace vnr::test {
namespace {

using ::testing::ElementsAre;

// The rectangle starts at -1 on all sides, so a call that fills in nothing gives a value that
// matches none of the expected places.
RECT ScreenRectOf(HWND hwnd) {
    RECT r{-1, -1, -1, -1};
    GetWindowRect(hwnd, &r);
    return r;
}

TEST_F(DialogTest, ACentredDialogIsItsTemplateSizeInPixelsPlusItsCaption) {
    HWND dlg = Create(IDD_LAYOUT);
    ASSERT_NE(dlg, nullptr);
    // 137 x 61 units are 206 x 99 pixels; the 16-pixel caption goes on top,
    // and the whole is centred between the navigation and the menu bar.
    EXPECT_EQ(ScreenRectOf(dlg), (RECT{17, 102, 223, 217}));
    RECT client{};
    GetClientRect(dlg, &client);
    // The client area leaves out the caption: the window is 217 - 102 = 115 high, less 16 is 99.
    EXPECT_EQ(client, (RECT{0, 0, 206, 99}));
}

struct PlacedCase {
    const char* what;
    int id;
    RECT screen;
};

TEST_F(DialogTest, ControlsSitAtTheirTemplatePositionsInPixels) {
    HWND dlg = Create(IDD_LAYOUT);
    ASSERT_NE(dlg, nullptr);
    // The client area starts at (17, 118); one unit is 1.5 pixels across and
    // 1.625 down, rounded to the nearest pixel.
    const PlacedCase cases[] = {
        {"default button 43,40 50x14", IDOK, {82, 183, 157, 206}},
        {"edit box 50,7 80x14", IDC_NAME_BOX, {92, 129, 212, 152}},
        {"disabled button 95,40 35x14", IDCANCEL, {160, 183, 213, 206}},
        {"combo box 7,22 40x57, closed", IDC_LIST, {28, 154, 88, 177}},
        {"hidden label 1,1 10x8", IDC_HIDDEN, {19, 120, 34, 133}},
    };
    // Position and size are rounded separately. The disabled button starts at 17 + 143 = 160
    // (142.5 rounded) and is 53 wide (52.5 rounded), so it ends at 213; rounding its right edge in
    // one go would give 17 + 195 = 212. The closed combo box is 23 pixels high, not the 93 that
    // its 57 units would make.
    for (const PlacedCase& c : cases) {
        EXPECT_EQ(ScreenRectOf(GetDlgItem(dlg, c.id)), c.screen) << c.what;
    }
}

TEST_F(DialogTest, ADialogWithoutDsCenterSitsAtItsTemplatePositionOrOverItsOwner) {
    HWND alone = Create(IDD_PLACED);
    ASSERT_NE(alone, nullptr);
    // With no owner, the template position counts from the corner of the screen.
    EXPECT_EQ(ScreenRectOf(alone), (RECT{15, 33, 165, 114}));
    HWND owner = Create(IDD_LAYOUT);
    // The same template moves with its owner: 17 + 15 = 32 across and 118 + 33 = 151 down, and its
    // size stays 150 x 81.
    HWND owned = Create(IDD_PLACED, owner);
    ASSERT_NE(owned, nullptr);
    // Relative to the owner's client area, which starts at (17, 118).
    EXPECT_EQ(ScreenRectOf(owned), (RECT{32, 151, 182, 232}));
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
}

TEST_F(DialogTest, ControlsKeepTheirTemplateStylesIdsAndTexts) {
    HWND dlg = Create(IDD_LAYOUT);
    ASSERT_NE(dlg, nullptr);
    auto style = [&](int id) { return static_cast<DWORD>(GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE)); };
    // The button type is a number in the low bits, not a set of flags, so the whole BS_TYPEMASK
    // field is compared.
    EXPECT_EQ(style(IDOK) & (WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_TYPEMASK),
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON));
    // The combo box type fills the two low bits, and CBS_DROPDOWNLIST sets both, so the mask 0x3
    // is needed to tell it from the other types.
    EXPECT_EQ(style(IDC_LIST) & (CBS_SORT | 0x3), static_cast<DWORD>(CBS_SORT | CBS_DROPDOWNLIST));
    EXPECT_EQ(style(IDC_NAME_BOX) & ES_AUTOHSCROLL, static_cast<DWORD>(ES_AUTOHSCROLL));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_HIDDEN)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDCANCEL)));
    EXPECT_EQ(TextOf(dlg), u"Layout");
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDOK)), u"OK");
    // A label keeps its ampersand: how it is shown is the front end's matter.
    HWND label = GetWindow(GetDlgItem(dlg, IDOK), GW_HWNDNEXT);
    // The label is reached as the sibling after OK, so its id is checked before its text is
    // trusted to be the label's.
    EXPECT_EQ(GetDlgCtrlID(label), IDC_STATIC);
    EXPECT_EQ(TextOf(label), u"Card &Name:");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)) & WS_SYSMENU,
              static_cast<DWORD>(WS_SYSMENU));
}

TEST_F(DialogTest, TabOrderIsTemplateOrderOverVisibleEnabledTabStops) {
    HWND dlg = Create(IDD_LAYOUT);
    ASSERT_NE(dlg, nullptr);
    std::vector<int> forward;
    HWND at = nullptr;
    // A null start gives the first tab stop. There are three stops, so the fourth step shows that
    // the order wraps back to OK; the disabled IDCANCEL is passed over.
    for (int i = 0; i < 4; ++i) {
        at = GetNextDlgTabItem(dlg, at, FALSE);
        forward.push_back(GetDlgCtrlID(at));
    }
    EXPECT_THAT(forward, ElementsAre(IDOK, IDC_NAME_BOX, IDC_LIST, IDOK));
    // TRUE walks backwards, and from the first stop that wraps to the last.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDOK), TRUE)), IDC_LIST);
}

struct FirstFocusCase {
    const char* what;
    int templateId;
    LRESULT initResult;
    int focusId;  // 0: no focus
};

TEST_F(DialogTest, TheFirstFocusFollowsWmInitDialogsResult) {
    const FirstFocusCase cases[] = {
        {"TRUE: the first tab stop", IDD_LAYOUT, TRUE, IDOK},
        {"FALSE: the dialog set it, or not", IDD_LAYOUT, FALSE, 0},
        {"no tab stop at all", IDD_LABELS, TRUE, 0},
    };
    for (const FirstFocusCase& c : cases) {
        // Several dialogs are made in one test, so the screen and the record are cleared each
        // time. Otherwise the focus or the WM_INITDIALOG of an earlier case could be taken for
        // this one's.
        ResetScreen();
        received.clear();
        initResult = c.initResult;
        HWND dlg = Create(c.templateId);
        ASSERT_NE(dlg, nullptr) << c.what;
        EXPECT_EQ(c.focusId == 0 ? nullptr : GetDlgItem(dlg, c.focusId), GetFocus()) << c.what;
        ASSERT_FALSE(received.empty());
        auto init = std::find_if(received.begin(), received.end(),
                                 [](const Received& r) { return r.message == WM_INITDIALOG; });
        ASSERT_NE(init, received.end()) << c.what;
        // wParam names the control proposed for the focus, and it must be the first tab stop
        // whether or not the result then accepts it.
        EXPECT_EQ(reinterpret_cast<HWND>(init->wParam), GetNextDlgTabItem(dlg, nullptr, FALSE)) << c.what;
    }
}

TEST_F(DialogTest, AnEditBoxThatGetsTheFirstFocusHasItsWholeTextSelected) {
    handler = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            // Set during WM_INITDIALOG, before the first focus is given, so the selection has to
            // cover this text: 0 to 4 for "Home".
            SetDlgItemTextW(hwnd, IDC_NAME_BOX, u"Home");
        }
        return std::nullopt;
    };
    HWND dlg = Create(IDD_PLACED);
    ASSERT_NE(dlg, nullptr);
    HWND edit = GetDlgItem(dlg, IDC_NAME_BOX);
    EXPECT_EQ(GetFocus(), edit);
    // Both start at 99 so that a message that writes nothing fails the checks.
    DWORD start = 99, end = 99;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
}

TEST_F(DialogTest, ATemplateWithWsVisibleIsShownOnceInitialised) {
    // Starts as true so that the test also fails if WM_INITDIALOG never arrives.
    bool visibleDuringInit = true;
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            visibleDuringInit = IsWindowVisible(hwnd) != FALSE;
        }
        return std::nullopt;
    };
    HWND shown = Create(IDD_PLACED);
    EXPECT_FALSE(visibleDuringInit);
    EXPECT_TRUE(IsWindowVisible(shown));
    // This Create runs the handler again and overwrites visibleDuringInit, so that value has to be
    // checked before this line.
    EXPECT_FALSE(IsWindowVisible(Create(IDD_LAYOUT)));
}

TEST_F(DialogTest, ADialogEndedDuringWmInitDialogIsNeverShown) {
    std::vector<platform::TopLevelEvent> events;
    platform::SetTopLevelHook([&](platform::TopLevelEvent e, HWND) { events.push_back(e); });
    handler = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            // Ends the dialog before any modal loop runs. The window still exists afterwards:
            // Create returns it, RunModalLoop hands back the stored 42, and the test destroys it
            // itself.
            EndDialog(hwnd, 42);
        }
        return std::nullopt;
    };
    HWND dlg = Create(IDD_PLACED);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(win::RunModalLoop(dlg), 42);
    DestroyWindow(dlg);
    // The exact list matters: an event for showing the window between these two would fail the
    // match.
    EXPECT_THAT(events, ElementsAre(platform::TopLevelEvent::Created, platform::TopLevelEvent::Destroyed));
}

TEST_F(DialogTest, AnIconLabelShowsTheIconOfItsTemplateAndNoText) {
    HWND dlg = Create(IDD_LABELS);
    ASSERT_NE(dlg, nullptr);
    HWND icon = GetDlgItem(dlg, IDC_ICON);
    auto handle = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
    // Maps the handle back to a resource id, since the handle's own value says nothing about which
    // icon it is.
    EXPECT_EQ(win::IconResourceId(handle), IDI_TINY);
    EXPECT_EQ(TextOf(icon), u"");
}

TEST_F(DialogTest, AControlOfAnUnknownClassFailsTheWholeDialog) {
    // Filled in by hand, with a class name that no control has, instead of being loaded from the
    // resources.
    res::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_CAPTION;
    tmpl.cx = 100;
    tmpl.cy = 50;
    res::DialogItem gauge;
    gauge.style = WS_CHILD | WS_VISIBLE;
    gauge.cx = 10;
    gauge.cy = 10;
    gauge.id = 5;
    gauge.windowClass.text = u"Gauge";
    tmpl.items.push_back(gauge);
    EXPECT_EQ(win::CreateDialogFromTemplate(tmpl, 1, nullptr, nullptr, 0), nullptr);
    // The dialog window must not be left behind when one of its controls cannot be made.
    EXPECT_TRUE(win::AllTopLevel().empty());
}

struct MulDivCase {
    int a, b, c, expected;
};

// 5 * 6 / 4 = 7.5 gives 8 and -5 gives -8, so halves move away from zero on both sides. Other
// fractions go to the nearest: 7 * 13 / 8 = 11.375 gives 11, and 1 * 13 / 8 = 1.625 gives 2.
TEST(DialogUnits, ScaleRoundsToTheNearestPixelHalvesAwayFromZero) {
    const MulDivCase cases[] = {
        {5, 6, 4, 8},    {5, 13, 8, 8},  {7, 13, 8, 11}, {43, 6, 4, 65},
        {14, 13, 8, 23}, {-5, 6, 4, -8}, {0, 6, 4, 0},   {1, 13, 8, 2},
    };
    for (const MulDivCase& c : cases) {
        EXPECT_EQ(win::MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

}  // namespace
}  // namespace vnr::test
