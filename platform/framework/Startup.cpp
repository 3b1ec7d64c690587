/*
 * Turns the command line into one set of options and holds the set for the whole process. Parsing
 * only fills the caller's structure; nothing takes effect until that structure is handed to
 * UseStartOptions, after which the folder functions at the end answer from it. Before that they
 * answer with the defaults. The single-copy check is a separate hook, a plain function pointer
 * that another source file may set and that EnsureSingleCopy calls.
 */
#include "platform/framework/Startup.h"

#include <cstdlib>
#include <string>

#include "platform/base/Folders.h"

namespace vnr::framework {
namespace {

StartOptions& Current() {
    // Built on the first call, so the options can be read at any time, even from a static
    // initialiser in another file.
    static StartOptions options = [] {
        StartOptions o;
        o.device = vnr::DefaultDeviceFolder();
        o.desktop = vnr::DefaultDesktopFolder();
        return o;
    }();
    return options;
}

// A constant initial value is in place before any static initialiser runs, so a check installed by
// one is not overwritten here.
SingleCopyCheck g_singleCopyCheck = nullptr;

// The value of "--name VALUE" or "--name=VALUE" at args[i]; advances i.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string* value,
               std::string* error) {
    const std::string& arg = args[i];
    // "--device=" also takes this branch; its empty value is then refused below, as an empty
    // separate argument is.
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        *value = args[++i];
    } else {
        *error = "option " + name + " needs a value";
        return false;
    }
    if (value->empty()) {
        *error = "option " + name + " needs a value";
        return false;
    }
    return true;
}

bool ParseScale(const std::string& text, int* scale) {
    // Digits alone rule out signs and spaces, and the limit of two keeps stoi from overflowing.
    // "08" passes as 8; "10" gets through here but fails the range test.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    if (value < 1 || value > kMaxScale) {
        return false;
    }
    *scale = value;
    return true;
}

bool Named(const std::string& arg, const std::string& name) {
    // The '=' is part of the comparison, so "--scales" does not pass for "--scale". An argument
    // shorter than the name is compared as far as it goes and simply differs.
    return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

}  // namespace

// Reads the arguments from left to right, a later value replacing an earlier one, and tests
// combinations only after the loop, so the order of options does not matter. Neither --help nor
// --version ends the reading: a bad argument after them is still an error.
bool ParseCommandLine(const std::vector<std::string>& args, StartOptions* options, std::string* error) {
    // Filled locally and copied out at the end, so a usage error leaves *options untouched.
    StartOptions o;
    o.device = vnr::DefaultDeviceFolder();
    o.desktop = vnr::DefaultDesktopFolder();
    // These two flags record that the option was given, which the value cannot show: "--script -"
    // and "--scale 2" equal the defaults.
    bool scriptGiven = false;
    bool scaleGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--terminal") {
            o.terminal = true;
        } else if (Named(arg, "--scale")) {
            // On "--scale 3" this moves i on to the "3", so that the loop does not meet it as an
            // argument of its own.
            if (!TakeValue(args, i, "--scale", &value, error)) {
                return false;
            }
            if (!ParseScale(value, &o.scale)) {
                *error =
                    "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not " + value;
                return false;
            }
            scaleGiven = true;
        } else if (Named(arg, "--device")) {
            if (!TakeValue(args, i, "--device", &value, error)) {
                return false;
            }
            o.device = value;
        } else if (Named(arg, "--desktop")) {
            if (!TakeValue(args, i, "--desktop", &value, error)) {
                return false;
            }
            o.desktop = value;
        } else if (Named(arg, "--script")) {
            if (!TakeValue(args, i, "--script", &value, error)) {
                return false;
            }
            o.script = value;
            scriptGiven = true;
        } else if (Named(arg, "--ir")) {
            if (!TakeValue(args, i, "--ir", &value, error)) {
                return false;
            }
            o.infrared = std::filesystem::path(value);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            *error = "unknown option " + arg;
            return false;
        } else {
            *error = "unexpected argument " + arg;
            return false;
        }
    }
    // With --help or --version a script without --headless is let through; the two tests below
    // make no such exception.
    if (scriptGiven && !o.headless && !o.help && !o.version) {
        *error = "--script needs --headless";
        return false;
    }
    // Each flag counts as 0 or 1, so --headless with --window gives 2 and is refused. A sum of 0
    // is valid and leaves all three false for the caller to settle.
    if (int(o.headless) + int(o.window) + int(o.terminal) > 1) {
        *error = "choose one of --headless, --window and --terminal";
        return false;
    }
    if (scaleGiven && (o.headless || o.terminal)) {
        *error = "--scale is for the window";
        return false;
    }
    *options = o;
    return true;
}

std::string UsageLine(const std::string& program) {
    return "usage: " + program +
           " [--device DIR] [--desktop DIR] [--ir DIR] [--window [--scale N] | --terminal |"
           " --headless [--script FILE|-]] [--help] [--version]";
}

// The range "1 to 8" and the default 2 are written out in this text, so change them together with
// kMaxScale and StartOptions::scale.
std::string HelpText(const std::string& program) {
    return UsageLine(program) +
           "\n\n"
           "  --device DIR     the device folder (default: $VELNORA_DEVICE, else\n"
           "                   $XDG_DATA_HOME/velnora/device)\n"
           "  --desktop DIR    the desktop folder (default: $VELNORA_DESKTOP, else\n"
           "                   $XDG_DATA_HOME/velnora/desktop)\n"
           "  --ir DIR         the infrared folder beamed cards go to (default: $VELNORA_IR,\n"
           "                   else the device's own)\n"
           "  --window         show the screen in a window on the desktop (the default\n"
           "                   when a display is there)\n"
           "  --scale N        window pixels per screen pixel, 1 to 8 (default: 2)\n"
           "  --terminal       show the screen in the terminal (the default without a\n"
           "                   display)\n"
           "  --headless       run without a screen, driven by a script\n"
           "  --script FILE    the script of --headless, - for standard input (the default)\n"
           "  --help           show this text\n"
           "  --version        show the version\n";
}

void UseStartOptions(const StartOptions& options) {
    // Assigns into the one shared object, so a reference obtained earlier from CurrentStartOptions
    // sees the new values too.
    Current() = options;
}
const StartOptions& CurrentStartOptions() {
    return Current();
}

void SetSingleCopyCheck(SingleCopyCheck check) {
    g_singleCopyCheck = check;
}

SingleCopy EnsureSingleCopy() {
    return g_singleCopyCheck != nullptr ? g_singleCopyCheck() : SingleCopy::Proceed;
}

}  // namespace vnr::framework

namespace vnr::platform {

std::filesystem::path DeviceFolder() {
    return vnr::framework::CurrentStartOptions().device;
}
std::filesystem::path DesktopFolder() {
    return vnr::framework::CurrentStartOptions().desktop;
}

std::optional<std::filesystem::path> InfraredFolderOverride() {
    const auto& options = vnr::framework::CurrentStartOptions();
    // The option wins over the environment. It cannot be an empty path when it comes from
    // ParseCommandLine, because TakeValue refuses empty values.
    if (options.infrared) {
        return options.infrared;
    }
    const char* env = std::getenv("VELNORA_IR");
    // A variable that is set but empty counts as unset, and the caller gets no override.
    if (env != nullptr && *env != '\0') {
        return std::filesystem::path(env);
    }
    return std::nullopt;
}

}  // namespace vnr::platform
