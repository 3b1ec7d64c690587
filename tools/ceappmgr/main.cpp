// ceappmgr: the desktop's Application Manager. `ceappmgr /install "PATH"`
// installs the package that the setup.ini at PATH describes into the device
// folder (VELNORA_DEVICE, else the default device).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/base/CommandLine.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/Folders.h"
#include "platform/base/TerminalText.h"
#include "tools/ceappmgr/IniFile.h"
#include "tools/ceappmgr/Installer.h"
#include "tools/ceappmgr/Package.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: ceappmgr /install \"PATH-OF-SETUP.INI\"\n";
constexpr const char* kHelp =
    "Installs the package that a setup.ini describes into the device folder\n"
    "(VELNORA_DEVICE, else $XDG_DATA_HOME/velnora/device).\n"
    "\n"
    "setup.ini: [CEAppManager] with Version and Component, then [<Component>]\n"
    "with Description and CabFiles, the comma-separated names of the files\n"
    "beside setup.ini that go into <device>/Program Files/<Component>/.\n"
    "\n"
    "Exit codes: 0 installed, 1 refused (nothing was installed), 2 usage.\n";
// 1 << 20 is 1048576 bytes. It bounds the buffer that ReadIni allocates before it reads.
constexpr size_t kMaxIniSize = 1 << 20;

// Reads the whole file into text, sized from fstat on the descriptor already open, so the checks
// and the reading concern the same file even if the path is replaced meanwhile. An empty file
// succeeds with empty text.
bool ReadIni(const fs::path& path, std::string& text, std::string& error) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here before the
    // S_ISREG test could refuse it.
    vnr::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!fd.IsOpen() || fstat(fd.Get(), &status) != 0) {
        error = "cannot open it: " + std::string(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "is not a file";
        return false;
    }
    if (static_cast<size_t>(status.st_size) > kMaxIniSize) {
        error = "is too large for a package description";
        return false;
    }
    text.resize(static_cast<size_t>(status.st_size));
    // read may return less than was asked for, so the loop goes on from have. A return of 0 before
    // the buffer is full means that the file shrank after fstat, and that is a failure too.
    size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = read(fd.Get(), text.data() + have, text.size() - have);
        if (got <= 0) {
            error = "cannot read it";
            return false;
        }
        have += static_cast<size_t>(got);
    }
    return true;
}

// Gives back exit code 1, so that InstallFrom can report and return in one statement.
int Refuse(const fs::path& ini, const std::string& problem) {
    // Names come from the package; on a terminal they are shown escaped.
    std::fprintf(stderr, "ceappmgr: %s: %s; nothing was installed\n",
                 vnr::ForStream(stderr, ini.string()).c_str(), vnr::ForStream(stderr, problem).c_str());
    return 1;
}

// Runs the stages in order: read, parse, check, install. The first three leave the device folder
// alone, and a failure in any stage ends in Refuse with the message that stage put in error.
int InstallFrom(const fs::path& ini) {
    if (ini.empty()) {
        std::fputs("ceappmgr: no setup.ini was named; nothing was installed\n", stderr);
        return 1;
    }
    std::string text;
    std::string error;
    if (!ReadIni(ini, text, error)) {
        return Refuse(ini, error);
    }
    const std::optional<ceappmgr::IniFile> parsed = ceappmgr::IniFile::Parse(text, error);
    if (!parsed) {
        return Refuse(ini, error);
    }
    const std::optional<ceappmgr::Package> package = ceappmgr::ReadPackage(*parsed, error);
    if (!package) {
        return Refuse(ini, error);
    }
    const fs::path device = vnr::DefaultDeviceFolder();
    // A bare "setup.ini" has an empty parent path; made absolute first, it yields the current
    // folder, where the package's files are looked for.
    const fs::path folder = fs::absolute(ini).parent_path();
    fs::path installedInto;
    if (!ceappmgr::Install(*package, folder, device, error, &installedInto)) {
        return Refuse(ini, error);
    }
    const std::string message =
        "installed " + package->component + " " + package->version + " into " + installedInto.string();
    std::printf("ceappmgr: %s\n", vnr::ForStream(stdout, message).c_str());
    return 0;
}

// Exit code 2 marks a wrong command line, as against 1 for a package that was refused.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "ceappmgr: %s\n%s", vnr::ForStream(stderr, problem).c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vnr::ParsedOptions parsed;
    if (std::string problem;
        !vnr::ParseOptions(arguments, {{"--help", vnr::OptionValue::None, "-h"}, {"--version"}},
                           vnr::ArgumentsEnd::AtCommand, parsed, problem)) {
        return Usage(problem);
    }
    // Index of the first argument that is not an option; it equals arguments.size() when there is
    // no command.
    const std::size_t command = parsed.command;
    if (parsed.Has("--help") && command == arguments.size()) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parsed.Has("--version") && command == arguments.size()) {
        std::puts("ceappmgr " VNR_VERSION);
        return 0;
    }
    // Reached with an option set when a command follows it, as in "--help /install x": the two
    // cases above need the command to be absent.
    if (!parsed.options.empty()) {
        return Usage("--help and --version take no command");
    }
    if (command == arguments.size()) {
        return Usage("no command given");
    }
    if (!vnr::EqualsNoCaseAscii(arguments[command], "/install")) {
        return Usage("unknown command " + arguments[command]);
    }
    // The command and its path make exactly 2. An unquoted path with a blank in it arrives as two
    // arguments, makes 3 and is refused here.
    if (arguments.size() - command != 2) {
        return Usage("/install takes the path of one setup.ini");
    }
    return InstallFrom(arguments[command + 1]);
}
