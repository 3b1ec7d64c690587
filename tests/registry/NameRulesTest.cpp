// How names compare and order, and the limits of names, data, depth and paths.
#include "platform/base/Utf.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

using NameRules = RegistryTest;

// Case folding reaches past ASCII: É matches é and Ä matches ä. The lookup keeps ß as ß in
// "STRAßE", so nothing here claims that ß equals SS.
TEST_F(NameRules, NamesMatchWithoutRegardToCaseAndKeepTheirCase) {
    HKEY created = Create(u"Software\\Vnr\\ÉcoleÄ");
    SetString(created, u"Straße", u"x");
    RegCloseKey(created);
    HKEY key = Open(u"SOFTWARE\\vnr\\écoleä");
    EXPECT_EQ(Bytes(u"x"), Read(key, u"STRAßE"));
    EXPECT_EQ((std::vector<std::u16string>{u"Straße"}), ValueNames(key));
    RegCloseKey(key);
    // Software\Vnr is opened here in a third spelling, and the lists still give each name as it
    // was first created.
    HKEY parent = Open(u"software\\VNR");
    EXPECT_EQ((std::vector<std::u16string>{u"ÉcoleÄ"}), SubKeyNames(parent));
    RegCloseKey(parent);
    HKEY root = Open(u"software");
    EXPECT_EQ((std::vector<std::u16string>{u"Vnr"}), SubKeyNames(root));
    RegCloseKey(root);
}

TEST_F(NameRules, CreatingInAnotherCaseFindsTheSameKey) {
    RegCloseKey(Create(u"Software\\VNR\\Home"));
    // The sentinel proves that the call itself writes the disposition, since a value left
    // untouched would fail the comparison below.
    DWORD disposition = kSentinel;
    HKEY key = nullptr;
    ExpectResult(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\vnr\\HOME", 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(key);
    HKEY parent = Open(u"Software\\VNR");
    // A single "Home" shows that the second create neither added a row nor took over the new
    // spelling.
    EXPECT_EQ((std::vector<std::u16string>{u"Home"}), SubKeyNames(parent));
    RegCloseKey(parent);
}

TEST_F(NameRules, SubKeysAndValuesEnumerateInCreationOrder) {
    HKEY key = Create(u"Software\\VNR");
    // Creation order differs from sorted order, which would be aardvark, Alpha, Beta, mid, zeta,
    // so a list sorted by name cannot pass.
    std::vector<std::u16string> names = {u"zeta", u"Alpha", u"mid", u"Beta", u"aardvark"};
    for (const std::u16string& name : names) {
        RegCloseKey(Create(name, key));
        SetString(key, name, u"v");
    }
    EXPECT_EQ(names, SubKeyNames(key));
    EXPECT_EQ(names, ValueNames(key));
    // Deleting one and making it again moves it to the end; writing a value that exists does not.
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(key, u"Alpha"));
    RegCloseKey(Create(u"ALPHA", key));
    // Writing through another spelling changes the data alone: the value stays first and is still
    // listed as "zeta". The key deleted and made again as "ALPHA" does take the new spelling,
    // because it is a new key.
    SetString(key, u"ZETA", u"again");
    ExpectResult(ERROR_SUCCESS, RegDeleteValueW(key, u"mid"));
    SetString(key, u"Mid", u"again");
    EXPECT_EQ((std::vector<std::u16string>{u"zeta", u"mid", u"Beta", u"aardvark", u"ALPHA"}),
              SubKeyNames(key));
    EXPECT_EQ((std::vector<std::u16string>{u"zeta", u"Alpha", u"Beta", u"aardvark", u"Mid"}),
              ValueNames(key));
    RegCloseKey(key);
}

