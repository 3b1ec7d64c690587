// The build installed as a desktop program into a prefix of the tests' own: every
// file in its place, the desktop entry and the man pages as their tools read
// them, and the installed programs working from the prefix.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using vnrtest::Ran;

// Each name serves twice: as the file name under man1, and as the word before " - " in the
// rendered NAME section.
const std::vector<std::string> kPages = {"vnr", "vnr-reg", "vnr-card", "ceappmgr", "setup"};
const std::vector<int> kIconSizes = {16, 32, 48, 64, 128, 256};

// A file that cannot be opened reads as an empty string, so the failure shows up in the caller's
// comparison or search.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A PNG's width and height, from its header.
std::pair<int, int> PngSize(const fs::path& file) {
    const std::string bytes = Read(file);
    // The size ends at byte 23: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then 4
    // each of width and height. A missing, short or foreign file gives {0, 0}, which matches none
    // of the icon sizes.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto field = [&bytes](std::size_t at) {
        int value = 0;
        // PNG numbers are big-endian, so each step shifts the earlier bytes up: 00 00 01 00
        // becomes 256. The cast to unsigned char matters for bytes from 0x80 up, such as the last
        // one of a width of 128, which would turn negative where char is signed.
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {field(16), field(20)};
}

// The tests share one installed prefix, which they only read, and one temporary folder, in which
// each test uses names of its own so that their devices stay apart.
class Installed : public ::testing::Test {
protected:
    // The prefix is installed by the test before these (install_into_prefix).
    static void SetUpTestSuite() {
        s_prefix = VNR_PREFIX;
        std::string pattern = (fs::temp_directory_path() / "vnr-install-XXXXXX").string();
        // mkdtemp replaces the X's in the string it is given, so it needs the writable buffer, and
        // the folder's real name is known only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_temp = pattern;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not disturb the results.
        fs::remove_all(s_temp, ec);
    }
    void SetUp() override {
        // A fatal failure here keeps the test's body from running, so a missing prefix gives this
        // one hint instead of a list of missing files.
        ASSERT_TRUE(fs::is_directory(s_prefix))
            << "nothing installed; run through ctest, which installs first";
    }

    // The directory macros have to be relative paths: joining an absolute one with / would drop
    // the prefix from the result.
    static fs::path Bin(const std::string& name) { return s_prefix / VNR_BINDIR / name; }
    static fs::path Package() { return s_prefix / VNR_LIBDIR / "velnora" / "package"; }

    static inline fs::path s_temp;
    static inline fs::path s_prefix;
};

TEST_F(Installed, EveryFileIsInItsPlace) {
    // vnr appears twice on purpose: the program in the bin directory, and the copy in the package
    // that setup puts on a device.
    std::vector<fs::path> programs = {Bin("vnr"), Bin("vnr-reg"), Bin("vnr-card"), Bin("ceappmgr"), Package() / "setup",
                                      Package() / "vnr"};
    for (const fs::path& program : programs) {
        EXPECT_TRUE(fs::is_regular_file(program)) << program;
        // Being there is not enough: access also asks whether the user running the tests has
        // execute permission.
        EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program << " can be run";
    }
    EXPECT_TRUE(fs::is_regular_file(Package() / "setup.ini"));
    for (const std::string& page : kPages) {
        EXPECT_TRUE(fs::is_regular_file(s_prefix / VNR_MANDIR / "man1" / (page + ".1"))) << page;
    }
    EXPECT_TRUE(fs::is_regular_file(s_prefix / VNR_DATADIR / "applications" / "velnora.desktop"));
    for (int size : kIconSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon = s_prefix / VNR_DATADIR / "icons" / "hicolor" / folder / "apps" / "velnora.png";
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
    }
}

