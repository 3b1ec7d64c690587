// One version everywhere: what every program's --version prints is the
// version the About box shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// Runs the program through the shell and returns what it wrote to standard output; standard error
// is not captured. The single quotes keep a path with blanks as one word.
std::string VersionOutput(const std::string& program) {
    std::string command = "'" + program + "' --version";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << program;
        return "";
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // The pipe is read to its end before it is closed. pclose gives the wait status, which is 0
    // only for a normal end with exit code 0.
    EXPECT_EQ(pclose(pipe), 0) << program;
    return out;
}

TEST(Version, EveryProgramPrintsTheVersionOfTheAboutBox) {
    Device device;
    device.SeedCard("Solo", {});
    // The dump has to come before the tap on IDOK, while the box is still there to be read.
    RunResult run = device.Run("toolbar ID_ABOUT\ndump\ntap IDOK\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    std::string shown;
    for (const nlohmann::json& control : TopWindow(run.dumps[0]).at("controls")) {
        std::smatch match;
        // A named copy, because the match holds iterators into the text it searched.
        const std::string text = control.at("text");
        if (std::regex_search(text, match, std::regex("Version ([0-9][0-9.]*)"))) {
            shown = match[1];
        }
    }
    ASSERT_FALSE(shown.empty()) << "the About box names its version";
    for (const char* program : {VNR_PROGRAM, VNR_REG_PROGRAM, VNR_CEAPPMGR_PROGRAM}) {
        // The dots are escaped, so a shown 1.2 is not met by 1x2, and the blank or start before it
        // keeps 11.2 from passing.
        const std::string out = VersionOutput(program);
        // The version is the last word of the line.
        EXPECT_TRUE(std::regex_search(
            out, std::regex("(^| )" + std::regex_replace(shown, std::regex("\\."), "\\.") + "\n$")))
            << program << " says " << out << " while the About box says " << shown;
    }
}

}  // namespace
}  // namespace vnrtest
