// Front ends: what shows the screen to a person or a script and feeds their
// input to the program. The entry point picks one by name: "headless" with
// --headless, "window" with --window, "terminal" with --terminal; with none
// of them the window when a display can be had, else the terminal.
//
// The entry point (AppMain.cpp) registers the front ends it is built with
// before it reads the command line. Another one can register itself from a
// static initialiser in an object file linked into the program (an OBJECT
// library, or a source of the executable; a static library's member would be
// dropped by the linker).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vnr::screen {

struct FrontEndArgs {
    std::string program;  // the program's name, for messages
    std::string script;   // --script: a file, or "-" for standard input
    int scale = 2;        // --scale: window pixels per screen pixel
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Before the single-copy check: checks its arguments and opens what it
    // reads (the script). False with a message ends start-up (exit code 2).
    virtual bool Prepare(std::string* error) = 0;
    // Just before InitInstance: installs its idle handler and descriptors.
    virtual void Begin() = 0;
    // After InitInstance has returned with the program's exit code; returns
    // the exit code of the process.
    virtual int End(int exitCode) = 0;
};

using FrontEndFactory = std::unique_ptr<FrontEnd> (*)(const FrontEndArgs& args);

void RegisterFrontEnd(std::string_view name, FrontEndFactory factory);
// Null when no front end of that name is linked in.
FrontEndFactory FindFrontEnd(std::string_view name);

}  // namespace vnr::screen
