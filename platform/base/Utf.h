// UTF-8 <-> UTF-16 conversion for the edges of the program.
#pragma once

#include <string>
#include <string_view>

namespace vnr {

// Ill-formed input (stray continuation bytes, overlong forms, surrogates
// encoded in UTF-8, unpaired surrogates) becomes U+FFFD; nothing is dropped
// silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Simple uppercase of one UTF-16 unit, the same table for every caller that
// compares names without regard to case.
char16_t FoldCase(char16_t unit);
std::u16string FoldCase(std::u16string_view text);

}  // namespace vnr