TEST_F(Installed, TheDesktopEntryIsValidAndStartsTheInstalledProgramsWindow) {
    const fs::path entry = s_prefix / VNR_DATADIR / "applications" / "velnora.desktop";
    const Ran valid = vnrtest::Run({"desktop-file-validate", entry.string()}, vnrtest::Environment({}, {}));
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    // The validator may print hints and still exit with 0, so the output has to be empty as well.
    EXPECT_EQ(valid.out + valid.err, "") << "no hints either";
    const std::string text = Read(entry);
    // The line breaks on both sides make this match the whole line, so extra arguments or a path
    // without its quotes would fail.
    EXPECT_NE(text.find("\nExec=\"" + Bin("vnr").string() + "\" --window\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=velnora\n"), std::string::npos) << text;
}

TEST_F(Installed, EveryManPageRendersWithoutWarnings) {
    for (const std::string& page : kPages) {
        SCOPED_TRACE(page);
        const fs::path file = s_prefix / VNR_MANDIR / "man1" / (page + ".1");
        const Ran shown =
            vnrtest::Run({"man", "--warnings", "-l", file.string()},
                         vnrtest::Environment({"MANWIDTH=80", "LC_ALL=C.UTF-8"}, {"MANPAGER", "PAGER"}));
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.err, "");
        EXPECT_NE(shown.out.find("NAME"), std::string::npos);
        EXPECT_NE(shown.out.find(page + " - "), std::string::npos) << shown.out.substr(0, 400);
    }
}

TEST_F(Installed, TheInstalledCardProgramRunsFromThePrefix) {
    const fs::path script = s_temp / "script";
    // One step to a line: the script enters "Home" as the card's name, confirms with OK, then
    // dumps the state that the caption check reads.
    std::ofstream(script) << "tap IDC_CARD_NAME\ntype Home\ntap IDOK\ndump\n";
    const fs::path device = s_temp / "device";
    const Ran ran = vnrtest::Run(
        {Bin("vnr").string(), "--device", device.string(), "--headless", "--script", script.string()},
        vnrtest::Environment({}, {"DISPLAY", "WAYLAND_DISPLAY"}));
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_NE(ran.out.find("\"caption\": \"Velnora\""), std::string::npos) << ran.out;
    // A second program reads the same device folder, so the key named after the typed "Home" must
    // have been written to disk by the first.
    const Ran stored =
        vnrtest::Run({Bin("vnr-reg").string(), "--device", device.string(), "query", "HKCU\\Software\\VNR"},
                     vnrtest::Environment({}, {}));
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_NE(stored.out.find("HKEY_CURRENT_USER\\Software\\VNR\\Home"), std::string::npos) << stored.out;
}

TEST_F(Installed, TheInstalledLauncherInstallsTheInstalledPackageThroughTheInstalledApplicationManager) {
    const fs::path desktop = s_temp / "desktop";
    const fs::path device = s_temp / "launched";
    // The empty value name sets the key's default value, which is where App Paths keeps a
    // program's full path. This has to come before the launcher runs, which gets no path to
    // ceappmgr from the test, only the desktop and device folders.
    const Ran registered =
        vnrtest::Run({Bin("vnr-reg").string(), "--desktop", desktop.string(), "set",
                      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE", "",
                      "--sz", Bin("ceappmgr").string()},
                     vnrtest::Environment({}, {}));
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    const Ran launched =
        vnrtest::Run({(Package() / "setup").string()},
                     vnrtest::Environment(
                         {"VELNORA_DESKTOP=" + desktop.string(), "VELNORA_DEVICE=" + device.string()}, {}));
    EXPECT_EQ(launched.exitCode, 0) << launched.err;
    // The launcher does not wait for the Application Manager it starts.
    const fs::path program = device / "Program Files" / "Velnora" / "vnr";
    // Looks every 50 ms for up to 30 seconds, on a clock that changes of the system time do not
    // move. If time runs out, the loop just ends and the check below reports the failure.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(program) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_EQ(Read(program), Read(Package() / "vnr")) << "the package's program, as installed";
}

}  // namespace
