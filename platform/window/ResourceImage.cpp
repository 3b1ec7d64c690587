// Device-independent bitmaps: the bitmap resources and the images of icons.

#include <array>

#include "platform/window/ResourceReader.h"
#include "platform/window/Resources.h"

namespace vnr::res {
namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kBiRgb = 0;
// Larger than any image a 240 x 320 screen shows; keeps a corrupt size from
// reserving gigabytes.
constexpr std::int32_t kMaxSide = 4096;

// Holds just the fields that later steps need; the planes and the compression are checked while
// reading and then dropped.
struct InfoHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t bitCount = 0;
    std::uint32_t colorsUsed = 0;
};

bool ReadInfoHeader(ResourceReader& reader, InfoHeader& header) {
    std::uint32_t size = 0, compression = 0;
    std::uint16_t planes = 0;
    if (!reader.U32(size, "header size")) {
        return false;
    }
    // Besides refusing older, shorter headers, this keeps the unsigned subtraction of
    // kInfoHeaderSize below from wrapping to a huge skip.
    if (size < kInfoHeaderSize) {
        return reader.Fail("header size " + std::to_string(size) + " (at least 40 expected)");
    }
    reader.I32(header.width, "width");
    reader.I32(header.height, "height");
    reader.U16(planes, "planes");
    reader.U16(header.bitCount, "bit count");
    reader.U32(compression, "compression");
    reader.Skip(12, "image size and resolution");
    reader.U32(header.colorsUsed, "colours used");
    reader.Skip(4, "important colours");
    // Longer headers begin with the same 40 bytes. A size of 108 skips 68 more, which leaves the
    // reader at the palette.
    reader.Skip(size - kInfoHeaderSize, "header extension");
    // Asked before the values are judged, so a truncated header is reported as such and not as,
    // say, a bitmap with 0 planes.
    if (!reader.Ok()) {
        return false;
    }
    if (planes != 1) {
        return reader.Fail(std::to_string(planes) + " planes (1 expected)");
    }
    static constexpr std::array<int, 5> kDepths = {1, 4, 8, 24, 32};
    bool known = false;
    for (int depth : kDepths) {
        known = known || header.bitCount == depth;
    }
    if (!known) {
        return reader.Fail(std::to_string(header.bitCount) + " bits per pixel is not supported");
    }
    if (compression != kBiRgb) {
        return reader.Fail("compression " + std::to_string(compression) + " is not supported");
    }
    return true;
}

// Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits: (72 + 31) / 32 =
// 3 words, or 12 bytes for 9 bytes of colour.
std::size_t RowBytes(int width, int bitCount) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
}

bool ReadPalette(ResourceReader& reader, const InfoHeader& header, std::vector<std::uint32_t>& palette) {
    if (header.bitCount > 8) {
        // Colours used may name an optional palette for display devices; it is skipped.
        return reader.Skip(static_cast<std::size_t>(header.colorsUsed) * 4, "palette");
    }
    const std::uint32_t maximum = 1u << header.bitCount;
    // Zero stands for a full palette, so 4 bits per pixel then means 16 entries. A count above the
    // maximum is refused before the resize, which caps the palette at 256 entries.
    const std::uint32_t count = header.colorsUsed == 0 ? maximum : header.colorsUsed;
    if (count > maximum) {
        return reader.Fail(std::to_string(count) + " palette colours for " + std::to_string(header.bitCount) +
                           " bits per pixel");
    }
    palette.resize(count);
    for (auto& colour : palette) {
        std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
        reader.U8(blue, "palette");
        reader.U8(green, "palette");
        reader.U8(red, "palette");
        reader.U8(reserved, "palette");
        // The file stores blue first. The fourth byte is read only to move past it, and each
        // colour is made opaque; transparency comes from ApplyMask alone.
        colour = 0xFF000000u | (static_cast<std::uint32_t>(red) << 16) |
                 (static_cast<std::uint32_t>(green) << 8) | blue;
    }
    return reader.Ok();
}

// Expects a width and height that CheckSize accepted and, for depths up to 8, the palette from
// ReadPalette. A failure partway leaves the bitmap partly filled, so callers must discard it when
// the reader is no longer Ok.
bool ReadPixels(ResourceReader& reader, const InfoHeader& header, int height, bool bottomUp,
                const std::vector<std::uint32_t>& palette, Bitmap& bitmap) {
    const std::size_t rowBytes = RowBytes(header.width, header.bitCount);
    bitmap.argb.assign(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(height), 0);
    for (int stored = 0; stored < height; ++stored) {
        std::span<const std::uint8_t> row;
        if (!reader.Bytes(rowBytes, row, "pixel row")) {
            return false;
        }
        // Output rows run top-down whatever the storage order. In a bottom-up image 10 high,
        // stored row 0 lands in row 9.
        const int y = bottomUp ? height - 1 - stored : stored;
        std::uint32_t* out =
            &bitmap.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(header.width)];
        for (int x = 0; x < header.width; ++x) {
            const auto px = static_cast<std::size_t>(x);
            switch (header.bitCount) {
                case 24:
                case 32: {
                    // Pixels are 3 or 4 bytes apart. For 32 bits the fourth byte is ignored and
                    // the pixel is made opaque.
                    const std::size_t at = px * (header.bitCount / 8u);
                    out[x] = 0xFF000000u | (static_cast<std::uint32_t>(row[at + 2]) << 16) |
                             (static_cast<std::uint32_t>(row[at + 1]) << 8) | row[at];
                    break;
                }
                default: {
                    const std::size_t bit = px * header.bitCount;
                    // The leftmost pixel sits in the highest bits of a byte. At 4 bits per pixel,
                    // x = 3 starts at bit 12, so it is in byte 1 with shift 8 - 4 - 4 = 0, the low
                    // half.
                    const unsigned shift = 8u - header.bitCount - static_cast<unsigned>(bit % 8);
                    const unsigned index = (row[bit / 8] >> shift) & ((1u << header.bitCount) - 1);
                    // The palette can be shorter than the depth allows, so an index that fits the
                    // bits may still lie past its end: index 5 with 4 colours fails here.
                    if (index >= palette.size()) {
                        return reader.Fail("pixel " + std::to_string(x) + "," + std::to_string(y) +
                                           " uses colour " + std::to_string(index) + " of a palette of " +
                                           std::to_string(palette.size()));
                    }
                    out[x] = palette[index];
                    break;
                }
            }
        }
    }
    return true;
}

