/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32, mostly through tables of input and
 * expected text. Ill-formed input never makes a conversion fail here: it turns into U+FFFD, so the
 * loss shows only in the result. The validity check is tied to that behaviour, since text counts
 * as valid when converting it there and back changes nothing. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Utf.h"

TEST(Utf, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // In these cases each ill-formed byte gets a U+FFFD of its own, not one for the whole
    // sequence: the two bytes C0 AF give two, and the cut-off E2 82 after "a" also gives two.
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
    // The literal is split because a hex escape takes in every hex digit after it, and b is one:
    // unsplit, it would read as the single escape D800b.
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

// The one validity check every tool uses: true exactly when the conversion
// to UTF-16 and back gives the same bytes, which is how each tool decided it
// before.
TEST(Utf, IsValidUtf8AcceptsWhatConvertsBackUnchanged) {
    // The string with a NUL inside needs its length of 3, as a plain literal would end at the NUL.
    const std::string cases[] = {
        "",
        "plain",
        "Zo\xC3\xAB \xE2\x9C\x93 \xF0\x9F\x8E\x89",  // two, three and four bytes
        "\xEF\xBF\xBD",                              // a replacement character written as one
        "\xF4\x8F\xBF\xBF",                          // U+10FFFF, the last code point
        std::string("a\0b", 3),
        "\x80",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xED\xA0\x80",
        "\xED\x9F\xBF",  // U+D7FF, just below the surrogates
        "a\xE2\x82",
        "\xE2\x82 ",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFF",
        "ok\xC3",
    };
    for (const std::string& bytes : cases) {
        // The expected answer is computed, not listed. A stray 80 comes back as EF BF BD and so
        // differs, while a U+FFFD that was really in the input comes back as itself and counts as
        // valid.
        const bool convertsBack = vnr::Utf16ToUtf8(vnr::Utf8ToUtf16(bytes)) == bytes;
        EXPECT_EQ(vnr::IsValidUtf8(bytes), convertsBack) << "input of " << bytes.size() << " bytes";
    }
    EXPECT_TRUE(vnr::IsValidUtf8("Zo\xC3\xAB"));
    EXPECT_FALSE(vnr::IsValidUtf8("Zo\xC3"));

    char32_t code = 0;
    // The result is the number of bytes used, and text after the sequence is left alone. Zero
    // stands both for a sequence cut short, here by the r, and for empty input.
    EXPECT_EQ(vnr::Utf8SequenceAt("\xE2\x9C\x93rest", code), 3U);
    EXPECT_EQ(code, U'\u2713');
    EXPECT_EQ(vnr::Utf8SequenceAt("\xE2\x9Crest", code), 0U);
    EXPECT_EQ(vnr::Utf8SequenceAt("", code), 0U);
}

TEST(Utf, CodePointsRoundTripAndLoneHalvesBecomeReplacements) {
    struct Case {
        std::u16string utf16;
        std::u32string utf32;
    };
    const Case cases[] = {
        {u"Acme", U"Acme"},
        {u"\U0001F600x", U"\U0001F600x"},
        {u"\U0001F1E9\U0001F1EA", U"\U0001F1E9\U0001F1EA"},
        {u"a\xD800"
         u"b",
         U"a\uFFFDb"},
        {std::u16string(1, u'\xDC00') + u"\xD83D", U"\uFFFD\uFFFD"},
        {u"", U""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vnr::Utf16ToUtf32(c.utf16), c.utf32) << vnr::Utf16ToUtf8(c.utf16);
        // A lone surrogate is lost once it has become U+FFFD, so only cases without one can be
        // converted back and compared.
        const bool wellFormed = c.utf32.find(U'\uFFFD') == std::u32string::npos;
        if (wellFormed) {
            EXPECT_EQ(vnr::Utf32ToUtf16(c.utf32), c.utf16);
        }
    }
    EXPECT_EQ(vnr::Utf32ToUtf16(U"\x110000"), u"\uFFFD") << "past the last code point";
    EXPECT_EQ(vnr::Utf32ToUtf16(std::u32string(1, 0xD800)), u"\uFFFD") << "a surrogate is no character";
    // The length counts UTF-16 units: a surrogate pair is one code point of length 2.
    EXPECT_EQ(vnr::CodePointOf(u"\U0001F600", 0).length, 2u);
    EXPECT_EQ(vnr::CodePointOf(u"\xD800", 0).code, 0xD800u) << "a lone half is itself, for those who show it";
}
