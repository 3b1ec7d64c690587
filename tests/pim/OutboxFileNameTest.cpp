/*
 * Pins how a contact's name becomes a file name, in two steps that are tested apart.
 * OutboxFileStem turns any UTF-16 name into a UTF-8 stem that is never empty in these cases, and
 * OutboxFileName adds the clash number and the extension.
 */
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
    // The limit is 64 bytes, not characters: 32 of these two-byte letters fit exactly, which is
    // the count the loop below builds.
    const std::u16string accents(40, u'\u00E9');  // 80 bytes of UTF-8
    std::string accentsCut;
    for (int i = 0; i < 32; ++i) {
        accentsCut += "\u00E9";
    }
    // Order matters in several cases. In "../../etc/passwd" the slashes become '_' and the leading
    // dots go, leaving "_.._etc_passwd". Dropped marks must go before leading dots are looked for,
    // or ".profile" behind a mark would stay hidden. 63 letters and a two-byte one make 65 bytes,
    // so the whole last letter goes. 63 letters, two blanks and "b" are cut to 64 bytes, and the
    // blank left at the end goes too. Some literals are split because a hex escape would swallow a
    // following "b", "c" or "d".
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
        {"a right-to-left override cannot turn the extension around", u"Ann\u202Egpj.exe", "Anngpj.exe"},
        {"left-to-right and right-to-left marks go", u"\u200EAnn\u200F Lee", "Ann Lee"},
        {"embeddings, overrides and their end go", u"a\u202Ab\u202Bc\u202Cd\u202De\u202Df", "abcdef"},
        {"isolates go", u"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
        {"a byte order mark goes", u"\uFEFFAnn", "Ann"},
        {"zero-width characters and a soft hyphen go", u"A\u200Bn\u00ADn\u2060", "Ann"},
        {"a format character outside the basic plane goes", u"Ann\U000E0041", "Ann"},
        {"a dot behind a dropped mark is still a leading dot", u"\u200F.profile", "profile"},
        {"a name of format characters only is 'contact'", u"\u202E\u2066\uFEFF", "contact"},
        {"other characters outside the basic plane stay", u"Ann \U0001F600", "Ann \U0001F600"},
        {"a cut that leaves a trailing blank drops it", std::u16string(63, u'a') + u"  b",
         std::string(63, 'a')},
    };
    for (const StemCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(OutboxFileStem(c.name), c.stem);
    }
}

// Number 1 stands for the plain name without a suffix, so the first clash shows as "-2".
TEST(OutboxFileName, ClashesAreNumberedFromTwo) {
    EXPECT_EQ(OutboxFileName("Ann", 1), "Ann.vcf");
    EXPECT_EQ(OutboxFileName("Ann", 2), "Ann-2.vcf");
    EXPECT_EQ(OutboxFileName("Ann", 10), "Ann-10.vcf");
}

}  // namespace
}  // namespace vnr::pim
