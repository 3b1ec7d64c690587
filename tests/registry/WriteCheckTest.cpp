// The write check asked before a program starts: when it fails on a folder
// that holds a registry, it removes nothing there, since the files beside a
// registry.db belong to every process that uses it.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/registry/WriteCheck.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WriteCheck : public RegistryTest {
protected:
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// The check's own look at a damaged registry makes SQLite's log files beside
// it, as another program opening the registry at that moment would: it cannot
// tell the two apart, so it removes neither.
TEST_F(WriteCheck, AFailedCheckBesideARegistryRemovesNoFileThere) {
    HKEY key = Create(u"Software\\VNR\\Home");
    SetString(key, u"Email", u"kept");
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    // The registry alone (the log, emptied at the close, and the files beside
    // it go), cut short past its first pages: it opens, and is refused once
    // SQLite has looked at it.
    for (const char* beside : {"-wal", "-shm", "-changes", "-checked"}) {
        std::filesystem::remove(DatabaseFile().string() + beside);
    }
    std::filesystem::resize_file(DatabaseFile(), 4096 * 3);
    ASSERT_EQ(std::set<std::string>{"registry.db"}, Files());
    const std::string before = Contents(DatabaseFile());
    UseFolder(m_folder);
    const std::string said = CheckWritable(MakeRegistry::IfMissing);
    EXPECT_NE(std::string::npos, said.find(DatabaseFile().string())) << said;
    const std::set<std::string> after = Files();
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ((std::set<std::string>{"registry.db", "registry.db-shm", "registry.db-wal"}), after);
    EXPECT_TRUE(before == Contents(DatabaseFile())) << "the registry was written";
}

}  // namespace
}  // namespace vnr::registry::test
