/*
 * Turns a text into a square of dark and light modules with libqrencode, then draws that square as
 * a PNG through libpng or as half blocks for a terminal. EncodeQr copies the modules out of the
 * library's own structure, so both drawing functions need only a QrModules. They run their loops
 * over the quiet zone as well, relying on QrModules::Dark to answer light for coordinates outside
 * the code.
 */
#include "tools/vnr-card/QrCode.h"

#include <png.h>
#include <qrencode.h>

#include <memory>

namespace vnr::cardtool {

namespace {

constexpr int kQuietModules = 4;
constexpr int kPixelsPerModule = 6;

struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

struct QrInputFree {
    void operator()(QRinput* input) const { QRinput_free(input); }
};

// The ECI number of UTF-8.
constexpr unsigned kUtf8Eci = 26;

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// 8-bit mode alone leaves the character set to the reader's guess, and
// readers guess Shift JIS or Latin-1 for short UTF-8 texts: a text that is
// not plain ASCII says that it is UTF-8.
QRcode* Encode(std::string_view text, QRecLevel level) {
    // Version 0 lets the library pick the smallest symbol that holds the data.
    const std::unique_ptr<QRinput, QrInputFree> input(QRinput_new2(0, level));
    // The order matters: the ECI header has to stand before the bytes it describes.
    if (input == nullptr || (!IsAscii(text) && QRinput_appendECIheader(input.get(), kUtf8Eci) != 0) ||
        QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                       reinterpret_cast<const unsigned char*>(text.data())) != 0) {
        return nullptr;
    }
    return QRcode_encodeInput(input.get());
}

// The io pointer is the std::string that WritePng passes to png_set_write_fn.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng would replace a null flush function with its default, which expects a FILE*.
void NoFlush(png_structp) {}

// libpng reports a fault by a longjmp back to the setjmp below; only its own
// C frames lie between, so no destructor is skipped.
bool WritePng(std::string& out, const QrModules& code, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot start the PNG writer";
        return false;
    }
    // A code 21 modules wide gives (21 + 8) * 6 = 174 pixels a side.
    const int side = (code.width + 2 * kQuietModules) * kPixelsPerModule;
    // Built before setjmp, so that it is still alive after a longjmp and is freed by the normal
    // return.
    std::vector<png_byte> row(static_cast<std::size_t>(side));
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG could not be written";
        return false;
    }
    png_set_write_fn(png, &out, AppendToString, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Pixel 23 falls in module 23 / 6 - 4 = -1, still quiet zone; pixel 24 falls in module
            // 0, the first of the code.
            const bool dark =
                code.Dark(x / kPixelsPerModule - kQuietModules, y / kPixelsPerModule - kQuietModules);
            row[static_cast<std::size_t>(x)] = dark ? 0 : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<QrModules> EncodeQr(std::string_view text) {
    // Level L spends less on error correction and so holds more text; it is tried only after M
    // fails.
    for (QRecLevel level : {QR_ECLEVEL_M, QR_ECLEVEL_L}) {
        const std::unique_ptr<QRcode, QrCodeFree> code(Encode(text, level));
        if (code == nullptr) {
            continue;
        }
        QrModules modules;
        modules.width = code->width;
        modules.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
        for (std::size_t i = 0; i < modules.dark.size(); ++i) {
            // Only the lowest bit tells dark from light; the others are the library's own marks.
            modules.dark[i] = (code->data[i] & 1) != 0;
        }
        return modules;
    }
    return std::nullopt;
}

bool QrPng(const QrModules& code, std::string& png, std::string& error) {
    png.clear();
    return WritePng(png, code, error);
}

std::string QrBlocks(const QrModules& code, bool colours) {
    static constexpr const char* kBlocks[] = {" ", "\u2584", "\u2580", "\u2588"};  // top, bottom dark
    std::string out;
    const int first = -kQuietModules;
    const int last = code.width + kQuietModules;
    // Where the number of rows is odd, the last line's lower half lies past the quiet zone and is
    // drawn light. Width 21 gives 29 rows and 15 lines.
    for (int y = first; y < last; y += 2) {
        if (colours) {
            out += "\x1b[30;107m";
        }
        for (int x = first; x < last; ++x) {
            // The upper module counts 2 and the lower 1, so a dark module over a light one picks
            // entry 2, the upper half block.
            out += kBlocks[(code.Dark(x, y) ? 2 : 0) + (code.Dark(x, y + 1) ? 1 : 0)];
        }
        if (colours) {
            // Reset before the line break, so that the white background does not run on past the
            // code.
            out += "\x1b[0m";
        }
        out += '\n';
    }
    return out;
}

}  // namespace vnr::cardtool
