// A text as a QR code: its modules, a PNG of them, or block characters for a
// terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::cardtool {

struct QrModules {
    int width = 0;
    std::vector<bool> dark;  // row by row, width * width

    bool Dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < width &&
               dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};

// The text's bytes in 8-bit mode, marked as UTF-8 when they are not plain
// ASCII, at error correction level M, or L when M cannot hold them; nothing
// when even L cannot.
std::optional<QrModules> EncodeQr(std::string_view text);

// The bytes of a grey PNG, each module a square of pixels, with the quiet
// zone of four modules that readers need around the code.
bool QrPng(const QrModules& code, std::string& png, std::string& error);

// Two module rows per text line in half blocks, quiet zone included. With
// colours set, black on white whatever the terminal's own colours; without,
// a full block stands for dark modules.
std::string QrBlocks(const QrModules& code, bool colours);

}  // namespace vnr::cardtool
