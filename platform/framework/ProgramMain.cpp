#include "platform/framework/ProgramMain.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/Startup.h"
#include "platform/pim/BeamTarget.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/registry/Diagnostics.h"
#include "platform/registry/Registry.h"
#include "platform/registry/WriteCheck.h"
#include "platform/screen/FrontEnd.h"
#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"

namespace vnr::framework {
namespace {

// The image base of the program, as the handheld gives it to every program.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x00010000});

std::string ProgramName(const char* argv0) {
    std::string name = argv0 != nullptr ? std::filesystem::path(argv0).filename().string() : "";
    return name.empty() ? "vnr" : name;
}

int UsageError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), message.c_str(), UsageLine(program).c_str());
    return 2;
}

// A reader that goes away (a closed pipe on standard output, a peer's socket)
// makes the write fail with EPIPE, which its caller reports, rather than end
// the program. A handler, unlike SIG_IGN, is not passed on to the programs
// this one starts.
void OnBrokenPipe(int) {}

void KeepRunningOnBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

std::string RegistryRefusal() {
    return vnr::registry::CheckDatabase();
}

// The card program writes at once (its card root), so a missing registry is made now.
std::string RegistryNotWritable() {
    return vnr::registry::CheckWritable(vnr::registry::MakeRegistry::IfMissing);
}

// A front end of that name, prepared; null with a message.
std::unique_ptr<screen::FrontEnd> Prepared(const char* name, const screen::FrontEndArgs& args,
                                           std::string* error) {
    screen::FrontEndFactory factory = screen::FindFrontEnd(name);
    if (factory == nullptr) {
        *error = std::string("this build has no ") + name +
                 " screen; run it with --headless --script FILE (see --help)";
        return nullptr;
    }
    std::unique_ptr<screen::FrontEnd> frontEnd = factory(args);
    if (!frontEnd->Prepare(error)) {
        return nullptr;
    }
    return frontEnd;
}

// The front end the options name; with none named, the window when a display
// can be had, else the terminal when standard input and output are one.
std::unique_ptr<screen::FrontEnd> ChooseFrontEnd(const StartOptions& options,
                                                 const screen::FrontEndArgs& args, std::string* error) {
    if (options.headless) {
        return Prepared("headless", args, error);
    }
    if (options.window) {
        return Prepared("window", args, error);
    }
    if (options.terminal) {
        return Prepared("terminal", args, error);
    }
    // The window front end refuses to start without a display.
    if (screen::FindFrontEnd("window") != nullptr) {
        std::string ignored;
        if (std::unique_ptr<screen::FrontEnd> window = Prepared("window", args, &ignored)) {
            return window;
        }
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        return Prepared("terminal", args, error);
    }
    *error =
        "no display and no terminal to show the screen on; run it with --headless --script FILE (see --help)";
    return nullptr;
}

int RunMessageLoop() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int RunProgram(int argc, char** argv) {
    KeepRunningOnBrokenPipes();
    std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    StartOptions options;
    std::string error;
    if (!ParseCommandLine(args, &options, &error)) {
        return UsageError(program, error);
    }
    if (std::string problem;
        !options.beamTo.empty() && !vnr::pim::ParseBeamTarget(options.beamTo, &problem)) {
        return UsageError(program, "--beam-to: " + problem);
    }
    if (options.help) {
        std::fputs(HelpText(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s (Velnora) %s\n", program.c_str(), VNR_VERSION);
        return 0;
    }
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fprintf(stderr, "%s: the program has no application object\n", program.c_str());
        return 1;
    }
    UseStartOptions(options);

    std::unique_ptr<screen::FrontEnd> frontEnd =
        ChooseFrontEnd(options, screen::FrontEndArgs{program, options.script, options.scale}, &error);
    if (frontEnd == nullptr) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 2;
    }

    if (EnsureSingleCopy() == SingleCopy::OtherCopyInFront) {
        return -1;
    }
    vnr::registry::UseFolder(options.device);
    if (options.infrared) {
        vnr::pim::SetInfraredOutbox(*options.infrared);
    }
    vnr::pim::SetBeamTarget(options.beamTo);
    // A registry that cannot keep what the owner types is said before
    // anything is shown, not found out after the typing is lost.
    for (auto check : {&RegistryRefusal, &RegistryNotWritable}) {
        if (std::string message = check(); !message.empty()) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
            return 1;
        }
    }

    // The default application name is the program file's.
    static std::u16string appName = vnr::Utf8ToUtf16(program);
    app->m_hInstance = kInstance;
    if (app->m_pszAppName == nullptr) {
        app->m_pszAppName = appName.c_str();
    }
    // The program reports no failure itself; a registry failure while it
    // runs is said once, after the front end has given the terminal back,
    // and the run does not end as a success.
    vnr::registry::HeldDiagnostics registryFailures;
    // The values a dialog saves as it closes (a name in five parts) reach the
    // registry together: a kill leaves all of them old or all new.
    vnr::platform::SetWorkBrackets([] { vnr::registry::BeginWriteGroup(); },
                                   [] { vnr::registry::EndWriteGroup(); });
    frontEnd->Begin();
    int exitCode = app->InitInstance() ? RunMessageLoop() : 0;
    vnr::platform::SetWorkBrackets(nullptr, nullptr);
    exitCode = frontEnd->End(exitCode);
    if (!registryFailures.Empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program.c_str(), registryFailures.Summary().c_str());
        if (exitCode == 0) {
            exitCode = 1;
        }
    }
    return exitCode;
}

}  // namespace vnr::framework
