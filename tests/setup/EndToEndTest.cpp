// The package folder the build makes, installed with its own launcher on a
// fresh desktop and device, and the installed program started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SetupFixture.h"

namespace fs = std::filesystem;
using vnr::test::ReadFile;
using vnr::test::RunProgram;
using vnr::test::RunResult;
using vnr::test::SetupFixture;
using vnr::test::WriteFile;

namespace {

#if VNR_HAVE_PROGRAM

class EndToEndTest : public SetupFixture {};

TEST_F(EndToEndTest, ThePackagesSetupInstallsVelnoraAndTheInstalledProgramStarts) {
    const fs::path package = VNR_PACKAGE_DIR;
    // A limit below 128 leaves room for 127 characters, the longest setup.ini path SetupTest
    // expects the launcher to pass on. With a longer build path nothing would be started, and the
    // checks below would fail for a reason that has nothing to do with the package.
    ASSERT_LT((package / "setup.ini").string().size(), 128u) << "the package folder's path is too long";
    for (const char* name : {"setup", "setup.ini", "vnr"}) {
        // symlink_status does not follow links, so a symbolic link fails here even when it points
        // to a regular file.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(package / name)))
            << name << " must be a real copy";
    }

    RegisterAppManager(REG_SZ, std::string(VNR_CEAPPMGR) + '\0');
    const fs::path device = m_root.Path() / "device";
    // RunSetup returns after waiting for the processes the launcher left running, so the installed
    // files can be checked right away.
    const Launch launch = RunSetup(package / "setup", {}, {{"VELNORA_DEVICE", device.string()}});
    EXPECT_EQ(launch.result.exitCode, 0);
    EXPECT_EQ(launch.started, 1) << "ceappmgr was not started";
    EXPECT_EQ(launch.result.err, "");

    const fs::path installed = device / "Program Files" / "Velnora" / "vnr";
    ASSERT_TRUE(fs::is_regular_file(installed)) << launch.result.out;
    EXPECT_EQ(ReadFile(installed), ReadFile(package / "vnr"));
    struct stat status {};
    ASSERT_EQ(stat(installed.c_str(), &status), 0);
    // Equal bytes do not prove that the file can be run, so the owner's execute bit is checked
    // apart from them.
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);

    // A fresh device: the program asks for the first card's name.
    const fs::path script = m_root.Path() / "dump.script";
    WriteFile(script, "dump\n");
    const RunResult run = RunProgram(
        installed, {.arguments = {"--device", device.string(), "--headless", "--script", script.string()},
                    .environment = {{"VELNORA_DEVICE", std::nullopt}},
                    .folder = m_elsewhere});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"caption\": \"New Business Card\""), std::string::npos) << run.out;
}

#endif

}  // namespace
