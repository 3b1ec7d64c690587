/*
 * Enlarges the screen by a whole factor, repeating each pixel across and down, and tells the
 * caller whether the picture changed.
 */
#include "platform/screen/window/ScaledPicture.h"

#include <algorithm>

namespace vnr::screen::window {

ScaledPicture::ScaledPicture(int scale) : m_scale(std::max(scale, 1)) {}

bool ScaledPicture::Take(const pixels::Canvas& screen) {
    const int width = screen.Width() * m_scale;
    const int height = screen.Height() * m_scale;
    // Size counts as well as pixels: 2 x 3 and 3 x 2 screens can hold equal pixel lists.
    if (width == m_width && height == m_height && screen.Pixels() == m_screen) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_screen = screen.Pixels();
    m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < screen.Height(); ++y) {
        // At scale 2 and width 480, screen row 3 starts at 3 * 2 * 480 = 2880 and its copy at
        // 3360.
        std::uint32_t* row = m_pixels.data() + static_cast<std::size_t>(y) * m_scale * width;
        for (int x = 0; x < screen.Width(); ++x) {
            std::fill_n(row + x * m_scale, m_scale, screen.At(x, y));
        }
        for (int copy = 1; copy < m_scale; ++copy) {
            std::copy_n(row, width, row + static_cast<std::size_t>(copy) * width);
        }
    }
    return true;
}

}  // namespace vnr::screen::window
