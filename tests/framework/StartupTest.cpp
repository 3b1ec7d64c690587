// The entry point's command line and the application object.
#include <gmock/gmock.h>

#include <cstdlib>

#include "FrameworkTest.h"
#include "platform/framework/Startup.h"

namespace vnr::test {
namespace {

// Checks how command-line arguments become start options, and where the infrared folder and the
// application object come from. Two tables drive the parser: each row runs on a fresh options
// object with one field preset to a marker, so a refused row can show that the marker survived and
// an accepted row that it was replaced. The later tests look for the options in the help text, put
// the infrared option ahead of the environment variable, and compare AfxGetApp with the test
// program's own object.
struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    bool ok;
    std::string device;  // empty: the default
    bool headless;
    std::string script;
    std::string infrared;
};

TEST(CommandLine, OptionsAndTheirRefusals) {
    const ParseCase cases[] = {
        {"nothing", {}, true, "", false, "-", ""},
        {"a device", {"--device", "/tmp/d"}, true, "/tmp/d", false, "-", ""},
        {"a device with =", {"--device=/tmp/e"}, true, "/tmp/e", false, "-", ""},
        {"headless from a file", {"--headless", "--script", "s.txt"}, true, "", true, "s.txt", ""},
        {"headless from standard input", {"--script", "-", "--headless"}, true, "", true, "-", ""},
        {"an infrared folder", {"--ir", "/tmp/ir"}, true, "", false, "-", "/tmp/ir"},
        {"an unknown option", {"--colour"}, false, "", false, "", ""},
        {"a stray argument", {"cards"}, false, "", false, "", ""},
        {"a missing value", {"--device"}, false, "", false, "", ""},
        {"an empty value", {"--device="}, false, "", false, "", ""},
        {"a script without --headless", {"--script", "s.txt"}, false, "", false, "", ""},
    };
    for (const ParseCase& c : cases) {
        framework::StartOptions options;
        // An accepted line without --script ends with "-", so the marker has to differ from that
        // to show that the parser wrote the field itself.
        options.script = "unset";
        std::string error;
        bool ok = framework::ParseCommandLine(c.args, &options, &error);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_EQ(options.script, "unset") << c.what << ": options untouched on failure";
            continue;
        }
        // The default device folder is not compared; a row that gives none checks the other fields
        // only.
        if (!c.device.empty()) {
            EXPECT_EQ(options.device, std::filesystem::path(c.device)) << c.what;
        }
        EXPECT_EQ(options.headless, c.headless) << c.what;
        EXPECT_EQ(options.script, c.script) << c.what;
        // An unset folder is turned into an empty path, so that rows with and without --ir can be
        // compared as strings.
        EXPECT_EQ(options.infrared.value_or(std::filesystem::path()).string(), c.infrared) << c.what;
    }
}

struct ScreenCase {
    const char* what;
    std::vector<std::string> args;
    bool ok;
    bool window;
    bool terminal;
    // Refused rows carry 0 here, which is not compared: the loop goes on to the next row after
    // checking the marker.
    int scale;
};

TEST(CommandLine, TheScreenToShowAndTheWindowsScale) {
    const ScreenCase cases[] = {
        {"neither: chosen at start-up", {}, true, false, false, 2},
        {"the window", {"--window"}, true, true, false, 2},
        {"the window at scale 3", {"--window", "--scale", "3"}, true, true, false, 3},
        {"a scale alone is for the window chosen at start-up", {"--scale=1"}, true, false, false, 1},
        {"the largest scale", {"--scale", "8"}, true, false, false, 8},
        {"the terminal", {"--terminal"}, true, false, true, 2},
        {"a scale of 0", {"--scale", "0"}, false, false, false, 0},
        {"a scale too large", {"--scale", "9"}, false, false, false, 0},
        {"a scale that is no whole number", {"--scale", "2.5"}, false, false, false, 0},
        {"a negative scale", {"--scale", "-2"}, false, false, false, 0},
        {"a scale with trailing text", {"--scale", "2x"}, false, false, false, 0},
        {"a scale for the terminal", {"--terminal", "--scale", "2"}, false, false, false, 0},
        {"a scale for no screen", {"--headless", "--scale", "2"}, false, false, false, 0},
        {"the window and the terminal", {"--window", "--terminal"}, false, false, false, 0},
        {"the window and no screen", {"--headless", "--window"}, false, false, false, 0},
        {"the terminal and no screen", {"--terminal", "--headless"}, false, false, false, 0},
    };
    for (const ScreenCase& c : cases) {
        framework::StartOptions options;
        // -1 lies outside the accepted range of 1 to 8 and cannot be mistaken for a parsed scale.
        // A row without --scale must still end at 2, so the parser has to fill in the default and
        // not rely on the field's initial value.
        options.scale = -1;
        std::string error;
        bool ok = framework::ParseCommandLine(c.args, &options, &error);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_EQ(options.scale, -1) << c.what << ": options untouched on failure";
            continue;
        }
        EXPECT_EQ(options.window, c.window) << c.what;
        EXPECT_EQ(options.terminal, c.terminal) << c.what;
        EXPECT_EQ(options.scale, c.scale) << c.what;
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    std::string help = framework::HelpText("vnr");
    for (const char* option : {"--device", "--desktop", "--ir", "--headless", "--script", "--window",
                               "--scale", "--terminal", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, TheInfraredFolderComesFromTheOptionElseTheEnvironment) {
    framework::StartOptions options;
    ::setenv("VELNORA_IR", "/tmp/from-env", 1);
    // With no infrared option set, the variable decides. The second call below repeats this with
    // the option set while the variable is still there, which shows that the option wins.
    framework::UseStartOptions(options);
    EXPECT_EQ(platform::InfraredFolderOverride(), std::filesystem::path("/tmp/from-env"));
    options.infrared = "/tmp/from-option";
    framework::UseStartOptions(options);
    EXPECT_EQ(platform::InfraredFolderOverride(), std::filesystem::path("/tmp/from-option"));
    ::unsetenv("VELNORA_IR");
    // The override is kept outside the options object and would last beyond this test, so it is
    // reset here, after the variable is gone. With neither source the result is nullopt, not an
    // empty path.
    framework::UseStartOptions(framework::StartOptions{});
    EXPECT_EQ(platform::InfraredFolderOverride(), std::nullopt);
}

TEST(Application, TheOneStaticObjectIsTheApplication) {
    // Addresses are compared, because AfxGetApp has to find the very object that TestApp.cpp
    // defines, not an equal one.
    EXPECT_EQ(AfxGetApp(), &TestApp());
}

}  // namespace
}  // namespace vnr::test
