// vnr-icon-png: the program's icon file as PNG images for a desktop's icon
// theme, one per size asked for. Each size is drawn from the largest image of
// the icon whose size divides it, every pixel a square, so that the images
// stay as sharp as the icon.
//
//   vnr-icon-png ICON.ico OUTDIR SIZE...   writes OUTDIR/SIZExSIZE.png
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/window/Resources.h"

namespace {

// One image of the icon: its width in pixels, with a directory byte of 0 already turned into 256,
// and its own copy of the image's bytes.
struct IconEntry {
    int width;
    std::vector<std::uint8_t> data;
};

// Builds the number from its last byte down, so the first byte ends up lowest: the bytes 34 12
// (hex) give 0x1234. There is no bounds check here; callers make sure that at + size lies within
// bytes.
std::uint32_t Little(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The images of an .ico file: a six-byte header, sixteen bytes per image,
// then each image's bitmap where its entry says.
std::optional<std::vector<IconEntry>> ReadIcon(const std::vector<std::uint8_t>& bytes, std::string* error) {
    // The length is tested first, so that the header is not read from a file too short to hold it.
    // A file that could not be opened arrives as no bytes and also ends here.
    if (bytes.size() < 6 || Little(bytes, 0, 2) != 0 || Little(bytes, 2, 2) != 1) {
        *error = "not an icon file";
        return std::nullopt;
    }
    const std::size_t count = Little(bytes, 4, 2);
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * 16;
        if (entry + 16 > bytes.size()) {
            *error = "the icon's directory is cut short";
            return std::nullopt;
        }
        const std::size_t size = Little(bytes, entry + 8, 4);
        const std::size_t offset = Little(bytes, entry + 12, 4);
        // Testing offset first keeps the subtraction from wrapping below zero, and comparing
        // without offset + size avoids an overflow where size_t has 32 bits.
        if (offset > bytes.size() || size > bytes.size() - offset) {
            *error = "an image lies outside the file";
            return std::nullopt;
        }
        // The width is stored in one byte, which cannot hold 256, so 0 stands for it.
        const int width = bytes[entry] == 0 ? 256 : bytes[entry];
        entries.push_back(
            {width, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size))});
    }
    // A directory with no images gives an empty list, not an error; main then finds no match for
    // the first size.
    return entries;
}

bool WriteRgba(const vnr::res::Bitmap& image, int scale, const std::string& file, std::string* error) {
    const int size = image.width * scale;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < image.height * scale; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division repeats each source pixel across and down: at scale 3, columns 0 to
            // 2 read source column 0, and columns 3 to 5 read column 1.
            const std::uint32_t pixel =
                image.argb[static_cast<std::size_t>((y / scale) * image.width + x / scale)];
            // The pixel holds alpha in its top byte, while PNG_FORMAT_RGBA wants red first and
            // alpha last: 0x80FF4020 is written as FF 40 20 80.
            rgba.insert(rgba.end(),
                        {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                         static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)});
        }
    }
    png_image png;
    // libpng needs the structure cleared and its version set before the call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(size);
    png.height = static_cast<png_uint_32>(image.height * scale);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows follow each other without padding, as they do
    // in rgba.
    if (!png_image_write_to_file(&png, file.c_str(), 0, rgba.data(), 0, nullptr)) {
        *error = file + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "vnr-icon-png: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vnr-icon-png ICON.ico OUTDIR SIZE...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::string error;
    std::optional<std::vector<IconEntry>> entries = ReadIcon(bytes, &error);
    if (!entries) return Fail(std::string(argv[1]) + ": " + error);
    // Sizes are handled in the order given and the first failure ends the run, leaving the files
    // already written in place.
    for (int arg = 3; arg < argc; ++arg) {
        const int size = std::atoi(argv[arg]);
        const IconEntry* best = nullptr;
        for (const IconEntry& entry : *entries) {
            // For size 64 and images of 16, 32 and 48, 48 does not divide it, so 32 wins and is
            // drawn at scale 2.
            if (entry.width > 0 && size % entry.width == 0 &&
                (best == nullptr || entry.width > best->width)) {
                best = &entry;
            }
        }
        // atoi gives 0 for text that is no number, and every width divides 0, so best alone would
        // not reject it.
        if (size <= 0 || best == nullptr)
            return Fail("no image of the icon scales to " + std::string(argv[arg]));
        std::optional<vnr::res::Bitmap> image = vnr::res::ParseIconImage(best->data, &error);
        if (!image) return Fail(std::string(argv[1]) + ": " + error);
        const std::string file = std::string(argv[2]) + "/" + argv[arg] + "x" + argv[arg] + ".png";
        if (!WriteRgba(*image, size / best->width, file, &error)) return Fail(error);
    }
    return 0;
}
