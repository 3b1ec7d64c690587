#include <gtest/gtest.h>

#include <string>

#include "platform/base/AsciiCase.h"

namespace {

struct CaseCase {
    const char* a;
    const char* b;
    bool equal;
};

TEST(AsciiCase, OnlyTheAsciiLettersHaveCase) {
    const CaseCase cases[] = {
        {"BEGIN:VCARD", "begin:vCard", true},
        {"", "", true},
        {"Install", "/install", false},
        {"abc", "abcd", false},
        {"@[\\]^", "`{|}~", false},       // the bytes 0x20 away from letters are no letters
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: UTF-8 is compared as it is
        {"z", "Z", true},
    };
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(vnr::EqualsNoCaseAscii(c.a, c.b), c.equal);
        // Asked both ways round, so that "abc" and "abcd" meet with the shorter text first and
        // then second.
        EXPECT_EQ(vnr::EqualsNoCaseAscii(c.b, c.a), c.equal);
    }
    EXPECT_EQ(vnr::AsciiUpper("quoted-printable \xC3\xA9!"), "QUOTED-PRINTABLE \xC3\xA9!");
    EXPECT_TRUE(vnr::StartsWithNoCaseAscii("TEL:+1", "tel:"));
    EXPECT_TRUE(vnr::StartsWithNoCaseAscii("ext", ""));
    // A text shorter than the prefix must fail, although all it has agrees with it.
    EXPECT_FALSE(vnr::StartsWithNoCaseAscii("te", "tel:"));
    EXPECT_FALSE(vnr::StartsWithNoCaseAscii("tem:", "tel:"));
}

TEST(AsciiCase, EndingsOfUtf16Names) {
    struct EndCase {
        std::u16string_view text;
        std::u16string_view end;
        bool ends;
    };
    const EndCase cases[] = {
        {u"Ann Lee.VCF", u".vcf", true},
        {u"ann.vcf", u".VcF", true},
        {u"vcf", u".vcf", false},
        {u"ann.vcf.txt", u".vcf", false},
        {u"a.É", u".é", false},  // É and é are no ASCII letters
        {u"", u"", true},
    };
    for (const EndCase& c : cases) {
        EXPECT_EQ(vnr::EndsWithNoCaseAscii(c.text, c.end), c.ends) << c.ends;
    }
}

}  // namespace
