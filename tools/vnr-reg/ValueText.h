// Values as vnr-reg prints them and as its set command reads them.
#pragma once

#include <string>

#include "tools/vnr-reg/RegFile.h"

namespace vnr::regtool {

// REG_SZ, REG_DWORD, ...; a type without a name as hex(N).
std::string TypeName(DWORD type);

// Strings as text up to their first null, a four-byte dword and an
// eight-byte qword in decimal, any other data as hex pairs.
std::string DataText(const regfile::Value& value);

// --sz TEXT, --expand-sz TEXT (the text and one terminator), --dword N
// (decimal or 0x hex), --binary HEX (pairs, optionally separated by commas or
// spaces). Fills the value's type and data, or says what is wrong.
bool ParseDataArgument(const std::string& option, const std::string& argument, regfile::Value& value,
                       std::string& error);

}  // namespace vnr::regtool
