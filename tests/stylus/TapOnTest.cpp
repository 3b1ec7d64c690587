// Taps on the places of a real dialog: each reaches what it names, even where
// the window system would give the point to another control.
#include <gmock/gmock.h>

#include "UiTest.h"
#include "platform/framework/CDialog.h"
#include "platform/framework/CWinApp.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/StylusCursor.h"
#include "platform/screen/TapTargets.h"
#include "stylus_resource.h"

namespace {

using namespace vnr;
using ::testing::ElementsAre;

// The tests open their dialogs themselves with DoModal, so InitInstance has nothing to start and
// returns FALSE.
class CStylusApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};
CStylusApp theApp;

// Notes each command in the order it arrives, so a test can tell which of the two overlapping
// labels a tap reached.
class COverlapDlg : public CDialog {
public:
    COverlapDlg() : CDialog(IDD_OVERLAP) {}
    std::vector<int> m_commands;

protected:
    afx_msg void OnUnder() { m_commands.push_back(IDC_UNDER); }
    afx_msg void OnOver() { m_commands.push_back(IDC_OVER); }
    DECLARE_MESSAGE_MAP()
};

// Routes the labels' commands to the handlers; without an entry here a tap would leave m_commands
// unchanged.
BEGIN_MESSAGE_MAP(COverlapDlg, CDialog)
ON_COMMAND(IDC_UNDER, OnUnder)
ON_COMMAND(IDC_OVER, OnOver)
END_MESSAGE_MAP()

class TapOnTest : public ::testing::Test {
protected:
    // The screen is shared by the tests of this program, so it is reset on both sides of each one.
    void SetUp() override { test::ResetScreen(); }
    void TearDown() override { test::ResetScreen(); }
};

// Compares the kind as well, since other kinds of place carry an id too. The result points into
// the caller's vector and is valid only as long as that vector; null means no such control is
// listed.
const screen::TapTarget* ControlTarget(const std::vector<screen::TapTarget>& targets, int id) {
    for (const screen::TapTarget& t : targets) {
        if (t.kind == screen::TargetKind::Control && t.id == id) return &t;
    }
    return nullptr;
}

TEST_F(TapOnTest, AControlsPlaceTapsThatControlWhereAnotherOverlapsIt) {
    COverlapDlg dialog;
    std::vector<std::string> errors;
    bool overlapping = false;
    // The steps are set up before DoModal, which returns only once the last of them has called
    // EndDialog. An ASSERT inside a step leaves that step's lambda, not the test.
    test::IdleSteps steps({
        [&] {
            const std::vector<screen::TapTarget> targets = screen::TapTargetsOf(screen::Capture());
            const screen::TapTarget* under = ControlTarget(targets, IDC_UNDER);
            const screen::TapTarget* over = ControlTarget(targets, IDC_OVER);
            ASSERT_NE(under, nullptr);
            ASSERT_NE(over, nullptr);
            const POINT middle{(under->rect.left + under->rect.right) / 2,
                               (under->rect.top + under->rect.bottom) / 2};
            // Makes sure that the fixture still poses the question: without an overlap, both taps
            // would reach the first label whatever TapOn did.
            overlapping = middle.y >= over->rect.top && middle.y < over->rect.bottom;
            errors.push_back(screen::TapOn(*under));
        },
        [&] {
            // The same point through the window system goes to the later one.
            const std::vector<screen::TapTarget> targets = screen::TapTargetsOf(screen::Capture());
            const screen::TapTarget* under = ControlTarget(targets, IDC_UNDER);
            errors.push_back(screen::TapPoint(
                {(under->rect.left + under->rect.right) / 2, (under->rect.top + under->rect.bottom) / 2}));
        },
        [&] { EndDialog(dialog.m_hWnd, IDOK); },
    });
    dialog.DoModal();
    EXPECT_TRUE(overlapping) << "the fixture's labels must overlap at the first one's middle";
    EXPECT_THAT(errors, ElementsAre("", ""));
    EXPECT_THAT(dialog.m_commands, ElementsAre(IDC_UNDER, IDC_OVER));
}

TEST_F(TapOnTest, TheStylusCursorTapsTheBoxAndTheOnScreenKeyboardTypesIntoIt) {
    COverlapDlg dialog;
    screen::StylusCursor cursor;
    HWND box = nullptr;
    std::u16string typed;
    auto show = [&] {
        const screen::ScreenView view = screen::Capture();
        cursor.Show(screen::TapTargetsOf(view), view.windows.front().hwnd);
    };
    // Moves the cursor to the key that types `text`, then taps it.
    auto press = [&](const std::u16string& text) {
        // Captures the screen anew for every key, because the cursor knows only the places last
        // given to Show, and the panel's keys are not among those taken while it was down.
        show();
        for (std::size_t i = 0; i < cursor.Targets().size(); ++i) {
            const screen::TapTarget& t = cursor.Targets()[i];
            if (t.kind == screen::TargetKind::PanelKey && t.text == text) cursor.Select(i);
        }
        // If no key types the text, the cursor may have stayed on some other place, which must not
        // be tapped.
        ASSERT_EQ(cursor.Current()->kind, screen::TargetKind::PanelKey);
        EXPECT_EQ(cursor.Tap(), "");
    };
    test::IdleSteps steps({
        [&] {
            box = GetDlgItem(dialog.m_hWnd, IDC_BOX);
            show();
            // Move returns false when nothing lies below, so the assertion also keeps a missing
            // box from making this loop endless.
            while (cursor.Current()->kind != screen::TargetKind::Control || cursor.Current()->id != IDC_BOX)
                ASSERT_TRUE(cursor.Move(screen::Direction::Down));
            EXPECT_EQ(cursor.Tap(), "");
        },
        [&] { SipShowIM(SIPF_ON); },
        [&] { press(u"q"); },
        [&] { press(u" "); },
        [&] { press(u"z"); },
        [&] { press(u"\b"); },
        [&] { press(u"1"); },
        [&] {
            // Read while the dialog is still open, as the box goes away with it. The "z" was
            // erased by the backspace, which leaves "q", a space and "1".
            typed = test::TextOf(box);
            EndDialog(dialog.m_hWnd, IDOK);
        },
    });
    dialog.DoModal();
    EXPECT_EQ(typed, u"q 1");
}

}  // namespace
