// The one rule for names: no line break of any kind, not blanks only.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/NameRule.h"

namespace {

using vnr::NameFault;

TEST(NameRule, RefusesEveryKindOfLineBreakAndNamesOfBlanksOnly) {
    const struct {
        std::u16string name;
        NameFault fault;
    } cases[] = {
        {u"Home", NameFault::None},
        {u"  Anna  ", NameFault::None},
        {u"a\u00A0b", NameFault::None},
        {u"", NameFault::None},  // whether empty names are taken is for the caller
        {u"\tEmail", NameFault::None},
        {u"\u200B", NameFault::None},  // a zero-width space is not white space
        {u"a\nb", NameFault::LineBreak},
        {u"a\vb", NameFault::LineBreak},
        {u"a\fb", NameFault::LineBreak},
        {u"a\rb", NameFault::LineBreak},
        {u"a\u0085b", NameFault::LineBreak},
        {u"a\u2028b", NameFault::LineBreak},
        {u"\u2029", NameFault::LineBreak},
        {u" \n ", NameFault::LineBreak},
        {u" ", NameFault::BlanksOnly},
        {u"   ", NameFault::BlanksOnly},
        {u"\t \t", NameFault::BlanksOnly},
        {u"\u00A0\u1680\u2000\u200A\u202F\u205F\u3000", NameFault::BlanksOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vnr::FaultOfName(c.name), c.fault)
            << c.name.size() << " units, first " << (c.name.empty() ? 0 : int(c.name[0]));
    }
    // Units next to the line breaks are not line breaks.
    for (char16_t unit : {u'\t', u'\x0E', u'\x84', u'\x86', u'\u2027', u'\u202A'}) {
        EXPECT_FALSE(vnr::IsLineBreak(unit)) << int(unit);
    }
}

}  // namespace
