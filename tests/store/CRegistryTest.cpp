/*
 * Checks CRegistry against a scratch registry. What it writes is compared as raw bytes through
 * ReadRaw, and odd data for the reading methods is planted with WriteRaw, so a mistake shared by a
 * setter and a getter cannot cancel out. The main fixture makes the Software\VNR\Home key before a
 * test; the one for missing keys does not, and compares snapshots of the registry taken before and
 * after a call. Tables of cases feed the parameterized tests, and a case carries the description
 * that names it. On x86 a further test pins the order of the virtual methods.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "store/CRegistry.h"
#include "tests/store/ScratchRegistry.h"

namespace {

using scratch::ReadRaw;
using scratch::StoredForm;
using scratch::Utf16Bytes;
using scratch::WriteRaw;

const char16_t* const kCard = u"Software\\VNR\\Home";

std::u16string Repeat(char16_t unit, std::size_t count) {
    return std::u16string(count, unit);
}

// Test names and failure output from each case's description.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // Google Test takes letters, digits and underscores in these names, so other characters become
    // underscores: "512 is cut to 511" gives 512_is_cut_to_511. Descriptions in one table must
    // still differ after that, or two tests get the same name.
    std::string name;
    for (const char* p = info.param.what; *p != 0; p++) {
        // isalnum is undefined for a negative char, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// U+1F600 as a surrogate pair.
const std::u16string kPair = u"\xD83D\xDE00";

class CRegistryTest : public scratch::ScratchRegistry {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so that one is called by hand, and first, since
        // MakeKey works on the registry it prepares.
        ScratchRegistry::SetUp();
        scratch::MakeKey(kCard);
    }
    CRegistry m_reg;
};

#if defined(__x86_64__) || defined(__i386__)
// In this ABI a pointer to a virtual member holds 1 + the byte offset of its
// slot; the destructor of CObject takes slots 0 and 1.
template <typename Member>
std::ptrdiff_t SlotOf(Member member) {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjust;
    };
    // The copy below reads the member pointer as two words; another size would mean another
    // layout.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation representation{};
    std::memcpy(&representation, &member, sizeof representation);
    // An even value is the address of a function that is not virtual. -1 matches no expected slot,
    // so a method that stops being virtual makes the test fail.
    if ((representation.pointer & 1) == 0) {
        return -1;
    }
    // With 8-byte pointers the method in slot 2 is held as 17, and (17 - 1) / 8 gives 2 again.
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

TEST(CRegistryLayout, OperationsSitInTheirVirtualSlotsAfterTheDestructor) {
    // Compiled callers find a virtual method by its slot number, so one added or moved in the
    // middle shifts those after it and fails here.
    EXPECT_EQ(SlotOf(&CRegistry::GetString), 2);
    EXPECT_EQ(SlotOf(&CRegistry::GetDword), 3);
    EXPECT_EQ(SlotOf(&CRegistry::SetString), 4);
    EXPECT_EQ(SlotOf(&CRegistry::SetDword), 5);
    EXPECT_EQ(SlotOf(&CRegistry::CountSubKeys), 6);
    EXPECT_EQ(SlotOf(&CRegistry::CountValues), 7);
    EXPECT_EQ(SlotOf(&CRegistry::EnumSubKey), 8);
    EXPECT_EQ(SlotOf(&CRegistry::EnumValue), 9);
    EXPECT_EQ(SlotOf(&CRegistry::RecreateKey), 10);
    EXPECT_EQ(SlotOf(&CRegistry::DeleteValue), 11);
    EXPECT_EQ(SlotOf(&CRegistry::DeleteKey), 12);
    static_assert(sizeof(CRegistry) == sizeof(void*), "CRegistry has no data members");
}
#endif

// text goes into SetString and stored is what must be left after the cut. Google Test finds
// PrintTo by argument lookup and prints the description in place of hundreds of characters.
struct StoredCase {
    const char* what;
    std::u16string text;
    std::u16string stored;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.what; }
};

class SetStringStoredForm : public CRegistryTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SetStringStoredForm, WritesExactly1024BytesOfRegSz) {
    const StoredCase& c = GetParam();
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"Company", CString(c.text));
    const auto raw = ReadRaw(kCard, u"Company");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_SZ);
    EXPECT_EQ(raw->data, StoredForm(c.stored));
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"Company"), CString(c.stored));
}

// 1024 bytes are 512 UTF-16 units, one of them the terminator, so 511 units of text fit. A pair
// after 509 units ends at 511 and stays. After 510 units it would end at 512, and a cut at 511
// would leave half a character, so both halves go and 510 units remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetStringStoredForm,
    ::testing::Values(
        StoredCase{"empty", u"", u""}, StoredCase{"short", u"Acme Ltd", u"Acme Ltd"},
        StoredCase{"non-ASCII", u"M\u00fcller \u6771\u4eac", u"M\u00fcller \u6771\u4eac"},
        StoredCase{"pair inside", u"a" + kPair + u"b", u"a" + kPair + u"b"},
        StoredCase{"511 fills the value", Repeat(u'x', 511), Repeat(u'x', 511)},
        StoredCase{"512 is cut to 511", Repeat(u'x', 512), Repeat(u'x', 511)},
        StoredCase{"2000 is cut to 511", Repeat(u'y', 2000), Repeat(u'y', 511)},
        StoredCase{"pair that ends at 511 is kept", Repeat(u'x', 509) + kPair, Repeat(u'x', 509) + kPair},
        StoredCase{"pair across the cut goes whole", Repeat(u'x', 510) + kPair, Repeat(u'x', 510)},
        StoredCase{"pair after the cut", Repeat(u'x', 511) + kPair, Repeat(u'x', 511)}),
    CaseName<StoredCase>);

TEST_F(CRegistryTest, A511CharacterTextLeavesOnlyTheTerminatorInTheLastTwoBytes) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"Slogans", CString(Repeat(u'z', 511)));
    const auto raw = ReadRaw(kCard, u"Slogans");
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->data.size(), 1024u);
    // Unit 510, counted from 0, is the last z and takes bytes 1020 and 1021, low byte first; the
    // terminator fills 1022 and 1023.
    EXPECT_EQ(raw->data[1020], 'z');
    EXPECT_EQ(raw->data[1022], 0);
    EXPECT_EQ(raw->data[1023], 0);
}

// Data in forms that SetString does not write, such as other types, missing terminators and longer
// texts.
struct ForeignCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    std::u16string text;
    friend void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.what; }
};

class GetStringOfForeignData : public CRegistryTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(GetStringOfForeignData, ReadsTextUpToTheFirstNullOrTheEnd) {
    const ForeignCase& c = GetParam();
    WriteRaw(kCard, u"Email", c.type, c.data);
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"Email"), CString(c.text)) << c.what;
}

std::vector<BYTE> WithNull(std::u16string_view text) {
    std::vector<BYTE> bytes = Utf16Bytes(text);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The type does not matter: binary and dword data are read as UTF-16 units too, so the bytes 42 00
// 41 00 give BA, and %HOME% stays unexpanded. The fifth byte of the odd case is half a unit and is
// dropped. Reading stops at 1023 units: a pair after 1021 ends there and is kept, while one after
// 1022 would be split, so it goes whole and 1022 remain.
INSTANTIATE_TEST_SUITE_P(
    Values, GetStringOfForeignData,
    ::testing::Values(
        ForeignCase{"ordinary REG_SZ", REG_SZ, WithNull(u"ann@example.org"), u"ann@example.org"},
        ForeignCase{"no terminator", REG_SZ, Utf16Bytes(u"abc"), u"abc"},
        ForeignCase{"odd length", REG_SZ, {'a', 0, 'b', 0, 'c'}, u"ab"},
        ForeignCase{"text after a null", REG_SZ, WithNull(u"ab\0cd"), u"ab"},
        ForeignCase{"no data", REG_SZ, {}, u""}, ForeignCase{"binary", REG_BINARY, {'h', 0, 'i', 0}, u"hi"},
        ForeignCase{"dword", REG_DWORD, {0x42, 0x00, 0x41, 0x00}, u"BA"},
        ForeignCase{"expandable", REG_EXPAND_SZ, WithNull(u"%HOME%"), u"%HOME%"},
        ForeignCase{"1023 units whole", REG_SZ, WithNull(Repeat(u'b', 1023)), Repeat(u'b', 1023)},
        ForeignCase{"2000 units cut to 1023", REG_SZ, WithNull(Repeat(u'b', 2000)), Repeat(u'b', 1023)},
        ForeignCase{"pair ending at 1023 kept", REG_SZ, WithNull(Repeat(u'b', 1021) + kPair),
                    Repeat(u'b', 1021) + kPair},
        ForeignCase{"pair across 1023 goes whole", REG_SZ, WithNull(Repeat(u'b', 1022) + kPair),
                    Repeat(u'b', 1022)}),
    CaseName<ForeignCase>);

TEST_F(CRegistryTest, GetStringReadsASmallValueBesideALargerOne) {
    // The 5000 bytes make the largest value of the key far longer than FName. The text must follow
    // the length of the value asked for, not that of its neighbour.
    WriteRaw(kCard, u"Blob", REG_BINARY, std::vector<BYTE>(5000, 0x7F));
    WriteRaw(kCard, u"FName", REG_SZ, WithNull(u"Ann"));
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"FName"), u"Ann");
}

TEST_F(CRegistryTest, GetStringOfAnEmptyValueInAKeyOfEmptyValuesIsEmpty) {
    // With this as its one value, the largest data length in the key is 0, so no size taken from
    // the key may be relied on to be positive.
    WriteRaw(kCard, u"FName", REG_SZ, {});
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"FName"), u"");
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"Never"), u"");
}

TEST_F(CRegistryTest, AValueNeverWrittenReadsAsEmptyTextAndZero) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Ann");
    // The key exists and holds a value here, so the empty results come from the missing name,
    // unlike in OnAMissingKey.
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"Department"), u"");
    EXPECT_EQ(m_reg.GetDword(HKEY_CURRENT_USER, kCard, u"Department"), 0u);
}

struct DwordCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    DWORD expected;
    friend void PrintTo(const DwordCase& c, std::ostream* os) { *os << c.what; }
};

class GetDwordOfData : public CRegistryTest, public ::testing::WithParamInterface<DwordCase> {};

TEST_P(GetDwordOfData, TakesTheFirstFourBytesLittleEndian) {
    const DwordCase& c = GetParam();
    WriteRaw(kCard, u"Number", c.type, c.data);
    EXPECT_EQ(m_reg.GetDword(HKEY_CURRENT_USER, kCard, u"Number"), c.expected) << c.what;
}

// The low byte comes first: AB is stored as 41 00 42 00 and reads as 0x00420041. The two bytes 01
// 02 are filled up with zeros to 0x0201, and of six bytes the last two are left out.
INSTANTIATE_TEST_SUITE_P(
    Values, GetDwordOfData,
    ::testing::Values(DwordCase{"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
                      DwordCase{"top bit", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
                      DwordCase{"text", REG_SZ, WithNull(u"AB"), 0x00420041u},
                      DwordCase{"short data padded", REG_BINARY, {0x01, 0x02}, 0x0201u},
                      DwordCase{"long data", REG_BINARY, {1, 2, 3, 4, 5, 6}, 0x04030201u},
                      DwordCase{"no data", REG_BINARY, {}, 0u}),
    CaseName<DwordCase>);

TEST_F(CRegistryTest, SetStringReplacesAValueOfAnotherType) {
    WriteRaw(kCard, u"Company", REG_DWORD, {1, 2, 3, 4});
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"Company", u"Acme");
    // The raw value is checked because GetString reads other types as text too and would not show
    // a type left at REG_DWORD.
    const auto raw = ReadRaw(kCard, u"Company");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_SZ);
    EXPECT_EQ(raw->data, StoredForm(u"Acme"));
}

TEST_F(CRegistryTest, SetDwordReplacesAStringWithFourBytes) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"Count", u"many");
    m_reg.SetDword(HKEY_CURRENT_USER, kCard, u"Count", 0xA1B2C3D4u);
    const auto raw = ReadRaw(kCard, u"Count");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_DWORD);
    // SetString had left 1024 bytes; the value must shrink to these four, low byte first.
    EXPECT_EQ(raw->data, (std::vector<BYTE>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(m_reg.GetDword(HKEY_CURRENT_USER, kCard, u"Count"), 0xA1B2C3D4u);
}

TEST_F(CRegistryTest, SetStringOfAnExistingNameLeavesOneValue) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Ann");
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Bea");
    EXPECT_EQ(m_reg.CountValues(HKEY_CURRENT_USER, kCard), 1u);
    // Read under another case on purpose: value names match without regard to case.
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"fname"), u"Bea");
}

TEST_F(CRegistryTest, TheRootWithAndWithoutTrailingBackslashIsOneKey) {
    scratch::MakeKey(u"Software\\VNR");
    // Written with the backslash and read without it, then the other way round; the count of 2
    // below shows that both values are in one key.
    m_reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR\\", u"FName", u"Ann");
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR", u"FName"), u"Ann");
    m_reg.SetString(HKEY_CURRENT_USER, u"Software\\VNR", u"LName", u"Lee");
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, u"Software\\VNR\\", u"LName"), u"Lee");
    EXPECT_EQ(m_reg.CountValues(HKEY_CURRENT_USER, u"Software\\VNR\\"), 2u);
    EXPECT_EQ(m_reg.CountSubKeys(HKEY_CURRENT_USER, u"Software\\VNR\\"), 1u);
}

// Every operation on a key that does not exist: the empty result, and nothing
// created.
struct MissingKeyCase {
    const char* what;
    std::function<void(CRegistry&, const CString&)> run;
    friend void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << c.what; }
};

// Built on ScratchRegistry and not on CRegistryTest, whose SetUp would create the key.
class OnAMissingKey : public scratch::ScratchRegistry,
                      public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(OnAMissingKey, GivesTheEmptyResultAndCreatesNothing) {
    scratch::MakeKey(u"Software");
    // Taken after MakeKey, so that Software is already part of the state that must not change.
    const std::string before = scratch::Snapshot();
    CRegistry reg;
    GetParam().run(reg, u"Software\\VNR");
    EXPECT_FALSE(scratch::KeyExists(u"Software\\VNR"));
    EXPECT_EQ(scratch::Snapshot(), before);
}

// The cases that write or delete have no check of their own and rely on the snapshot comparison.
// RecreateKey and DeleteKey take a parent path and a name below it; the missing key is the parent,
// which must not be created on the way.
INSTANTIATE_TEST_SUITE_P(
    Operations, OnAMissingKey,
    ::testing::Values(MissingKeyCase{"GetString",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.GetString(HKEY_CURRENT_USER, path, u"FName"), u"");
                                     }},
                      MissingKeyCase{"GetDword",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.GetDword(HKEY_CURRENT_USER, path, u"FName"), 0u);
                                     }},
                      MissingKeyCase{"SetString",
                                     [](CRegistry& reg, const CString& path) {
                                         reg.SetString(HKEY_CURRENT_USER, path, u"FName", u"Ann");
                                     }},
                      MissingKeyCase{"SetDword",
                                     [](CRegistry& reg, const CString& path) {
                                         reg.SetDword(HKEY_CURRENT_USER, path, u"Count", 7);
                                     }},
                      MissingKeyCase{"CountSubKeys",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.CountSubKeys(HKEY_CURRENT_USER, path), 0u);
                                     }},
                      MissingKeyCase{"CountValues",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.CountValues(HKEY_CURRENT_USER, path), 0u);
                                     }},
                      MissingKeyCase{"EnumSubKey",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.EnumSubKey(HKEY_CURRENT_USER, path, 0), u"");
                                     }},
                      MissingKeyCase{"EnumValue",
                                     [](CRegistry& reg, const CString& path) {
                                         EXPECT_EQ(reg.EnumValue(HKEY_CURRENT_USER, path, 0), u"");
                                     }},
                      MissingKeyCase{"RecreateKey below it",
                                     [](CRegistry& reg, const CString& path) {
                                         reg.RecreateKey(HKEY_CURRENT_USER, path, u"Home");
                                     }},
                      MissingKeyCase{"DeleteValue",
                                     [](CRegistry& reg, const CString& path) {
                                         reg.DeleteValue(HKEY_CURRENT_USER, path, u"FName");
                                     }},
                      MissingKeyCase{"DeleteKey below it",
                                     [](CRegistry& reg, const CString& path) {
                                         reg.DeleteKey(HKEY_CURRENT_USER, path, u"Home");
                                     }}),
    CaseName<MissingKeyCase>);

TEST_F(CRegistryTest, EnumeratesSubKeysAndValuesInCreationOrderWithTheirCase) {
    const CString root(u"Software\\VNR");
    // The creation order is not alphabetical, so a sorted enumeration (Alpha, Home, mid, zeta)
    // would fail.
    for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) {
        scratch::MakeKey(std::u16string(u"Software\\VNR\\") + name);
    }
    EXPECT_EQ(m_reg.CountSubKeys(HKEY_CURRENT_USER, root), 4u);  // Home came first
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, root, 0), u"Home");
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, root, 1), u"zeta");
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, root, 2), u"Alpha");
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, root, 3), u"mid");
    // Index 4 is one past the last of the four keys; the empty name is how a loop can tell the
    // end.
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, root, 4), u"");

    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"LName", u"Lee");
    m_reg.SetDword(HKEY_CURRENT_USER, kCard, u"Count", 1);
    EXPECT_EQ(m_reg.CountValues(HKEY_CURRENT_USER, kCard), 2u);
    EXPECT_EQ(m_reg.EnumValue(HKEY_CURRENT_USER, kCard, 0), u"LName");
    EXPECT_EQ(m_reg.EnumValue(HKEY_CURRENT_USER, kCard, 1), u"Count");
    EXPECT_EQ(m_reg.EnumValue(HKEY_CURRENT_USER, kCard, 2), u"");
}

TEST_F(CRegistryTest, EnumSubKeyReturnsAName259CharactersLong) {
    const std::u16string longName = Repeat(u'n', 259);
    scratch::MakeKey(u"Software\\VNR\\" + longName);
    // Index 0 is Home from the fixture. A buffer for this name needs 260 units with its
    // terminator.
    EXPECT_EQ(m_reg.EnumSubKey(HKEY_CURRENT_USER, u"Software\\VNR", 1), CString(longName));
}

TEST_F(CRegistryTest, RecreateKeyLeavesAnEmptyKeyOfThatName) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Ann");
    // A value and a subkey, so that both kinds of contents have to go.
    scratch::MakeKey(u"Software\\VNR\\Home\\Inner");
    m_reg.RecreateKey(HKEY_CURRENT_USER, u"Software\\VNR", u"Home");
    EXPECT_TRUE(scratch::KeyExists(kCard));
    EXPECT_EQ(m_reg.CountValues(HKEY_CURRENT_USER, kCard), 0u);
    EXPECT_EQ(m_reg.CountSubKeys(HKEY_CURRENT_USER, kCard), 0u);
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"FName"), u"");

    // Work did not exist before, so RecreateKey must also create a key when there is nothing to
    // delete first.
    m_reg.RecreateKey(HKEY_CURRENT_USER, u"Software\\VNR", u"Work");
    EXPECT_TRUE(scratch::KeyExists(u"Software\\VNR\\Work"));
}

TEST_F(CRegistryTest, DeleteKeyRemovesTheKeyWithItsValuesAndSubKeysOnly) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Ann");
    scratch::MakeKey(u"Software\\VNR\\Home\\Inner");
    scratch::MakeKey(u"Software\\VNR\\Work");
    // The key was made as Home; the name in lower case must find it.
    m_reg.DeleteKey(HKEY_CURRENT_USER, u"Software\\VNR", u"home");
    EXPECT_FALSE(scratch::KeyExists(kCard));
    EXPECT_TRUE(scratch::KeyExists(u"Software\\VNR\\Work"));
    EXPECT_EQ(m_reg.CountSubKeys(HKEY_CURRENT_USER, u"Software\\VNR"), 1u);
}

TEST_F(CRegistryTest, DeleteValueRemovesOneValue) {
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"FName", u"Ann");
    m_reg.SetString(HKEY_CURRENT_USER, kCard, u"LName", u"Lee");
    m_reg.DeleteValue(HKEY_CURRENT_USER, kCard, u"FName");
    // GetString gives an empty text for a missing value and for an empty one, so the raw read is
    // what proves the removal.
    EXPECT_FALSE(ReadRaw(kCard, u"FName"));
    EXPECT_EQ(m_reg.GetString(HKEY_CURRENT_USER, kCard, u"LName"), u"Lee");
}

}  // namespace
