// vnr-reg check: SQLite's full check of the registry, on demand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestProcess.h"
#include "tests/vnr-reg/VnrRegRun.h"

namespace {

namespace fs = std::filesystem;
using vnr::test::ReadFile;
using vnr::test::RunProgram;
using vnr::test::RunResult;
using vnr::test::TempFolder;
using vnr::test::WriteFile;

using vnrregtest::VnrReg;

// The set in this test gives the device folder a registry to look at, and the later cases need one
// that exists.
TEST(VnrRegCheck, SaysOkOfAWholeRegistryAndWhatItFoundOfADamagedOne) {
    TempFolder folder;
    const fs::path device = folder.Path() / "device";
    ASSERT_EQ(VnrReg(device, {"set", "HKCU\\Software\\VNR\\Home", "FName", "--sz", "Ann"}).exitCode, 0);
    const RunResult whole = VnrReg(device, {"check"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.out, "ok\n");

    // A byte of the last page changed: refused, and the file left as it was.
    const fs::path file = device / "registry.db";
    std::string bytes = ReadFile(file);
    // XOR with 0x10 flips one bit, so the byte differs whatever it held before. SQLite pages are
    // at least 512 bytes long, which puts the byte 100 from the end inside the last page.
    bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x10);
    WriteFile(file, bytes);
    const RunResult damaged = VnrReg(device, {"check"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_NE(damaged.err.find(file.string() + " is damaged"), std::string::npos) << damaged.err;
    EXPECT_EQ(ReadFile(file), bytes);

    // A check of a registry that is absent fails with 1 and must not create registry.db on the
    // way, as a set would.
    const RunResult none = VnrReg(folder.Path() / "none", {"check"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("does not exist"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(folder.Path() / "none" / "registry.db"));
    // A surplus argument is a mistake in the command line and exits with 2, not the 1 of a failed
    // check.
    EXPECT_EQ(VnrReg(folder.Path() / "none", {"check", "extra"}).exitCode, 2);
}

}  // namespace