// The AND mask of an icon: a set bit is a transparent pixel.
bool ApplyMask(ResourceReader& reader, int width, int height, Bitmap& bitmap) {
    // Mask rows have the same 4-byte padding, so a 16-pixel row takes 4 bytes although its bits
    // fill just 2.
    const std::size_t rowBytes = RowBytes(width, 1);
    for (int stored = 0; stored < height; ++stored) {
        std::span<const std::uint8_t> row;
        if (!reader.Bytes(rowBytes, row, "mask row")) {
            return false;
        }
        const int y = height - 1 - stored;
        for (int x = 0; x < width; ++x) {
            // Bit 7 is the leftmost pixel of a byte. Only the alpha is cleared; the colour
            // underneath is kept.
            if ((row[static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1) {
                bitmap.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)] &= 0x00FFFFFFu;
            }
        }
    }
    return true;
}

// Takes 64-bit values so that the negated height of a top-down bitmap fits even for the lowest
// 32-bit number, which is then refused as too large. The limit also keeps the pixel count to at
// most 4096 x 4096.
bool CheckSize(ResourceReader& reader, std::int64_t width, std::int64_t height) {
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) {
        return reader.Fail("size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is out of range");
    }
    return true;
}

void Report(const ResourceReader& reader, std::string* error) {
    if (error) {
        *error = reader.Error();
    }
}

}  // namespace

std::optional<Bitmap> ParseBitmap(std::span<const std::uint8_t> data, std::string* error) {
    ResourceReader reader(data, "bitmap");
    InfoHeader header;
    std::vector<std::uint32_t> palette;
    Bitmap bitmap;
    if (ReadInfoHeader(reader, header)) {
        // A negative height stores the rows top-down.
        const bool bottomUp = header.height > 0;
        // Widened before negating, because the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        const std::int64_t height = bottomUp ? header.height : -static_cast<std::int64_t>(header.height);
        if (CheckSize(reader, header.width, height) && ReadPalette(reader, header, palette)) {
            bitmap.width = header.width;
            bitmap.height = static_cast<int>(height);
            bitmap.bitsPerPixel = header.bitCount;
            bitmap.paletteSize = static_cast<int>(palette.size());
            // The result can be ignored because a failure is also recorded in the reader, which is
            // asked just below.
            ReadPixels(reader, header, bitmap.height, bottomUp, palette, bitmap);
        }
    }
    if (!reader.Ok()) {
        Report(reader, error);
        return std::nullopt;
    }
    return bitmap;
}

std::optional<Bitmap> ParseIconImage(std::span<const std::uint8_t> data, std::string* error) {
    ResourceReader reader(data, "icon image");
    static constexpr std::array<std::uint8_t, 4> kPngSignature = {0x89, 'P', 'N', 'G'};
    // Must come before the header is read, since these four bytes would otherwise be taken for the
    // header size.
    if (data.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin())) {
        reader.Fail("compressed (PNG) icon images are not supported");
        Report(reader, error);
        return std::nullopt;
    }
    InfoHeader header;
    std::vector<std::uint32_t> palette;
    Bitmap bitmap;
    // The height is passed with its sign, so a top-down icon is refused. The limit applies to the
    // doubled height, which caps the image itself at 2048 rows.
    if (ReadInfoHeader(reader, header) && CheckSize(reader, header.width, header.height)) {
        // The height covers the colour image and the mask below it.
        if (header.height % 2 != 0) {
            reader.Fail("odd height " + std::to_string(header.height) + " for an image and its mask");
        } else if (ReadPalette(reader, header, palette)) {
            // A 32 x 32 icon stores a height of 64, of which the first 32 rows are colour.
            const int height = header.height / 2;
            bitmap.width = header.width;
            bitmap.height = height;
            bitmap.bitsPerPixel = header.bitCount;
            bitmap.paletteSize = static_cast<int>(palette.size());
            // The mask directly follows the colour rows in the data, so the colours have to be
            // read completely first. ApplyMask also needs the pixels in place to clear their
            // alpha.
            if (ReadPixels(reader, header, height, true, palette, bitmap)) {
                ApplyMask(reader, header.width, height, bitmap);
            }
        }
    }
    if (!reader.Ok()) {
        Report(reader, error);
        return std::nullopt;
    }
    return bitmap;
}

}  // namespace vnr::res
