// Values written in an older 8-bit character set, as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnr::cardtool {

// The bytes, read in the character set of that iconv name, as UTF-8; nothing
// when a byte is no character of the set (0x81 in WINDOWS-1252) or the set is
// not known to the C library.
std::optional<std::string> Utf8FromCharacterSet(std::string_view bytes, const char* characterSet);

// Whether the C library can read text in the character set of that name.
bool KnowsCharacterSet(const char* characterSet);

}  // namespace vnr::cardtool
