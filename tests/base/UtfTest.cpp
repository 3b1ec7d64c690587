#include <gtest/gtest.h>

#include <string>

#include "platform/base/Utf.h"

TEST(Utf, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                                // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong slash
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // surrogate in UTF-8
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},                    // truncated sequence
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vnr::Utf8ToUtf16(c.input), c.expected) << "input of " << c.input.size() << " bytes";
    }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(vnr::Utf16ToUtf8(u"a\xD800"
                               u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(vnr::Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(Utf, FoldsCaseOneUnitAtATime) {
    EXPECT_EQ(vnr::FoldCase(u"Home"), u"HOME");
    EXPECT_EQ(vnr::FoldCase(u"straße"), u"STRAßE");  // no mapping that changes the length
    EXPECT_EQ(vnr::FoldCase(u"éπж"), u"ÉΠЖ");
    EXPECT_EQ(vnr::FoldCase(u'1'), u'1');
}
