// vnr-card import of cards whose names begin with what text handling takes
// for a byte order mark: each is a card of its own, and the card of the
// plain name beside it keeps its values.
#include "platform/base/Utf.h"
#include "tests/OddNames.h"
#include "tests/vnr-card/VnrCardRun.h"

namespace cardtest {
namespace {

using VnrCardOddNames = VnrCard;

std::string VCard(const std::string& family, const std::string& given, const std::string& formatted) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + family + ";" + given + ";;;\r\nFN:" + formatted +
           "\r\nEND:VCARD\r\n";
}

TEST_F(VnrCardOddNames, AnImportedCardKeepsItsNameAndTheCardOfThePlainNameItsValues) {
    for (const auto& odd : vnr::test::kOddNames) {
        if (!vnr::test::HasVisibleText(odd)) {
            continue;
        }
        SCOPED_TRACE(odd.what);
        fs::remove_all(Device());
        const std::string name = vnr::Utf16ToUtf8(odd.name);
        const std::string plain = vnr::Utf16ToUtf8(odd.plain);
        const RunResult first = Run({"import", "-"}, VCard("Berg", "Anna", plain));
        ASSERT_EQ(first.code, 0) << first.err;
        const RunResult second = Run({"import", "-"}, VCard("Boo", "Bea", name));
        ASSERT_EQ(second.code, 0) << second.err;
        EXPECT_EQ(second.out, "imported " + name + "\n");

        const RunResult listed = Run({"list"});
        EXPECT_NE(listed.out.find("  " + name + "\n"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("  " + plain + "\n"), std::string::npos) << listed.out;
        EXPECT_EQ(Run({"show", plain}).out.substr(0, 18), "Name:  Anna  Berg ");
        EXPECT_EQ(Run({"show", name}).out.substr(0, 16), "Name:  Bea  Boo ");
        // --as names the card the same way: that name is taken, so the card gets the next free one.
        const RunResult named = Run({"import", "-", "--as", name}, VCard("Cole", "Cy", "Other"));
        EXPECT_EQ(named.code, 0) << named.err;
        EXPECT_EQ(named.out, "imported " + name + " (2)\n");
        EXPECT_EQ(Run({"show", name}).out.substr(0, 16), "Name:  Bea  Boo ");
        EXPECT_EQ(Run({"show", plain}).out.substr(0, 18), "Name:  Anna  Berg ");
    }
}

}  // namespace
}  // namespace cardtest
