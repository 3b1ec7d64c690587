// The A calls: UTF-8 names and string data, sizes in UTF-8 bytes.
#include "platform/base/Utf.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

class AnsiCalls : public RegistryTest {
protected:
    // Takes the bytes exactly as given and adds no terminator. A caller that wants one stored must
    // count it in the view's length.
    static std::vector<BYTE> Utf8(std::string_view text) { return {text.begin(), text.end()}; }
};

TEST_F(AnsiCalls, KeysMadeInUtf8AreTheSameKeysInUtf16) {
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    DWORD disposition = kSentinel;
    // The é goes in as two UTF-8 bytes. The W open that follows spells it É, so it finds the key
    // only if the name was converted to UTF-16 and letters beyond ASCII are compared without
    // regard to case.
    ExpectResult(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Apps\\Café", 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    RegCloseKey(key);
    RegCloseKey(Open(u"SOFTWARE\\apps\\CAFÉ", KEY_READ, HKEY_LOCAL_MACHINE));
    ExpectResult(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\APPS\\café", 0, KEY_READ, &key));
    RegCloseKey(key);
    // An empty part between two backslashes is a malformed path and gets a different error from a
    // well-formed path to a key that is not there.
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\\\Apps", 0, KEY_READ, &key));
    ExpectResult(ERROR_FILE_NOT_FOUND,
                 RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, KEY_READ, &key));
}

TEST_F(AnsiCalls, StringsTravelAsUtf8AndAreStoredAsUtf16) {
    HKEY key = Create(u"Software\\Apps");
    // The length is given because a view made from the literal alone would stop at the \0. It is
    // 20 characters, with Ü taking two bytes, plus the terminator: 22.
    std::vector<BYTE> text = Utf8(std::string_view("C:\\Programme\\Überall\0", 22));
    ExpectResult(ERROR_SUCCESS,
                 RegSetValueExA(key, "Install Dir", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())));
    DWORD type = 0;
    // Read through the W side, the same text is 21 units with its terminator, or 42 bytes, so this
    // shows that the conversion happened on the way in.
    EXPECT_EQ(Bytes(u"C:\\Programme\\Überall"), Read(key, u"install dir", &type));
    EXPECT_EQ(REG_SZ, type);

    DWORD size = kSentinel;
    // Without a buffer the call only reports the size needed. It must be the 22 bytes of UTF-8,
    // not the 42 that are stored.
    ExpectResult(ERROR_SUCCESS, RegQueryValueExA(key, "INSTALL DIR", nullptr, &type, nullptr, &size));
    EXPECT_EQ(text.size(), size);
    // One byte short. The call must report the full 22 and write nothing, not even the part that
    // would fit.
    GuardedBytes tight(size - 1);
    DWORD room = size - 1;
    ExpectResult(ERROR_MORE_DATA, RegQueryValueExA(key, "Install Dir", nullptr, &type, tight.Data(), &room));
    EXPECT_EQ(text.size(), room);
    EXPECT_TRUE(tight.Untouched());
    GuardedBytes out(size);
    room = size;
    ExpectResult(ERROR_SUCCESS, RegQueryValueExA(key, "Install Dir", nullptr, &type, out.Data(), &room));
    EXPECT_EQ(text, out.Contents());
    EXPECT_TRUE(out.GuardIntact());
    RegCloseKey(key);
}

TEST_F(AnsiCalls, TextOfLessThanOneUnitReadsAsNoText) {
    HKEY key = Create(u"Software\\Apps");
    // Each row holds less than the two bytes of one UTF-16 unit. The single byte 0x41 is half a
    // unit and cannot be converted to a character.
    const struct {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {u"empty", REG_SZ, {}},
        {u"one byte", REG_SZ, {0x41}},
        {u"empty expandable", REG_EXPAND_SZ, {}},
        {u"empty list", REG_MULTI_SZ, {}},
    };
    for (const auto& c : cases) {
        // Written through the W call, so that the odd byte goes in with no conversion from UTF-8.
        ExpectResult(ERROR_SUCCESS, RegSetValueExW(key, c.name, 0, c.type, c.data.data(),
                                                   static_cast<DWORD>(c.data.size())));
        const std::string name = Utf16ToUtf8(c.name);
        GuardedBytes buffer(8);
        DWORD size = 8;
        DWORD type = kSentinel;
        ExpectResult(ERROR_SUCCESS,
                     RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.Data(), &size));
        // The size is 0 and not 1: no terminator is made up for a value that has none, and the
        // buffer stays as it was.
        EXPECT_EQ(0u, size) << name;
        EXPECT_EQ(c.type, type) << name;
        EXPECT_TRUE(buffer.Untouched()) << name;
        size = kSentinel;
        ExpectResult(ERROR_SUCCESS, RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(0u, size) << name;
    }
    // Enumeration has to agree with the query. Any of the four values may come first, since the
    // expected size is the same for all.
    char name[32];
    DWORD nameSize = sizeof name;
    DWORD size = 8;
    GuardedBytes buffer(8);
    ExpectResult(ERROR_SUCCESS,
                 RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, buffer.Data(), &size));
    EXPECT_EQ(0u, size);
    // The maximum over all four values, so the single stray byte must count as 0 here as well.
    DWORD largest = kSentinel;
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, &largest, nullptr, nullptr));
    EXPECT_EQ(0u, largest);
    RegCloseKey(key);
}

