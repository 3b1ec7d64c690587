// UTF-8 <-> UTF-16 conversion for the edges of the program, and UTF-16 <->
// code points for the front ends that lay out characters.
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

// Code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string Utf16ToUtf32(std::u16string_view utf16);
// A surrogate or a value past U+10FFFF becomes U+FFFD.
std::u16string Utf32ToUtf16(std::u32string_view utf32);
// Appends one code point (as Utf32ToUtf16 writes it).
void AppendCodePoint(std::u16string& out, char32_t code);
// The code point at text[i] and how many units it takes (1 or 2); an
// unpaired surrogate is itself with length 1, for callers that show it.
struct CodePointAt {
    char32_t code;
    std::size_t length;
};
CodePointAt CodePointOf(std::u16string_view text, std::size_t i);
// Whether the unit is the second half of a surrogate pair.
inline bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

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
