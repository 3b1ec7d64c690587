/*
 * Checks wsprintfA's text, return value and output limit. Each table row wraps one call in a
 * function that takes the output buffer; Format runs it on a guarded buffer and measures the
 * result, and the parameterised test compares that with the row. A separate test covers text that
 * fills the limit exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"

namespace {

// Must differ from whatever a case could write past the limit, such as 'p', 'q', a space or the
// terminator, or the overrun would go unseen.
constexpr char kGuard = '\x5a';

// Formats into a buffer much larger than the limit, filled with a guard byte,
// so that a write past the limit shows.
struct Formatted {
    int returned;
    std::string text;
    size_t firstTouchedAfterLimit;  // npos when nothing past the limit was written
};

Formatted Format(const std::function<int(char*)>& call) {
    // Four times the limit leaves room for an overrun to land inside the buffer: all 3000
    // characters of kLongText would fit in 4096 bytes.
    std::vector<char> buffer(4 * WSPRINTF_LIMIT, kGuard);
    Formatted result{};
    result.returned = call(buffer.data());
    // strnlen keeps the read inside the buffer when no terminator was written; the text then
    // includes guard bytes and the comparison fails.
    result.text = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
    result.firstTouchedAfterLimit = std::string::npos;
    // The terminator may sit at index 1023 at the latest, so index 1024 is the first that must be
    // untouched.
    for (size_t i = WSPRINTF_LIMIT; i < buffer.size(); ++i) {
        if (buffer[i] != kGuard) {
            result.firstTouchedAfterLimit = i;
            break;
        }
    }
    return result;
}

struct FormatCase {
    const char* what;
    std::function<int(char*)> call;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FormatCase's namespace.
// It prints a row by its description instead of its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.what;
}

class WsprintfTest : public testing::TestWithParam<FormatCase> {};

TEST_P(WsprintfTest, FormatsLikeThePlatform) {
    const FormatCase& c = GetParam();
    const Formatted result = Format(c.call);
    EXPECT_EQ(result.text, c.expected) << c.what;
    // The returned count leaves out the terminator.
    EXPECT_EQ(result.returned, static_cast<int>(c.expected.size())) << c.what;
    EXPECT_EQ(result.firstTouchedAfterLimit, std::string::npos) << c.what;
}

const std::string kLongText(3000, 'p');

// The short sizes keep the low 16 bits: 65535 becomes -1 when signed and 65537 becomes 1. With
// "%2000d" the digit would follow 1999 spaces, so the cut leaves nothing but 1023 spaces. The
// smallest number is written as -2147483647 - 1 because 2147483648 does not fit an int.
const FormatCase kCases[] = {
    {"the launcher's parameters",
     [](char* out) { return wsprintfA(out, "/install \"%s\"", "/a b/setup.ini"); },
     "/install \"/a b/setup.ini\""},
    {"a percent sign in an argument is not a format",
     [](char* out) { return wsprintfA(out, "[%s]", "100%s %d %n%%"); }, "[100%s %d %n%%]"},
    {"a doubled percent is one percent", [](char* out) { return wsprintfA(out, "50%% %s", "x"); }, "50% x"},
    {"a null string prints as (null)", [](char* out) { return wsprintfA(out, "%s", nullptr); }, "(null)"},
    {"width pads on the left, '-' on the right",
     [](char* out) { return wsprintfA(out, "[%5s][%-5s]", "ab", "cd"); }, "[   ab][cd   ]"},
    {"precision cuts a string", [](char* out) { return wsprintfA(out, "%.3s", "abcdef"); }, "abc"},
    {"signed and unsigned numbers",
     [](char* out) { return wsprintfA(out, "%d %i %u %ld %lu", -42, 7, 4000000000u, -2147483647 - 1, 1u); },
     "-42 7 4000000000 -2147483648 1"},
    {"hexadecimal, alternate form and zero padding",
     [](char* out) { return wsprintfA(out, "%x %X %#x %08X %-4x|", 255, 255, 255, 0xBEEFu, 10); },
     "ff FF 0xff 0000BEEF a   |"},
    {"zero padding keeps the sign in front", [](char* out) { return wsprintfA(out, "%05d", -12); }, "-0012"},
    {"short sizes cut the argument", [](char* out) { return wsprintfA(out, "%hd %hu", 65535, 65537); },
     "-1 1"},
    {"a character", [](char* out) { return wsprintfA(out, "<%c%c>", 'o', 'k'); }, "<ok>"},
    {"output stops at 1023 characters and a terminator",
     [](char* out) { return wsprintfA(out, "%s", kLongText.c_str()); }, std::string(WSPRINTF_LIMIT - 1, 'p')},
    {"padding is cut at the limit too", [](char* out) { return wsprintfA(out, "%2000d", 5); },
     std::string(WSPRINTF_LIMIT - 1, ' ')},
    {"a lone percent at the end is dropped", [](char* out) { return wsprintfA(out, "end%"); }, "end"},
};

INSTANTIATE_TEST_SUITE_P(Formats, WsprintfTest, testing::ValuesIn(kCases));

// 1023 characters and the terminator use up the limit with nothing to cut, which catches a limit
// applied one character too early.
TEST(WsprintfLimitTest, OutputOfExactlyTheLimitLessOneIsWhole) {
    const std::string text(WSPRINTF_LIMIT - 1, 'q');
    const Formatted result = Format([&](char* out) { return wsprintfA(out, "%s", text.c_str()); });
    EXPECT_EQ(result.text, text);
    EXPECT_EQ(result.firstTouchedAfterLimit, std::string::npos);
}

}  // namespace
