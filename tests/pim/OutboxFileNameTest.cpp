#include <gtest/gtest.h>

#include <string>

#include "platform/pim/OutboxFileName.h"

namespace vnr::pim {
namespace {

struct StemCase {
    const char* behaviour;
    std::u16string name;
    std::string stem;
};

TEST(OutboxFileName, TheStemIsAPlainVisibleNameInsideTheFolder) {
    const std::u16string hundred(100, u'a');
    const std::u16string accents(40, u'\u00E9');  // 80 bytes of UTF-8
    std::string accentsCut;
    for (int i = 0; i < 32; ++i) {
        accentsCut += "\u00E9";
    }
    const StemCase cases[] = {
        {"an ordinary name stays", u"Ann Lee", "Ann Lee"},
        {"non-ASCII stays", u"J\u00FCrgen M\u00FCller", "J\u00FCrgen M\u00FCller"},
        {"an empty name is 'contact'", u"", "contact"},
        {"a slash is no separator", u"a/b", "a_b"},
        {"a backslash is no separator", u"a\\b", "a_b"},
        {"'..' is no name", u"..", "contact"},
        {"'.' is no name", u".", "contact"},
        {"a path that climbs stays in the folder", u"../../etc/passwd", "_.._etc_passwd"},
        {"a leading dot would hide the file", u".profile", "profile"},
        {"leading and trailing blanks go", u"  . Ann  ", "Ann"},
        {"only dots and blanks is 'contact'", u" . . ", "contact"},
        {"control characters are replaced",
         u"a\tb\nc\x01"
         u"d",
         "a_b_c_d"},
        {"DEL and C1 controls are replaced",
         u"a\x7F"
         u"b\x85"
         u"c",
         "a_b_c"},
        {"an unpaired surrogate becomes U+FFFD", std::u16string(1, char16_t{0xDC00}), "\uFFFD"},
        {"a long name is cut to 64 bytes", hundred, std::string(64, 'a')},
        {"a cut falls between characters", accents, accentsCut},
        {"a cut never splits a character", std::u16string(63, u'a') + u"\u00E9", std::string(63, 'a')},
        {"a cut that leaves a trailing blank drops it", std::u16string(63, u'a') + u"  b",
         std::string(63, 'a')},
    };
    for (const StemCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(OutboxFileStem(c.name), c.stem);
    }
}

TEST(OutboxFileName, ClashesAreNumberedFromTwo) {
    EXPECT_EQ(OutboxFileName("Ann", 1), "Ann.vcf");
    EXPECT_EQ(OutboxFileName("Ann", 2), "Ann-2.vcf");
    EXPECT_EQ(OutboxFileName("Ann", 10), "Ann-10.vcf");
}

}  // namespace
}  // namespace vnr::pim
