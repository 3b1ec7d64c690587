/*
 * Converts between the canvas's 0xAARRGGBB pixels and packed red, green and blue bytes, and leaves
 * the file format to libpng's simplified interface. Writing drops the alpha, and reading sets it
 * to opaque. Both directions need a png_image that is zeroed and given its version before the
 * first call. On failure libpng's message goes to error, unless that is null.
 */
#include "platform/screen/pixels/PngFile.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace vnr::pixels {

bool WritePng(const Canvas& canvas, const std::filesystem::path& file, std::string* error) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(canvas.Pixels().size() * 3);
    for (Colour pixel : canvas.Pixels()) {
        // Shifting puts red first whatever the machine's byte order: 0xFF336699 becomes 33, 66,
        // 99.
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.Width());
    image.height = static_cast<png_uint_32>(canvas.Height());
    image.format = PNG_FORMAT_RGB;
    // The first 0 asks for no conversion to 8 bits, as the data has 8 already; the second, the row
    // stride, tells libpng that the rows follow each other without padding.
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr)) {
        if (error) {
            *error = file.string() + ": " + image.message;
        }
        png_image_free(&image);
        return false;
    }
    return true;
}

std::optional<Canvas> ReadPng(const std::filesystem::path& file, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        if (error) {
            *error = file.string() + ": " + image.message;
        }
        return std::nullopt;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: 10 by 4
    // pixels at three bytes each need 120 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        if (error) {
            *error = file.string() + ": " + image.message;
        }
        png_image_free(&image);
        return std::nullopt;
    }
    Canvas canvas(static_cast<int>(image.width), static_cast<int>(image.height), 0);
    const RECT all{0, 0, canvas.Width(), canvas.Height()};
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3;
            canvas.Set(x, y, 0xFF000000u | (Colour{rgb[at]} << 16) | (Colour{rgb[at + 1]} << 8) | rgb[at + 2],
                       all);
        }
    }
    return canvas;
}

}  // namespace vnr::pixels
