/*
 * Turns the command line into a StartOptions and holds the set in force for the process, which the
 * folder functions at the end read. Parsing fills only the caller's object; nothing takes effect
 * until UseStartOptions stores it, and until then readers get the default folders. The store must
 * therefore come before EnsureSingleCopy, whose installed check builds its run folder from
 * DeviceFolder. That check is reached through a pointer, so this code does not depend on the
 * object that sets it.
 */
#include "platform/framework/Startup.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/CommandLine.h"
#include "platform/base/Folders.h"

namespace vnr::framework {
namespace {

// Built on first use, so a static initialiser in another file may call it whatever the
// initialisation order.
StartOptions& Current() {
    static StartOptions options = [] {
        StartOptions o;
        o.device = vnr::DefaultDeviceFolder();
        o.desktop = vnr::DefaultDesktopFolder();
        return o;
    }();
    return options;
}

// A constant initialiser takes effect before any dynamic one, so a check installed by another
// file's static initialiser is not reset to null afterwards.
SingleCopyCheck g_singleCopyCheck = nullptr;

// Leaves `*scale` alone on failure. "02" reads as 2, while "0", "+2" and "100" are refused.
bool ParseScale(const std::string& text, int* scale) {
    // Must precede std::stoi, which throws on text without digits or on overflow; at most two
    // digits can do neither.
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

}  // namespace

// Results gather in a local and are copied out only after the last check, so a false return leaves
// `*options` unchanged and the first failed check supplies the message.
bool ParseCommandLine(const std::vector<std::string>& args, StartOptions* options, std::string* error) {
    ParsedOptions parsed;
    if (!ParseOptions(args,
                      {{"--help", OptionValue::None, "-h"},
                       {"--version"},
                       {"--headless"},
                       {"--window"},
                       {"--terminal"},
                       {"--scale", OptionValue::Required},
                       {"--device", OptionValue::Required},
                       {"--desktop", OptionValue::Required},
                       {"--script", OptionValue::Required},
                       {"--ir", OptionValue::Required},
                       {"--beam-to", OptionValue::Required}},
                      ArgumentsEnd::AtLastWord, parsed, *error)) {
        return false;
    }
    if (!parsed.arguments.empty()) {
        *error = "unexpected argument " + parsed.arguments.front();
        return false;
    }
    StartOptions o;
    o.device = parsed.Value("--device").value_or(vnr::DefaultDeviceFolder().string());
    o.desktop = parsed.Value("--desktop").value_or(vnr::DefaultDesktopFolder().string());
    o.help = parsed.Has("--help");
    o.version = parsed.Has("--version");
    o.headless = parsed.Has("--headless");
    o.window = parsed.Has("--window");
    o.terminal = parsed.Has("--terminal");
    // Kept apart from the value, since `--scale 2` looks the same as the default once stored, and
    // the conflict check below has to tell them apart.
    const bool scaleGiven = parsed.Has("--scale");
    if (scaleGiven && !ParseScale(*parsed.Value("--scale"), &o.scale)) {
        *error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not " +
                 *parsed.Value("--scale");
        return false;
    }
    const bool scriptGiven = parsed.Has("--script");
    if (scriptGiven) {
        o.script = *parsed.Value("--script");
    }
    if (const std::optional<std::string> infrared = parsed.Value("--ir")) {
        o.infrared = std::filesystem::path(*infrared);
    }
    if (const std::optional<std::string> beamTo = parsed.Value("--beam-to")) {
        // An empty beamTo stands for "not given", both in the conflict check below and in
        // RunProgram, so an empty target cannot be let through as a value.
        if (beamTo->empty()) {
            *error = "--beam-to needs a target";
            return false;
        }
        o.beamTo = *beamTo;
    }
    // Help and version excuse only this rule. `--script F --help` prints the help, but `--window
    // --terminal --help` is still a usage error, because RunProgram looks at help after parsing
    // succeeds.
    if (scriptGiven && !o.headless && !o.help && !o.version) {
        *error = "--script needs --headless";
        return false;
    }
    // A sum of 0 is allowed and leaves the choice to ChooseFrontEnd; `--headless --window` gives 2
    // and fails.
    if (int(o.headless) + int(o.window) + int(o.terminal) > 1) {
        *error = "choose one of --headless, --window and --terminal";
        return false;
    }
    if (o.infrared && !o.beamTo.empty()) {
        *error = "give --beam-to or --ir, not both";
        return false;
    }
    // With no front end named, the scale is accepted, as whether a display can be had is not known
    // yet.
    if (scaleGiven && (o.headless || o.terminal)) {
        *error = "--scale is for the window";
        return false;
    }
    *options = o;
    return true;
}

// Ends without a newline; UsageError and HelpText each add their own.
std::string UsageLine(const std::string& program) {
    return "usage: " + program +
           " [--device DIR] [--desktop DIR] [--beam-to TARGET | --ir DIR] [--window [--scale N] |"
           " --terminal |"
           " --headless [--script FILE|-]] [--help] [--version]";
}

// The scale range and default are literal text here, so a change to kMaxScale has to be repeated
// by hand, unlike in the parse error.
std::string HelpText(const std::string& program) {
    return UsageLine(program) +
           "\n\n"
           "  --device DIR     the device folder (default: $VELNORA_DEVICE, else\n"
           "                   $XDG_DATA_HOME/velnora/device)\n"
           "  --desktop DIR    the desktop folder (default: $VELNORA_DESKTOP, else\n"
           "                   $XDG_DATA_HOME/velnora/desktop)\n"
           "  --beam-to TARGET where a beamed card goes:\n"
           "                     obex://HOST[:PORT]   OBEX Object Push over TCP (port 650\n"
           "                                          when none is given)\n"
           "                     bluetooth://AA:BB:CC:DD:EE:FF\n"
           "                                          Object Push through BlueZ\n"
           "                     DIR                  a folder the card's .vcf is written to\n"
           "                   (default: $VELNORA_BEAM_TO, else the device's setting, the\n"
           "                   value Target of HKEY_LOCAL_MACHINE\\Software\\Velnora\\Beam,\n"
           "                   else the outbox folder: $VELNORA_IR, else DEVICE/infrared);\n"
           "                   a card that could not be sent waits in\n"
           "                   DEVICE/infrared/unsent (vnr-card outbox --send)\n"
           "  --ir DIR         the same as --beam-to DIR\n"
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

// Overwrites the object in place: references from CurrentStartOptions stay valid but show the new
// values.
void UseStartOptions(const StartOptions& options) {
    Current() = options;
}
const StartOptions& CurrentStartOptions() {
    return Current();
}

void SetSingleCopyCheck(SingleCopyCheck check) {
    g_singleCopyCheck = check;
}

// With no check installed, every copy proceeds.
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

// `--ir` wins over VELNORA_IR; nullopt means neither names a folder and the caller must pick one.
std::optional<std::filesystem::path> InfraredFolderOverride() {
    const auto& options = vnr::framework::CurrentStartOptions();
    if (options.infrared) {
        return options.infrared;
    }
    const char* env = std::getenv("VELNORA_IR");
    // A variable set to nothing counts as unset, so it does not yield an empty path.
    if (env != nullptr && *env != '\0') {
        return std::filesystem::path(env);
    }
    return std::nullopt;
}

}  // namespace vnr::platform
