// Setting, reading, enumerating and deleting values, and asking about keys.
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

// Exercises the registry's value and key query calls against one key, opened afresh for each test
// and closed afterwards. Values go in through a shared helper that insists on success, then a test
// calls the API directly and compares the return code and the outputs. Outputs are often primed
// with a sentinel or placed in guarded buffers, so a test can tell a result that was written from
// one left alone, and can notice a write past the end. A parameterized fixture built on the same
// base repeats one round trip over many types and byte patterns.
class ValueCalls : public RegistryTest {
protected:
    // The base set-up runs first because creating the key needs the registry it prepares.
    void SetUp() override {
        RegistryTest::SetUp();
        m_key = Create(u"Software\\VNR");
    }
    // The reverse of SetUp: the key handle is closed before the base takes down what it set up.
    void TearDown() override {
        RegCloseKey(m_key);
        RegistryTest::TearDown();
    }
    // The default argument is evaluated at the call site, so a failed write is reported at the
    // test's own line and not inside this helper. The size passed is in bytes, and any terminator
    // must already be in the data.
    void Set(const char16_t* name, DWORD type, const std::vector<BYTE>& data,
             std::source_location where = std::source_location::current()) {
        ExpectResult(ERROR_SUCCESS,
                     RegSetValueExW(m_key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                     where);
    }
    HKEY m_key = nullptr;
};

// A value keeps its type and its exact bytes, whatever they are.
struct StoredCase {
    // Becomes the last part of the generated test name, so it must be unique in the suite and hold
    // only characters GoogleTest accepts there.
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name instead of dumping
// the members, which for the largest case would include a megabyte of data.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class ValueBytes : public ValueCalls, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(ValueBytes, ReadBackExactly) {
    const StoredCase& c = GetParam();
    Set(u"Value", c.type, c.data);
    DWORD type = kSentinel;
    DWORD size = static_cast<DWORD>(c.data.size());
    // The buffer has exactly the stored size, so the read must succeed with no room to spare, and
    // a single extra byte would land in the guard.
    GuardedBytes out(c.data.size());
    ExpectResult(ERROR_SUCCESS, RegQueryValueExW(m_key, u"Value", nullptr, &type, out.Data(), &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data.size(), size);
    EXPECT_EQ(c.data, out.Contents());
    EXPECT_TRUE(out.GuardIntact());
}

// Builds a fixed-size field: the text with its terminator, then zeros up to 1024 bytes. The resize
// would cut a longer text, so callers pass short ones.
std::vector<BYTE> CardValue(std::u16string_view text) {
    std::vector<BYTE> data = Bytes(text);
    data.resize(1024, 0);
    return data;
}

// The string cases show that data is not interpreted: no terminator is added to "abc", three bytes
// stay three although UTF-16 units take two, and %HOME% is not expanded. Trailing zeros count as
// data, and a type number outside the predefined ones comes back unchanged. The last case is
// exactly 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueBytes,
    ::testing::Values(StoredCase{"Empty", REG_SZ, {}}, StoredCase{"Text", REG_SZ, Bytes(u"Ada Lovelace")},
                      StoredCase{"Card", REG_SZ, CardValue(u"Ada")},
                      StoredCase{"Unterminated", REG_SZ, Bytes(u"abc", false)},
                      StoredCase{"OddLength", REG_SZ, {'a', 0, 'b'}},
                      StoredCase{"Expand", REG_EXPAND_SZ, Bytes(u"%HOME%\\x")},
                      StoredCase{"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
                      StoredCase{"BinaryWithZeros", REG_BINARY, {0, 0, 0xFF, 0, 0x80}},
                      StoredCase{"UnknownType", 0x12345, {1, 2, 3}},
                      StoredCase{"LargestAllowed", REG_BINARY, std::vector<BYTE>(1024 * 1024, 0x5A)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValueCalls, ASmallBufferGetsTheNeededSizeAndNoBytes) {
    Set(u"Email", REG_SZ, CardValue(u"a@b"));
    DWORD type = kSentinel;
    // One byte less than the 1024 stored, the tightest case that must fail. The call still reports
    // the type and the full size, so a caller can allocate and try again.
    DWORD size = 1023;
    GuardedBytes out(1023);
    ExpectResult(ERROR_MORE_DATA, RegQueryValueExW(m_key, u"Email", nullptr, &type, out.Data(), &size));
    EXPECT_EQ(1024U, size);
    EXPECT_EQ(REG_SZ, type);
    EXPECT_TRUE(out.Untouched());
    EXPECT_TRUE(out.GuardIntact());
}

TEST_F(ValueCalls, SizeAloneIsReportedWithoutABuffer) {
    Set(u"Email", REG_BINARY, {1, 2, 3});
    DWORD type = kSentinel;
    DWORD size = kSentinel;
    ExpectResult(ERROR_SUCCESS, RegQueryValueExW(m_key, u"Email", nullptr, &type, nullptr, &size));
    EXPECT_EQ(3U, size);
    EXPECT_EQ(REG_BINARY, type);
    // With every output null the call serves as a plain test that the value exists.
    ExpectResult(ERROR_SUCCESS, RegQueryValueExW(m_key, u"Email", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ValueCalls, AMissingValueLeavesEveryOutputAlone) {
    DWORD type = kSentinel;
    // Unlike the case of a short buffer, size must keep the 16 passed in, since there is no value
    // to measure.
    DWORD size = 16;
    GuardedBytes out(16);
    ExpectResult(ERROR_FILE_NOT_FOUND, RegQueryValueExW(m_key, u"Email", nullptr, &type, out.Data(), &size));
    EXPECT_EQ(kSentinel, type);
    EXPECT_EQ(16U, size);
    EXPECT_TRUE(out.Untouched());
}

TEST_F(ValueCalls, BadParametersAreRefused) {
    Set(u"Email", REG_BINARY, {1});
    DWORD reserved = 0;
    DWORD type = kSentinel;
    BYTE data[4] = {};
    // Three separate refusals: a reserved pointer that is not null, a data buffer with no size to
    // bound it, and a null source that claims 4 bytes.
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegQueryValueExW(m_key, u"Email", &reserved, &type, nullptr, nullptr));
    ExpectResult(ERROR_INVALID_PARAMETER, RegQueryValueExW(m_key, u"Email", nullptr, &type, data, nullptr));
    ExpectResult(ERROR_INVALID_PARAMETER, RegSetValueExW(m_key, u"Email", 0, REG_BINARY, nullptr, 4));
    EXPECT_EQ(kSentinel, type);
}

// A null name and an empty name mean the same value: it is written through null, read and deleted
// through the empty string, and then found missing through null.
TEST_F(ValueCalls, TheUnnamedValueIsTheDefault) {
    Set(nullptr, REG_SZ, Bytes(u"default"));
    EXPECT_EQ(Bytes(u"default"), Read(m_key, u""));
    ExpectResult(ERROR_SUCCESS, RegDeleteValueW(m_key, u""));
    ExpectResult(ERROR_FILE_NOT_FOUND, RegQueryValueExW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ValueCalls, WritingAgainReplacesTypeAndBytes) {
    Set(u"Email", REG_DWORD, {1, 0, 0, 0});
    // Names match without regard to case, so this replaces the DWORD instead of adding a second
    // value. The 4 old bytes give way to 1024 new ones.
    Set(u"EMAIL", REG_SZ, CardValue(u"x"));
    DWORD type = 0;
    EXPECT_EQ(CardValue(u"x"), Read(m_key, u"email", &type));
    EXPECT_EQ(REG_SZ, type);
    // The name keeps the case it was first given.
    EXPECT_EQ((std::vector<std::u16string>{u"Email"}), ValueNames(m_key));
}

TEST_F(ValueCalls, DeleteRemovesOnlyThatValue) {
    Set(u"Email", REG_SZ, Bytes(u"a"));
    Set(u"Fax", REG_SZ, Bytes(u"b"));
    ExpectResult(ERROR_SUCCESS, RegDeleteValueW(m_key, u"eMaIl"));
    // The first delete matched in another case, so even the original spelling finds nothing now.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteValueW(m_key, u"Email"));
    EXPECT_EQ((std::vector<std::u16string>{u"Fax"}), ValueNames(m_key));
}

TEST_F(ValueCalls, InfoCountsAndMeasures) {
    Set(u"Email", REG_SZ, CardValue(u"a"));
    Set(u"Certifications", REG_BINARY, {1, 2});
    // Only the handle is closed; the subkey stays and is counted below.
    RegCloseKey(Create(u"Home", m_key));
    RegCloseKey(Create(u"A much longer card name", m_key));
    DWORD subKeys = kSentinel, maxSubKey = kSentinel, maxClass = kSentinel, values = kSentinel,
          maxValueName = kSentinel, maxValue = kSentinel, security = kSentinel, classLength = 8;
    WCHAR className[8] = {u'x', u'x'};
    FILETIME written{kSentinel, kSentinel};
    ExpectResult(ERROR_SUCCESS,
                 RegQueryInfoKeyW(m_key, className, &classLength, nullptr, &subKeys, &maxSubKey, &maxClass,
                                  &values, &maxValueName, &maxValue, &security, &written));
    EXPECT_EQ(0, className[0]);
    EXPECT_EQ(0U, classLength);
    EXPECT_EQ(2U, subKeys);
    // Name lengths are in characters without the terminator: 23 for "A much longer card name" and
    // 14 for "Certifications". The largest value is in bytes, 1024 from the padded field.
    EXPECT_EQ(23U, maxSubKey);
    EXPECT_EQ(0U, maxClass);
    EXPECT_EQ(2U, values);
    EXPECT_EQ(14U, maxValueName);
    EXPECT_EQ(1024U, maxValue);
    EXPECT_EQ(0U, security);
    // Written during this test: after 2020 in FILETIME terms.
    std::uint64_t stamp = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    EXPECT_GT(stamp, 132223104000000000ULL);
    EXPECT_NE(kSentinel, written.dwHighDateTime);
}

TEST_F(ValueCalls, KeysHaveAnEmptyClass) {
    RegCloseKey(Create(u"Home", m_key));
    WCHAR className[4] = {u'x', u'x', u'x', u'x'};
    // Even an empty class needs room for its terminator, so a length of 0 fails and comes back as
    // 1. The failure must leave the class buffer and the subkey count unwritten.
    DWORD classLength = 0;
    DWORD subKeys = kSentinel;
    ExpectResult(ERROR_MORE_DATA, RegQueryInfoKeyW(m_key, className, &classLength, nullptr, &subKeys, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1U, classLength);
    EXPECT_EQ(kSentinel, subKeys);
    EXPECT_EQ(u'x', className[0]);
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegQueryInfoKeyW(m_key, className, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr));

    WCHAR name[MAX_PATH];
    DWORD length = MAX_PATH;
    // The failed call above changed the length to 1, so the room is stated again before the
    // enumeration.
    classLength = 4;
    ExpectResult(ERROR_SUCCESS,
                 RegEnumKeyExW(m_key, 0, name, &length, nullptr, className, &classLength, nullptr));
    EXPECT_EQ(0, className[0]);
    EXPECT_EQ(0U, classLength);
    EXPECT_EQ(u"Home", std::u16string(name, length));
}

TEST_F(ValueCalls, InfoOfAnEmptyKeyIsZero) {
    HKEY key = Create(u"Empty", m_key);
    DWORD subKeys = kSentinel, values = kSentinel, maxValue = kSentinel;
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                 &values, nullptr, &maxValue, nullptr, nullptr));
    EXPECT_EQ(0U, subKeys);
    EXPECT_EQ(0U, values);
    EXPECT_EQ(0U, maxValue);
    // Any pointer in the reserved place is refused, even one to a zero.
    DWORD reserved = 0;
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegQueryInfoKeyW(key, nullptr, nullptr, &reserved, &subKeys, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST_F(ValueCalls, EnumKeyNamesAndStops) {
    RegCloseKey(Create(u"Home", m_key));
    RegCloseKey(Create(u"Work", m_key));
    GuardedName<char16_t> name(MAX_PATH);
    DWORD length = MAX_PATH;
    FILETIME written{kSentinel, kSentinel};
    ExpectResult(ERROR_SUCCESS,
                 RegEnumKeyExW(m_key, 1, name.Data(), &length, nullptr, nullptr, nullptr, &written));
    EXPECT_EQ(u"Work", name.Text());
    EXPECT_EQ(4U, length);
    EXPECT_NE(kSentinel, written.dwHighDateTime);
    EXPECT_TRUE(name.GuardIntact());

    // A fresh buffer, because the first one already holds "Work" and could not show that the call
    // past the end wrote nothing.
    GuardedName<char16_t> after(MAX_PATH);
    length = MAX_PATH;
    ExpectResult(ERROR_NO_MORE_ITEMS,
                 RegEnumKeyExW(m_key, 2, after.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(MAX_PATH), length);
    EXPECT_TRUE(after.Untouched());
}

TEST_F(ValueCalls, EnumKeyWithATightBuffer) {
    RegCloseKey(Create(u"Home", m_key));
    // "Home" has 4 characters but needs 5 with its terminator. On failure the length reports the 5
    // needed; on success it reports the 4 written, without the terminator.
    GuardedName<char16_t> small(4);
    DWORD length = 4;
    ExpectResult(ERROR_MORE_DATA,
                 RegEnumKeyExW(m_key, 0, small.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(5U, length);
    EXPECT_TRUE(small.Untouched());
    GuardedName<char16_t> exact(5);
    length = 5;
    ExpectResult(ERROR_SUCCESS,
                 RegEnumKeyExW(m_key, 0, exact.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Home", exact.Text());
    EXPECT_EQ(4U, length);
    EXPECT_TRUE(exact.GuardIntact());
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegEnumKeyExW(m_key, 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr));
    ExpectResult(ERROR_INVALID_PARAMETER,
                 RegEnumKeyExW(m_key, 0, exact.Data(), nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Index 0 is Email, the value set first, although Count sorts before it: values are enumerated in
// the order they were created.
TEST_F(ValueCalls, EnumValueGivesNameTypeAndData) {
    Set(u"Email", REG_SZ, Bytes(u"a@b"));
    Set(u"Count", REG_DWORD, {7, 0, 0, 0});
    GuardedName<char16_t> name(16);
    DWORD length = 16;
    DWORD type = kSentinel;
    GuardedBytes data(8);
    DWORD size = 8;
    ExpectResult(ERROR_SUCCESS,
                 RegEnumValueW(m_key, 0, name.Data(), &length, nullptr, &type, data.Data(), &size));
    EXPECT_EQ(u"Email", name.Text());
    EXPECT_EQ(5U, length);
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(8U, size);
    EXPECT_EQ(Bytes(u"a@b"), data.Contents());
    EXPECT_TRUE(name.GuardIntact());
    EXPECT_TRUE(data.GuardIntact());

    // The successful call left 5 here. It is reset so that the check below shows the call past the
    // last value does not change it.
    length = 16;
    ExpectResult(ERROR_NO_MORE_ITEMS,
                 RegEnumValueW(m_key, 2, name.Data(), &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(16U, length);
}

TEST_F(ValueCalls, EnumValueWritesNothingUnlessAllFits) {
    Set(u"Email", REG_SZ, Bytes(u"a@b"));
    struct Case {
        DWORD nameRoom;
        DWORD dataRoom;
    };
    // "Email" needs 6 characters with its terminator and its data 8 bytes. The cases fall one
    // short in the name, one short in the data, and short in both. Each must report both needed
    // sizes and the type, and write neither buffer, even the one that was large enough.
    for (Case c : {Case{5, 8}, Case{6, 7}, Case{2, 2}}) {
        GuardedName<char16_t> name(c.nameRoom);
        DWORD length = c.nameRoom;
        GuardedBytes data(c.dataRoom);
        DWORD size = c.dataRoom;
        DWORD type = kSentinel;
        ExpectResult(ERROR_MORE_DATA,
                     RegEnumValueW(m_key, 0, name.Data(), &length, nullptr, &type, data.Data(), &size));
        EXPECT_EQ(6U, length);
        EXPECT_EQ(8U, size);
        EXPECT_EQ(REG_SZ, type);
        EXPECT_TRUE(name.Untouched());
        EXPECT_TRUE(data.Untouched());
        EXPECT_TRUE(data.GuardIntact());
    }
}

}  // namespace
}  // namespace vnr::registry::test
