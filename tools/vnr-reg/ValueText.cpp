/*
 * Converts registry data to printable text in one direction and command-line arguments to typed
 * bytes in the other. Output picks a form from the value's type, and for numbers from its size
 * too, falling back to hex pairs. Input picks a parser from the option name and stores strings and
 * numbers low byte first, the order the output side reads back. The small parsers report failure
 * by returning false, and the caller turns that into a message that quotes the argument.
 */
#include "tools/vnr-reg/ValueText.h"

#include <cstdint>
#include <cstdio>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"

namespace vnr::regtool {
namespace {

// Walks from the last byte to the first, so the first byte ends up lowest: 2C 01 00 00 gives 300.
// More than eight bytes would push the high ones out; DataText passes four or eight.
std::uint64_t LittleEndian(const std::vector<BYTE>& data) {
    std::uint64_t number = 0;
    for (std::size_t i = data.size(); i-- > 0;) {
        number = number << 8 | data[i];
    }
    return number;
}

// Returns -1 for anything that is not a hex digit, which callers test before using the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseDword(const std::string& text, DWORD& number) {
    // A bare "0x" is too short to count as hex, so it is read as decimal and refused at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) {
        return false;
    }
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        // Rejects a to f in decimal input, since HexDigit accepts them whatever the base.
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) {
            return false;
        }
        value = value * base + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value stays below 2^32 before the next multiplication and
        // the 64-bit sum cannot wrap, however long the input is.
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    number = static_cast<DWORD>(value);
    return true;
}

bool ParseHexPairs(const std::string& text, std::vector<BYTE>& data) {
    // Holds the first digit of a pair until the second arrives; -1 means no pair is open.
    int high = -1;
    for (char c : text) {
        if (c == ',' || c == ' ') {
            if (high >= 0) {
                return false;  // a separator between the two digits of a pair
            }
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        if (high < 0) {
            high = digit;
        } else {
            data.push_back(static_cast<BYTE>(high << 4 | digit));
            high = -1;
        }
    }
    // An open pair at the end means an odd digit: "0a,ff" gives two bytes, "0af" fails. Empty text
    // succeeds with no bytes.
    return high < 0;
}

}  // namespace

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default: {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "hex(%x)", type);
            return buffer;
        }
    }
}

std::string DataText(const regfile::Value& value) {
    const std::vector<BYTE>& data = value.data;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        std::u16string text;
        // Takes whole two-byte units only, so an odd last byte is not read. Data without a
        // terminator ends at its last unit.
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (unit == 0) {
                break;
            }
            text += unit;
        }
        return Utf16ToUtf8(text);
    }
    // A number type with an unexpected size falls through to hex, so its bytes are still shown.
    if ((value.type == REG_DWORD && data.size() == 4) || (value.type == REG_QWORD && data.size() == 8)) {
        return std::to_string(LittleEndian(data));
    }
    std::string hex;
    for (BYTE byte : data) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        hex += buffer;
    }
    return hex;
}

bool ParseDataArgument(const std::string& option, const std::string& argument, regfile::Value& value,
                       std::string& error) {
    // ParseHexPairs appends, so old data has to go first. After a failure the data may hold the
    // bytes parsed so far; callers should use it only on success.
    value.data.clear();
    if (option == "--sz" || option == "--expand-sz") {
        if (!IsValidUtf8(argument)) {
            error = "the text is not valid UTF-8";
            return false;
        }
        std::u16string text = Utf8ToUtf16(argument);
        text += u'\0';
        value.type = option == "--sz" ? REG_SZ : REG_EXPAND_SZ;
        for (char16_t unit : text) {
            value.data.push_back(static_cast<BYTE>(unit & 0xFF));
            value.data.push_back(static_cast<BYTE>(unit >> 8));
        }
        return true;
    }
    if (option == "--dword") {
        DWORD number = 0;
        if (!ParseDword(argument, number)) {
            error = "--dword takes a number from 0 to 4294967295, in decimal or as 0x hex: " + argument;
            return false;
        }
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                      static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (option == "--binary") {
        value.type = REG_BINARY;
        if (!ParseHexPairs(argument, value.data)) {
            error =
                "--binary takes pairs of hex digits, optionally separated by commas or spaces: " + argument;
            return false;
        }
        return true;
    }
    error = "unknown data option " + option + " (use --sz, --expand-sz, --dword or --binary)";
    return false;
}

}  // namespace vnr::regtool
