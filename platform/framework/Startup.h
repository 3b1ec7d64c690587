// What the entry point does before InitInstance, and the hooks other platform
// services plug into it.
//
//   ParseCommandLine        --device, --desktop, --headless, --script,
//                           --window, --terminal, --scale, --ir, --beam-to,
//                           --help, --version
//   DeviceFolder ...        the folders chosen at start-up, for the platform's
//                           services (the contact store reads
//                           InfraredFolderOverride)
//   SetSingleCopyCheck      installs the single-copy check; EnsureSingleCopy
//                           runs it (by default start-up goes on)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vnr::framework {

struct StartOptions {
    std::filesystem::path device;   // --device, else vnr::DefaultDeviceFolder()
    std::filesystem::path desktop;  // --desktop, else vnr::DefaultDesktopFolder()
    bool headless = false;
    std::string script = "-";                       // --script FILE, "-" for standard input
    bool window = false;                            // --window: the screen in a window on the desktop
    bool terminal = false;                          // --terminal: the screen in the terminal
    int scale = 2;                                  // --scale N: screen pixels to window pixels
    std::optional<std::filesystem::path> infrared;  // --ir
    std::string beamTo;                             // --beam-to (the contact store checks it)
    bool help = false;
    bool version = false;
};

// The largest --scale taken.
constexpr int kMaxScale = 8;

// args without the program name. Returns false with a message for a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, StartOptions* options, std::string* error);
// One line: the synopsis.
std::string UsageLine(const std::string& program);
// The synopsis and every option, for --help.
std::string HelpText(const std::string& program);

// The options of this run, set by the entry point before InitInstance.
void UseStartOptions(const StartOptions& options);
const StartOptions& CurrentStartOptions();

enum class SingleCopy {
    Proceed,           // this is the only copy (or no other copy showed a window)
    OtherCopyInFront,  // another copy was brought to the front: exit with -1
};
using SingleCopyCheck = SingleCopy (*)();

// The check runs after the command line is read and before anything of the
// device is opened. Install it before main runs (a static initialiser in an
// object file of the program) or before the entry point calls it.
void SetSingleCopyCheck(SingleCopyCheck check);
SingleCopy EnsureSingleCopy();

}  // namespace vnr::framework

namespace vnr::platform {

// The device folder of this run.
std::filesystem::path DeviceFolder();
// The desktop folder of this run.
std::filesystem::path DesktopFolder();
// The infrared folder given with --ir, else VELNORA_IR when set and not empty.
std::optional<std::filesystem::path> InfraredFolderOverride();

}  // namespace vnr::platform
