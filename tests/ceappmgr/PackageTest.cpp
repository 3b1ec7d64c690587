/*
 * Feeds ini texts to ReadPackage and checks both outcomes: one good text whose fields and file
 * list are compared, and a table of texts that must be refused. Each text goes through Read, which
 * parses it with IniFile::Parse and passes the result on, so both stages report through the same
 * error string. A refusal counts only when no package comes back and the error contains the row's
 * message.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/ceappmgr/Package.h"

using ceappmgr::IniFile;
using ceappmgr::ReadPackage;

namespace {

// A text that fails as an ini is a mistake in the test. ADD_FAILURE is needed because the nullopt
// alone would look like the refusal that the table expects.
std::optional<ceappmgr::Package> Read(const std::string& text, std::string& error) {
    const auto ini = IniFile::Parse(text, error);
    if (!ini) {
        ADD_FAILURE() << "not even an ini: " << error;
        return std::nullopt;
    }
    return ReadPackage(*ini, error);
}

TEST(PackageTest, ReadsTheComponentAndItsFiles) {
    std::string error;
    // The section is spelled VELNORA and the component Velnora, so the lookup has to ignore case
    // while the component keeps its own spelling. The blanks around vnr must be trimmed.
    const auto package = Read(
        "[CEAppManager]\nVersion=2.1\nComponent=Velnora\n"
        "[VELNORA]\nDescription=Business cards\nCabFiles= vnr , help.txt,README\n",
        error);
    ASSERT_TRUE(package) << error;
    EXPECT_EQ(package->version, "2.1");
    EXPECT_EQ(package->component, "Velnora");
    EXPECT_EQ(package->description, "Business cards");
    EXPECT_EQ(package->files, (std::vector<std::string>{"vnr", "help.txt", "README"}));
}

struct RefusalCase {
    const char* what;
    std::string text;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Failures then show the row's label.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.what;
}

class PackageRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PackageRefusalTest, IsRefusedWithAClearMessage) {
    const RefusalCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(Read(c.text, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

// Everything but the file list is valid, so a refusal can only come from CabFiles.
std::string WithFiles(const std::string& files) {
    return "[CEAppManager]\nVersion=1\nComponent=App\n[App]\nDescription=d\nCabFiles=" + files + "\n";
}

// Some rows lack more than one thing and so fix which check speaks first: the empty component has
// no Description either, yet the message must name Component. A blank list "carries no files",
// while "a," holds a second, empty name and is refused for that.
const RefusalCase kRefusals[] = {
    {"no manager section", "[App]\nCabFiles=a\n", "has no [CEAppManager] section"},
    {"no version", "[CEAppManager]\nComponent=App\n[App]\nDescription=d\nCabFiles=a\n",
     "[CEAppManager] has no Version"},
    {"an empty component", "[CEAppManager]\nVersion=1\nComponent=\n[App]\nCabFiles=a\n",
     "[CEAppManager] has no Component"},
    {"a component that is a path",
     "[CEAppManager]\nVersion=1\nComponent=../App\n[../App]\nDescription=d\nCabFiles=a\n",
     "component name \"../App\" cannot be a folder name"},
    {"a component of dots", "[CEAppManager]\nVersion=1\nComponent=..\n[..]\nDescription=d\nCabFiles=a\n",
     "component name \"..\" cannot be a folder name"},
    {"no section for the component", "[CEAppManager]\nVersion=1\nComponent=App\n[Other]\nCabFiles=a\n",
     "has no [App] section"},
    {"no description", "[CEAppManager]\nVersion=1\nComponent=App\n[App]\nCabFiles=a\n",
     "[App] has no Description"},
    {"no CabFiles", "[CEAppManager]\nVersion=1\nComponent=App\n[App]\nDescription=d\n", "carries no files"},
    {"empty CabFiles", WithFiles("  "), "carries no files"},
    {"a parent-folder name", WithFiles("../evil"), "\"../evil\""},
    {"a bare parent folder", WithFiles("a,.."), "\"..\""},
    {"the folder itself", WithFiles("."), "\".\""},
    {"an absolute name", WithFiles("/etc/passwd"), "\"/etc/passwd\""},
    {"a name with a folder", WithFiles("sub/file"), "\"sub/file\""},
    {"a backslash path", WithFiles("..\\evil"), "\"..\\evil\""},
    {"an empty name between commas", WithFiles("a,,b"), "\"\""},
    {"a trailing comma", WithFiles("a,"), "\"\""},
    {"a control character", WithFiles("a\tb\x01"), "would leave"},
    {"a name given twice", WithFiles("a, a"), "file a is named twice"},
    {"a component with a line separator",
     "[CEAppManager]\nVersion=1\nComponent=A\u2028pp\n[A\u2028pp]\nDescription=d\nCabFiles=a\n",
     "component name \"A\u2028pp\" cannot be a folder name"},
    {"a component with a next-line character",
     "[CEAppManager]\nVersion=1\nComponent=App\u0085\n[App\u0085]\nDescription=d\nCabFiles=a\n",
     "cannot be a folder name"},
    {"a component of blanks only",
     "[CEAppManager]\nVersion=1\nComponent=\u3000\u3000\n[\u3000\u3000]\nDescription=d\nCabFiles=a\n",
     "cannot be a folder name"},
    {"a file with a paragraph separator", WithFiles("a\u2029b"), "would leave"},
    {"a component that is not UTF-8",
     "[CEAppManager]\nVersion=1\nComponent=Vel\xE9nora\n[Vel\xE9nora]\nDescription=d\nCabFiles=a\n",
     "is not valid UTF-8"},
    {"a component cut inside a character",
     "[CEAppManager]\nVersion=1\nComponent=App\xE2\x82\n[App\xE2\x82]\nDescription=d\nCabFiles=a\n",
     "is not valid UTF-8"},
};

// Tests are numbered by row position, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Refusals, PackageRefusalTest, testing::ValuesIn(kRefusals));

}  // namespace
