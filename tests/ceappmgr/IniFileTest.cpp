/*
 * Feeds ini texts held in string literals to IniFile::Parse and checks either the lookups on the
 * result or the error text. Parse yields an empty result on failure and explains it through the
 * string passed in, so the tests test the result before they use it. The accepted texts come
 * first, and a table of malformed ones follows, most with the line number the message must name.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/ceappmgr/IniFile.h"

using ceappmgr::IniFile;

namespace {

TEST(IniFileTest, NamesOfSectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
    std::string error;
    // Mixes a byte order mark, both kinds of line end, and a last line without any. In Description
    // only the first '=' separates, and a ';' starts a comment only at the beginning of a line.
    const auto ini = IniFile::Parse(
        "\xEF\xBB\xBF; a comment\r\n"
        "  [CEAppManager]  \r\n"
        "Version = 1.0\r\n"
        "\tcomponent=Velnora  \r\n"
        "\r\n"
        "[velnora]\n"
        "  ; indented comment\n"
        "Description =  Cards; and more = yes \n"
        "CABFILES=vnr",
        error);
    ASSERT_TRUE(ini) << error;
    EXPECT_TRUE(ini->HasSection("ceappmanager"));
    EXPECT_TRUE(ini->HasSection("VELNORA"));
    EXPECT_FALSE(ini->HasSection("Other"));
    EXPECT_EQ(ini->Value("CEAPPMANAGER", "version"), "1.0");
    EXPECT_EQ(ini->Value("CEAppManager", "Component"), "Velnora");
    EXPECT_EQ(ini->Value("Velnora", "Description"), "Cards; and more = yes");
    EXPECT_EQ(ini->Value("Velnora", "CabFiles"), "vnr");
    EXPECT_EQ(ini->Value("Velnora", "Missing"), std::nullopt);
    EXPECT_EQ(ini->Value("Missing", "CabFiles"), std::nullopt);
}

// A key with nothing after '=' gives an empty string, distinct from the nullopt of an absent key.
TEST(IniFileTest, AnEmptyValueIsPresentAndEmpty) {
    std::string error;
    const auto ini = IniFile::Parse("[s]\nkey =\n", error);
    ASSERT_TRUE(ini) << error;
    EXPECT_EQ(ini->Value("s", "key"), "");
}

struct MalformedCase {
    const char* what;
    std::string text;
    std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.what;
}

class IniFileMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(IniFileMalformedTest, IsRefusedWithTheLineAtFault) {
    const MalformedCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(IniFile::Parse(c.text, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

// The zero-byte text needs its explicit length of 10, because a string built from the bare literal
// would end after "k=a".
const MalformedCase kMalformed[] = {
    {"a line that is no key = value", "[s]\nkey value\n", "line 2: expected [section] or key = value"},
    {"a key outside any section", "; c\nVersion = 1\n", "line 2: key Version is outside any section"},
    {"an unclosed section name", "[CEAppManager\n", "line 1: a section name must end with ']'"},
    {"a section without a name", "[ ]\n", "line 1: a section needs a name"},
    {"a section given twice, in another case", "[A]\nk=1\n[a]\n", "line 3: section [a] appears twice"},
    {"a key given twice, in another case", "[s]\nKey=1\nkey=2\n", "line 3: key key appears twice in [s]"},
    {"a value without a key", "[s]\n = 1\n", "line 2: a value needs a key before '='"},
    {"a zero byte", std::string("[s]\nk=a\0b\n", 10), "zero byte"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, IniFileMalformedTest, testing::ValuesIn(kMalformed));

}  // namespace
