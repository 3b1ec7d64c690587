// UTF-8 <-> UTF-16 conversion for the edges of the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnr {

// Ill-formed input (stray continuation bytes, overlong forms, surrogates
// encoded in UTF-8, unpaired surrogates) becomes U+FFFD; nothing is dropped
// silently.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The well-formed UTF-8 sequence at the front of the bytes: its length, with
// its code point in code; 0 when the front is none (or there are no bytes).
std::size_t Utf8SequenceAt(std::string_view bytes, char32_t& code);
// Whether every byte is part of a well-formed sequence, that is whether
// Utf8ToUtf16 takes the bytes without a replacement character of its own.
bool IsValidUtf8(std::string_view bytes);

// Simple uppercase of one UTF-16 unit, the same table for every caller that
// compares names without regard to case.
char16_t FoldCase(char16_t unit);
std::u16string FoldCase(std::u16string_view text);

}  // namespace vnr