TEST_F(AnsiCalls, OtherTypesKeepTheirBytes) {
    HKEY key = Create(u"Software\\Apps");
    // Not valid UTF-8: C3 lacks its second byte and FF never occurs in it. Any conversion would
    // change these bytes, so getting them back shows that there was none.
    std::vector<BYTE> raw = {0xC3, 0x00, 0xFF, 0x41};
    ExpectResult(ERROR_SUCCESS, RegSetValueExA(key, "Blob", 0, REG_BINARY, raw.data(), 4));
    EXPECT_EQ(raw, Read(key, u"Blob"));
    GuardedBytes out(4);
    DWORD size = 4;
    DWORD type = kSentinel;
    ExpectResult(ERROR_SUCCESS, RegQueryValueExA(key, "Blob", nullptr, &type, out.Data(), &size));
    EXPECT_EQ(raw, out.Contents());
    EXPECT_EQ(REG_BINARY, type);
    RegCloseKey(key);
}

TEST_F(AnsiCalls, InfoMeasuresInUtf8Bytes) {
    HKEY key = Create(u"Software\\Apps");
    RegCloseKey(Create(u"ÄÖÜ", key));         // 3 units, 6 bytes
    SetString(key, u"Größe", u"Ä€");          // name: 5 units, 7 bytes; data: 6 bytes either way
    std::vector<BYTE> wide = Bytes(u"abcd");  // 10 bytes in UTF-16, 5 in UTF-8
    RegSetValueExW(key, u"x", 0, REG_SZ, wide.data(), static_cast<DWORD>(wide.size()));
    DWORD maxSubKey = kSentinel, maxName = kSentinel, maxData = kSentinel, values = kSentinel;
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr,
                                                 &values, &maxName, &maxData, nullptr, nullptr));
    // Each maximum is taken on its own, from whichever key or value is largest in UTF-8. For data
    // that is "Ä€" with 2 + 3 + 1 = 6 bytes, ahead of the 5 of "abcd".
    EXPECT_EQ(6U, maxSubKey);
    EXPECT_EQ(2U, values);
    EXPECT_EQ(7U, maxName);
    EXPECT_EQ(6U, maxData);
    // In UTF-16 the largest data is the other value: 10 bytes for "abcd" against 6 for "Ä€". The A
    // figure can therefore not be worked out from the W maximum; each value has to be measured.
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr,
                                                 nullptr, &maxName, &maxData, nullptr, nullptr));
    EXPECT_EQ(3U, maxSubKey);
    EXPECT_EQ(5U, maxName);
    EXPECT_EQ(10U, maxData);
    RegCloseKey(key);
}

TEST_F(AnsiCalls, EnumerationCountsBytes) {
    HKEY key = Create(u"Software\\Apps");
    RegCloseKey(Create(u"Zürich", key));
    SetString(key, u"Größe", u"ü");
    // "Zürich" is 7 bytes in UTF-8, so a buffer of 7 has no room for the terminator.
    GuardedName<char> small(7);
    DWORD length = 7;
    ExpectResult(ERROR_MORE_DATA,
                 RegEnumKeyExA(key, 0, small.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    // On failure the length includes the terminator, 8 here; on success, below, it leaves it out
    // and is 7.
    EXPECT_EQ(8U, length);
    EXPECT_TRUE(small.Untouched());
    GuardedName<char> name(8);
    length = 8;
    ExpectResult(ERROR_SUCCESS,
                 RegEnumKeyExA(key, 0, name.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("Zürich", name.Text());
    EXPECT_EQ(7U, length);
    EXPECT_TRUE(name.GuardIntact());

    GuardedName<char> valueName(16);
    length = 16;
    DWORD type = kSentinel;
    // Exactly enough for ü as C3 BC and the terminator. The stored UTF-16 form takes 4 bytes, so a
    // size that was not converted would not fit.
    GuardedBytes data(3);
    DWORD size = 3;
    ExpectResult(ERROR_SUCCESS,
                 RegEnumValueA(key, 0, valueName.Data(), &length, nullptr, &type, data.Data(), &size));
    EXPECT_EQ("Größe", valueName.Text());
    EXPECT_EQ(7U, length);
    EXPECT_EQ(3U, size);
    EXPECT_EQ((std::vector<BYTE>{0xC3, 0xBC, 0}), data.Contents());
    ExpectResult(ERROR_NO_MORE_ITEMS,
                 RegEnumValueA(key, 1, valueName.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST_F(AnsiCalls, DeletesFindNamesInUtf8) {
    HKEY key = Create(u"Software\\Apps");
    // The inner key makes the later delete of ZÜRICH remove a key that still has a child.
    RegCloseKey(Create(u"Zürich\\Inner", key));
    SetString(key, u"Größe", u"1");
    // One unit folds to one unit: ß has no such upper case and matches only itself.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "GRÖSSE"));
    // Ö matches ö without regard to case, while ß is spelled as it was stored.
    ExpectResult(ERROR_SUCCESS, RegDeleteValueA(key, "GRÖßE"));
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyA(key, "ZÜRICH"));
    EXPECT_TRUE(ValueNames(key).empty());
    EXPECT_TRUE(SubKeyNames(key).empty());
    // The key went with the delete above, so the exact spelling finds nothing either.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(key, "Zürich"));
    RegCloseKey(key);
}

}  // namespace
}  // namespace vnr::registry::test
