/*
 * Pins down the string class that the registry code and the test helpers pass text through:
 * joining, copying, cutting, writing into its buffer, comparing and converting to and from UTF-8.
 * Each test stands alone and shares no state with the others. Several of them fix the edge cases,
 * such as a count beyond the text, a negative count or a null pointer.
 */
#include <gtest/gtest.h>

#include "platform/base/CString.h"

TEST(CString, JoinsInAllThreeForms) {
    const CString key(u"Software\\VNR");
    const CString name(u"Home");
    EXPECT_EQ(key + u"\\" + name, CString(u"Software\\VNR\\Home"));
    EXPECT_EQ(u"Name: " + name, CString(u"Name: Home"));
    EXPECT_EQ(key + name, CString(u"Software\\VNRHome"));
}

TEST(CString, CopiesAreIndependent) {
    CString original(u"one");
    CString copy = original;
    copy += u"two";
    EXPECT_EQ(original, u"one");
    EXPECT_EQ(copy, u"onetwo");
    copy = original;
    EXPECT_EQ(copy, u"one");
}

TEST(CString, ReverseFindAndRightTakeTheCardName) {
    const CString key(u"Software\\VNR\\Home");
    const int slash = key.ReverseFind(u'\\');
    // "Software" fills 0 to 7, the first backslash is at 8, "VNR" at 9 to 11 and the last
    // backslash at 12. Of 17 units, 17 - 12 - 1 = 4 are left for "Home".
    EXPECT_EQ(slash, 12);
    EXPECT_EQ(key.Right(key.GetLength() - slash - 1), u"Home");
    EXPECT_EQ(CString(u"no slash").ReverseFind(u'\\'), -1);
    EXPECT_EQ(CString(u"Software\\VNR\\").Right(0), u"");
    EXPECT_EQ(CString(u"abc").Right(10), u"abc");
    EXPECT_EQ(CString(u"abc").Right(-1), u"");
}

TEST(CString, GetBufferAndReleaseBufferTakeTextUpToTheFirstNull) {
    CString text;
    WCHAR* buffer = text.GetBuffer(8);
    buffer[0] = u'a';
    buffer[1] = u'b';
    buffer[2] = u'\0';
    buffer[3] = u'c';
    // Without a length the text ends at the first null, so the "c" behind it is dropped.
    text.ReleaseBuffer();
    EXPECT_EQ(text, u"ab");
    EXPECT_EQ(text.GetLength(), 2);

    buffer = text.GetBuffer(4);
    buffer[0] = u'x';
    // No null was written this time, so the length has to be given.
    text.ReleaseBuffer(1);
    EXPECT_EQ(text, u"x");
}

TEST(CString, ComparesExactlyAndWithoutCase) {
    EXPECT_TRUE(CString(u"Home") == u"Home");
    EXPECT_TRUE(CString(u"Home") != u"home");
    EXPECT_EQ(CString(u"Home").CompareNoCase(u"HOME"), 0);
    // Letters outside ASCII are folded too, unlike in the ASCII-only comparison.
    EXPECT_EQ(CString(u"Ärger").CompareNoCase(u"ärger"), 0);
    EXPECT_LT(CString(u"a").Compare(u"b"), 0);
    EXPECT_GT(CString(u"b").Compare(u"a"), 0);
}

TEST(CString, ConvertsToAndFromUtf8) {
    const CString text = CString::FromUtf8("Grüße \xF0\x9F\x98\x80");
    EXPECT_EQ(text.GetLength(), 8);  // five letters, a blank, and the emoji as a surrogate pair
    EXPECT_EQ(text.ToUtf8(), "Grüße \xF0\x9F\x98\x80");
}

TEST(CString, NullPointerIsEmptyText) {
    const CString text(static_cast<const WCHAR*>(nullptr));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text + static_cast<const WCHAR*>(nullptr), u"");
}
