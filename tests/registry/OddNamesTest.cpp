// Names stored exactly as given, whatever their first character: through the
// registry calls, read back from the file, and in the file as UTF-8; and a
// registry an older build made, which lost such a name, opened and mended.
#include "platform/base/Utf.h"
#include "tests/OddNames.h"
#include "tests/registry/RegistryFixture.h"
#include "tests/registry/SqliteFile.h"

namespace vnr::registry::test {
namespace {

using OddNames = RegistryTest;

// The hex of a name's UTF-8, as the file should hold it.
std::string Utf8Hex(std::u16string_view name) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : Utf16ToUtf8(name)) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

TEST_F(OddNames, EveryNameIsStoredAndReadBackExactly) {
    for (const auto& odd : vnr::test::kOddNames) {
        SCOPED_TRACE(odd.what);
        const std::u16string parent =
            u"Software\\Odd" + Utf8ToUtf16(std::to_string(&odd - vnr::test::kOddNames.data()));
        // The plain name first, so that the odd one must not land on it.
        HKEY plainKey = Create(parent + (odd.plain.empty() ? u"" : u"\\" + odd.plain));
        if (!odd.plain.empty()) {
            SetString(plainKey, odd.plain, u"plain");
        }
        RegCloseKey(plainKey);
        HKEY key = Create(parent + u"\\" + odd.name);
        SetString(key, odd.name, odd.name);
        RegCloseKey(key);

        // Read afresh from the file.
        UseFolder(m_scratch / "elsewhere");
        UseFolder(m_folder);
        HKEY above = Open(parent);
        const std::vector<std::u16string> subKeys = SubKeyNames(above);
        RegCloseKey(above);
        if (odd.plain.empty()) {
            EXPECT_EQ(std::vector<std::u16string>{odd.name}, subKeys);
        } else {
            EXPECT_EQ((std::vector<std::u16string>{odd.plain, odd.name}), subKeys);
            HKEY plain = Open(parent + u"\\" + odd.plain);
            EXPECT_EQ(std::vector<std::u16string>{odd.plain}, ValueNames(plain));
            EXPECT_EQ(Bytes(u"plain"), Read(plain, odd.plain));
            RegCloseKey(plain);
        }
        key = Open(parent + u"\\" + odd.name);
        EXPECT_EQ(std::vector<std::u16string>{odd.name}, ValueNames(key));
        EXPECT_EQ(Bytes(odd.name), Read(key, odd.name));
        RegCloseKey(key);
        UseFolder(m_scratch / "elsewhere");
        const std::string hex = Utf8Hex(odd.name);
        EXPECT_EQ("1", Query(DatabaseFile(),
                             ("SELECT count(*) FROM keys WHERE hex(name) = '" + hex + "'").c_str()));
        EXPECT_EQ("1", Query(DatabaseFile(),
                             ("SELECT count(*) FROM vals3 WHERE hex(name) = '" + hex + "'").c_str()));
        UseFolder(m_folder);
    }
}

// UTF-16 names need not be well formed: a surrogate without its partner is a
// unit like any other, and keeps its place.
TEST_F(OddNames, AnUnpairedSurrogateIsKeptAsItIs) {
    const std::u16string names[] = {std::u16string(1, char16_t{0xD800}),
                                    u"a" + std::u16string(1, char16_t{0xDC00}),
                                    std::u16string{char16_t{0xDBFF}, char16_t{0xD800}, u'x'}};
    HKEY key = Create(u"Software\\Lone");
    for (const std::u16string& name : names) {
        SetString(key, name, name);
        RegCloseKey(Create(u"Software\\Lone\\" + name));
    }
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    key = Open(u"Software\\Lone");
    EXPECT_EQ(std::vector<std::u16string>(std::begin(names), std::end(names)), ValueNames(key));
    EXPECT_EQ(std::vector<std::u16string>(std::begin(names), std::end(names)), SubKeyNames(key));
    for (const std::u16string& name : names) {
        EXPECT_EQ(Bytes(name), Read(key, name));
    }
    RegCloseKey(key);
}

TEST_F(OddNames, AKeyAnOlderBuildStoredWithoutItsNameIsOpenedAndCanBeDeleted) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), vnr::test::kSecondLayoutWithALostName));
    const std::vector<char> before = FileBytes(DatabaseFile());
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    HKEY cards = Open(u"Software\\VNR");
    EXPECT_EQ((std::vector<std::u16string>{u"Card001", u"\uFEFF"}), SubKeyNames(cards));
    HKEY lost = Open(u"Software\\VNR\\\uFEFF");
    EXPECT_EQ((std::vector<std::u16string>{u"FName", u"Email"}), ValueNames(lost));
    std::vector<BYTE> bo(1024, 0);
    bo[0] = 'B';
    bo[2] = 'o';
    EXPECT_EQ(bo, Read(lost, u"FName"));
    RegCloseKey(lost);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_TRUE(before == FileBytes(DatabaseFile())) << "reading changed the file";

    // The first write brings the file up to date, the key named as it is listed.
    UseFolder(m_folder);
    cards = Open(u"Software\\VNR");
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(cards, u"\uFEFF"));
    EXPECT_EQ(std::vector<std::u16string>{u"Card001"}, SubKeyNames(cards));
    RegCloseKey(cards);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("3", Query(DatabaseFile(), "PRAGMA user_version"));
    EXPECT_EQ("ok", Query(DatabaseFile(), "PRAGMA integrity_check"));
    UseFolder(m_folder);
    HKEY card = Open(u"Software\\VNR\\Card001");
    std::vector<BYTE> ann(1024, 0);
    ann[0] = 'A';
    ann[2] = 'n';
    ann[4] = 'n';
    EXPECT_EQ(ann, Read(card, u"FName"));
    RegCloseKey(card);
}

// Mended on the first write of any key: the lost key keeps its values and is named U+FEFF in the file.
TEST_F(OddNames, TheUpgradeNamesTheLostKeyInTheFile) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), vnr::test::kSecondLayoutWithALostName));
    UseFolder(m_folder);
    HKEY card = Open(u"Software\\VNR\\Card001");
    SetString(card, u"LName", u"Berg");
    RegCloseKey(card);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("FFFE", Query(DatabaseFile(), "SELECT hex(name) FROM keys WHERE id = 6"));
    UseFolder(m_folder);
    HKEY lost = Open(u"Software\\VNR\\\uFEFF");
    EXPECT_EQ((std::vector<std::u16string>{u"FName", u"Email"}), ValueNames(lost));
    SetString(lost, u"\uFEFFEmail", u"new");
    EXPECT_EQ((std::vector<std::u16string>{u"FName", u"Email", u"\uFEFFEmail"}), ValueNames(lost));
    RegCloseKey(lost);
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    lost = Open(u"Software\\VNR\\\uFEFF");
    EXPECT_EQ((std::vector<std::u16string>{u"FName", u"Email", u"\uFEFFEmail"}), ValueNames(lost));
    EXPECT_EQ(Bytes(u"new"), Read(lost, u"\uFEFFEmail"));
    RegCloseKey(lost);
}

}  // namespace
}  // namespace vnr::registry::test
