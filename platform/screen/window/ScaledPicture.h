// The painted screen as the window shows it: every screen pixel a square of
// scale x scale window pixels. It remembers the last screen taken, so that
// the window is drawn again only when the screen changed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen/pixels/Canvas.h"

namespace vnr::screen::window {

class ScaledPicture {
public:
    explicit ScaledPicture(int scale);

    // Attributes
    int Scale() const { return m_scale; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Width() * Height() pixels, 0xAARRGGBB, top row first.
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }

    // Operations
    // Takes a painted screen; true when it differs from the one taken last
    // (always for the first).
    bool Take(const pixels::Canvas& screen);

private:
    int m_scale;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_screen;  // the screen taken last, unscaled
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace vnr::screen::window