// The file returns a key's rows in the order of their folded names; a key
// loaded afresh must still list them by creation, each with its own data.
TEST_F(NameRules, AKeyLoadedFromTheFileKeepsCreationOrder) {
    // By folded name these would come back as aardvark, Alpha, b, Beta, mid, MIX, zeta, which is
    // far from the order they are created in.
    std::vector<std::u16string> names = {u"zeta", u"Alpha", u"mid", u"Beta", u"aardvark", u"MIX", u"b"};
    HKEY key = Create(u"Software\\VNR");
    for (const std::u16string& name : names) {
        RegCloseKey(Create(name, key));
        // Each value's data repeats its own name, so a load that sorted the names but not their
        // data along with them would be caught.
        SetString(key, name, u"data of " + name);
    }
    RegCloseKey(key);
    // Going to another folder and back drops what this process has loaded, so the lists below come
    // from the file. The key is closed first and opened again afterwards.
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    key = Open(u"Software\\VNR");
    EXPECT_EQ(names, SubKeyNames(key));
    EXPECT_EQ(names, ValueNames(key));
    for (const std::u16string& name : names) {
        EXPECT_EQ(Bytes(u"data of " + name), Read(key, name)) << Utf16ToUtf8(name);
    }
    RegCloseKey(key);
}

TEST_F(NameRules, NamesKeepUnitsThatAreNotText) {
    // A lone surrogate is a legal name unit and must come back as it went in.
    std::u16string odd = {u'a', static_cast<char16_t>(0xD800), u'b'};
    // 0xD800 is the first half of a surrogate pair with no second half after it. UTF-8 has no
    // valid form for it, so storage that passed names through strict UTF-8 would change or refuse
    // them. The same name serves for a key and a value, as both must keep it.
    HKEY key = Create(u"Software\\" + odd);
    SetString(key, odd, u"v");
    EXPECT_EQ((std::vector<std::u16string>{odd}), ValueNames(key));
    RegCloseKey(key);
    HKEY parent = Open(u"Software");
    EXPECT_EQ((std::vector<std::u16string>{odd}), SubKeyNames(parent));
    RegCloseKey(parent);
}

TEST_F(NameRules, ValueNamesMayHoldBackslashes) {
    HKEY key = Create(u"Software");
    // A backslash separates keys in a path but is an ordinary unit in a value name. The read as
    // "A\B" shows that such names fold like others.
    SetString(key, u"a\\b", u"v");
    EXPECT_EQ(Bytes(u"v"), Read(key, u"A\\B"));
    RegCloseKey(key);
}

// One path and the result expected of opening it. When that result is an error, creating and
// deleting by the same path must give the same error.
struct PathCase {
    const char* name;
    std::u16string path;
    LONG result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. Failures then show the case's name.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class PathRules : public RegistryTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathRules, OpenCreateAndDeleteAgree) {
    const PathCase& c = GetParam();
    // The key exists before each case, so a malformed path cannot fail merely because nothing is
    // there: it must give ERROR_INVALID_PARAMETER, not ERROR_FILE_NOT_FOUND.
    RegCloseKey(Create(u"Software\\VNR"));
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    ExpectResult(c.result, RegOpenKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, KEY_READ, &key));
    // Only refused paths go on to create and delete. Deleting by a good path would remove the VNR
    // key that the last check expects.
    if (c.result == ERROR_SUCCESS) {
        RegCloseKey(key);
    } else {
        // A failed open must leave the caller's handle variable as it was.
        EXPECT_EQ(reinterpret_cast<HKEY>(std::uintptr_t{kSentinel}), key);
        ExpectResult(c.result, RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS, nullptr, &key, nullptr));
        ExpectResult(c.result, RegDeleteKeyW(HKEY_CURRENT_USER, c.path.c_str()));
    }
    HKEY software = Open(u"Software");
    // Refused calls must also have no side effects: no key made from the valid front part of a
    // path, and VNR not deleted.
    EXPECT_EQ((std::vector<std::u16string>{u"VNR"}), SubKeyNames(software));
    RegCloseKey(software);
}

