// The painted screen as the window shows it: scaled by whole pixels, and
// drawn again only when it changed.
#include <gtest/gtest.h>

#include "platform/screen/window/ScaledPicture.h"

namespace {

using vnr::pixels::Canvas;
using vnr::screen::window::ScaledPicture;

// A small screen whose every pixel differs from the others.
Canvas Numbered(int width, int height) {
    Canvas canvas(width, height, 0xFF000000);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The added 1 makes pixel (0, 0) 0xFF000001, different from the background too. Values
            // stay distinct up to a width of 256.
            canvas.Set(x, y, 0xFF000000u | static_cast<std::uint32_t>(y * 256 + x + 1),
                       RECT{0, 0, width, height});
        }
    }
    return canvas;
}

TEST(ScaledPicture, EveryScreenPixelIsASquareOfScaleByScaleWindowPixels) {
    for (int scale : {1, 2, 3, 5}) {
        SCOPED_TRACE(scale);
        const Canvas screen = Numbered(7, 4);
        ScaledPicture picture(scale);
        ASSERT_TRUE(picture.Take(screen));
        ASSERT_EQ(picture.Width(), 7 * scale);
        ASSERT_EQ(picture.Height(), 4 * scale);
        ASSERT_EQ(picture.Pixels().size(), static_cast<std::size_t>(7 * scale * 4 * scale));
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                // The whole-number division maps a block back to its source: at scale 3, window
                // columns 3, 4 and 5 all show screen column 1.
                ASSERT_EQ(picture.Pixels()[static_cast<std::size_t>(y * picture.Width() + x)],
                          screen.At(x / scale, y / scale))
                    << "window pixel " << x << ", " << y;
            }
        }
    }
}

TEST(ScaledPicture, OnlyAChangedScreenIsDrawnAgain) {
    ScaledPicture picture(2);
    Canvas screen = Numbered(5, 5);
    EXPECT_TRUE(picture.Take(screen)) << "the first screen is always drawn";
    // This is a new Canvas with equal pixels, so the comparison must go by content and not by
    // object.
    EXPECT_FALSE(picture.Take(Numbered(5, 5))) << "the same screen again";
    screen.Set(4, 4, 0xFFFFFFFF, RECT{0, 0, 5, 5});
    EXPECT_TRUE(picture.Take(screen)) << "one pixel changed, the last one";
    // The last window pixel belongs to screen pixel (4, 4), which shows that the change reached
    // the drawn picture.
    EXPECT_EQ(picture.Pixels().back(), 0xFFFFFFFFu);
    EXPECT_FALSE(picture.Take(screen));
    EXPECT_TRUE(picture.Take(Numbered(5, 6))) << "a screen of another size";
    // Six rows at scale 2 make 12.
    EXPECT_EQ(picture.Height(), 12);
}

TEST(ScaledPicture, AScaleBelowOneIsOne) {
    // A zero scale would otherwise give an empty picture.
    ScaledPicture picture(0);
    EXPECT_EQ(picture.Scale(), 1);
}

}  // namespace
