// A screenshot of real windows: the window system's screen model, painted
// and written as a PNG, read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "ProgramDialog.h"
#include "platform/screen/Screenshot.h"
#include "platform/screen/pixels/PixelFont.h"
#include "platform/screen/pixels/PngFile.h"
#include "platform/screen/pixels/ScreenPainter.h"
#include "platform/shell/Shell.h"
#include "platform/window/DialogManager.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"
#include "res/resource.h"

using namespace vnr::pixels;

namespace {

// TearDown clears what would outlive a test: the dialog, the raised input panel and the PNG file.
// The window system keeps its state within the process, so a window left open could appear in the
// next test's picture.
class Screenshot : public ::testing::Test {
protected:
    void TearDown() override {
        // The handle is null when nothing was opened, and IsWindow covers a dialog that has
        // already gone.
        if (m_dialog && IsWindow(m_dialog)) {
            DestroyWindow(m_dialog);
        }
        SipShowIM(SIPF_OFF);
        std::filesystem::remove(m_file);
    }

    HWND Open(int id) {
        m_dialog = vnr::test::OpenProgramDialog(id);
        return m_dialog;
    }

    // Writes the screen to m_file and reads it back. Either step failing adds a test failure and
    // gives an empty optional, so tests assert on the result before using it. A second shot
    // overwrites the file, but the first canvas is already in memory.
    std::optional<Canvas> Shoot() {
        std::string error;
        // Through the hook the headless script's "screenshot" verb calls.
        if (!vnr::screen::WriteScreenshot(m_file, &error)) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        auto canvas = ReadPng(m_file, &error);
        EXPECT_TRUE(canvas) << error;
        return canvas;
    }

    HWND m_dialog = nullptr;
    std::filesystem::path m_file =
        std::filesystem::temp_directory_path() / ("vnr-screenshot-" + std::to_string(::getpid()) + ".png");
};

int Count(const Canvas& canvas, const RECT& area, Colour colour) {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            count += canvas.At(x, y) == colour;
        }
    }
    return count;
}

}  // namespace

TEST_F(Screenshot, ShowsTheNewCardDialogWithItsCaptionLabelAndButton) {
    HWND dialog = Open(IDD_NEW_CARD);
    ASSERT_NE(dialog, nullptr);
    RECT window{};
    // The screenshot covers the whole screen from (0, 0), so the screen coordinates given by
    // GetWindowRect are also canvas coordinates.
    ASSERT_TRUE(GetWindowRect(dialog, &window));
    const auto shot = Shoot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->Width(), kScreenWidth);
    ASSERT_EQ(shot->Height(), kScreenHeight);
    // Its caption bar, with the caption in white, and its frame.
    EXPECT_EQ(shot->At(window.left + 3, window.top + 2), kTitleBar);
    EXPECT_GT(Count(*shot, RECT{window.left + 2, window.top + 1, window.left + 100, window.top + 15}, kWhite),
              30);
    EXPECT_EQ(shot->At(window.left, (window.top + window.bottom) / 2), kBlack);
    // The label's text, and the OK button's face.
    RECT box{}, ok{};
    HWND edit = GetDlgItem(dialog, IDC_CARD_NAME);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, IDOK), &ok));
    ASSERT_TRUE(GetWindowRect(edit, &box));
    // "Card Name:" sits left of the name box.
    const RECT labelArea{window.left + 1, box.top, box.left, box.bottom};
    // The area starts one pixel in to leave out the black frame, and takes the name box's rows, so
    // that its black pixels are the label's.
    EXPECT_GT(Count(*shot, labelArea, kBlack), 40);
    EXPECT_GT(Count(*shot, ok, kFace), (ok.right - ok.left) * (ok.bottom - ok.top) / 2);
    // Nothing but the dialog between the bars.
    EXPECT_EQ(Count(*shot, RECT{0, kNavBarHeight, kScreenWidth, window.top}, kBlack), 0);
}

TEST_F(Screenshot, ShowsTheInputPanelOnlyWhileItIsUp) {
    ASSERT_NE(Open(IDD_NEW_CARD), nullptr);
    const RECT panel{0, kScreenHeight - kMenuBarHeight - 80, kScreenWidth, kScreenHeight - kMenuBarHeight};
    SipShowIM(SIPF_ON);
    const auto up = Shoot();
    SipShowIM(SIPF_OFF);
    const auto down = Shoot();
    ASSERT_TRUE(up && down);
    // The dialog stays open in both shots, so the difference comes from the panel. The limits of
    // 1000 and 100 allow for other face-coloured pixels there.
    EXPECT_GT(Count(*up, panel, kFace), 1000);
    EXPECT_LT(Count(*down, panel, kFace), 100);
}
