// Text escaped for a terminal: every control character and stray byte made
// visible, everything else left as it is.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/TerminalText.h"

namespace {

// The text is a std::string rather than a pointer because one case holds a zero byte, at which a
// plain C string would end.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(TerminalText, ControlCharactersAndStrayBytesAreShownEscaped) {
    using namespace std::string_literals;
    // Bytes that form no valid UTF-8 are escaped one by one. C1 controls are valid UTF-8 and
    // escaped all the same: C2 9F is U+009F, the last of them, while C2 A0 is U+00A0 and stays.
    // One literal is split before "31m" because a hex escape would swallow the digits after it.
    const EscapeCase cases[] = {
        {"plain text", "Ada Lovelace", "Ada Lovelace"},
        {"backslashes stay", "HKEY_CURRENT_USER\\Software\\VNR", "HKEY_CURRENT_USER\\Software\\VNR"},
        {"a colour sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"a clipboard request", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
        {"tab, return, line feed", "a\tb\rc\nd", "a\\tb\\rc\\nd"},
        {"a zero byte", "a\0b"s, "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"a C1 control in UTF-8 (CSI)",
         "a\xc2\x9b"
         "31m",
         "a\\xc2\\x9b31m"},
        {"the last C1 control", "\xc2\x9f", "\\xc2\\x9f"},
        {"the first character after C1", "\xc2\xa0", "\xc2\xa0"},
        {"letters of other scripts", "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80",
         "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"a cut sequence", "a\xe2\x82", "a\\xe2\\x82"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a lead byte before a letter", "\xc3Z", "\\xc3Z"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(vnr::EscapedForTerminal(c.text), c.shown) << c.what;
    }
}

TEST(TerminalText, AFileOrPipeGetsTheBytesAsTheyAre) {
    std::FILE* file = std::tmpfile();
    // A temporary file is a stream that is certainly no terminal, so ForStream must hand back even
    // an escape sequence unchanged.
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(vnr::IsTerminal(file));
    EXPECT_EQ(vnr::ForStream(file, "\x1b[31m"), "\x1b[31m");
    std::fclose(file);
}

}  // namespace