// One trailing backslash is forgiven and a second is not. The long name has 260 units, one over
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathRules,
    ::testing::Values(PathCase{"Plain", u"Software\\VNR", ERROR_SUCCESS},
                      PathCase{"OneTrailingBackslash", u"Software\\VNR\\", ERROR_SUCCESS},
                      PathCase{"TwoTrailingBackslashes", u"Software\\VNR\\\\", ERROR_INVALID_PARAMETER},
                      PathCase{"Leading", u"\\Software\\VNR", ERROR_INVALID_PARAMETER},
                      PathCase{"Doubled", u"Software\\\\VNR", ERROR_INVALID_PARAMETER},
                      PathCase{"OnlyBackslash", u"\\", ERROR_INVALID_PARAMETER},
                      PathCase{"NameTooLong", u"Software\\" + std::u16string(260, u'n'),
                               ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameRules, KeyNamesHoldUpTo259Units) {
    std::u16string longest(259, u'k');
    HKEY key = Create(u"Software\\" + longest);
    RegCloseKey(key);
    HKEY parent = Open(u"Software");
    EXPECT_EQ((std::vector<std::u16string>{longest}), SubKeyNames(parent));
    DWORD maxSubKey = 0;
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, nullptr, &maxSubKey,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The length is reported without a terminating zero: 259, not 260.
    EXPECT_EQ(259U, maxSubKey);
    RegCloseKey(parent);
}

TEST_F(NameRules, KeysLieAtMost64Deep) {
    std::u16string path = u"k";
    // The path starts with one key and the loop adds 63 more, so the deepest lies at exactly 64.
    for (int depth = 2; depth <= 64; ++depth) {
        path += u"\\k";
    }
    HKEY deepest = Create(path);
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    // Depth counts from the root, not from the handle: "one more" is a single name, yet it would
    // lie at depth 65.
    ExpectResult(ERROR_INVALID_PARAMETER, RegCreateKeyExW(deepest, u"one more", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                          nullptr, &key, nullptr));
    // Opening too deep is refused as a bad parameter too, rather than reported as a key that is
    // not found.
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegOpenKeyExW(HKEY_CURRENT_USER, (path + u"\\k").c_str(), 0, KEY_READ, &key));
    EXPECT_EQ(reinterpret_cast<HKEY>(std::uintptr_t{kSentinel}), key);
    EXPECT_TRUE(SubKeyNames(deepest).empty());
    HKEY again = nullptr;
    // An empty path opens the key itself again. It adds no level, so it works even at the limit.
    ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(deepest, u"", 0, KEY_READ, &again));
    RegCloseKey(again);
    RegCloseKey(deepest);
}

TEST_F(NameRules, ValueNamesHoldUpTo16383Units) {
    HKEY key = Create(u"Software");
    std::u16string longest(16383, u'v');
    SetString(key, longest, u"x");
    EXPECT_EQ(Bytes(u"x"), Read(key, longest));
    std::u16string tooLong(16384, u'v');
    std::vector<BYTE> data = Bytes(u"x");
    ExpectResult(ERROR_INVALID_PARAMETER, RegSetValueExW(key, tooLong.c_str(), 0, REG_SZ, data.data(), 4));
    // Reading and deleting check the length before they look for the name; otherwise they would
    // answer ERROR_FILE_NOT_FOUND here.
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegQueryValueExW(key, tooLong.c_str(), nullptr, nullptr, nullptr, nullptr));
    ExpectResult(ERROR_INVALID_PARAMETER, RegDeleteValueW(key, tooLong.c_str()));
    EXPECT_EQ((std::vector<std::u16string>{longest}), ValueNames(key));
    RegCloseKey(key);
}

TEST_F(NameRules, DataHoldsUpTo1MiB) {
    HKEY key = Create(u"Software");
    // 1,048,577 bytes, one more than the limit.
    std::vector<BYTE> tooBig(1024 * 1024 + 1, 1);
    ExpectResult(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"big", 0, REG_BINARY, tooBig.data(),
                                                         static_cast<DWORD>(tooBig.size())));
    // The refused write must not leave an empty or shortened value behind.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"big", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

}  // namespace
}  // namespace vnr::registry::test
