// The headless front end: runs a script of taps, typing and key presses
// against the program and prints the screen as JSON lines on standard output.
//
// A line runs only when the program's queue is empty and nothing needs
// painting, so every dump shows a settled screen. A line that cannot be
// carried out stops the run: a message on standard error names the line, and
// the exit code is kScriptErrorExit. When the script ends with the program
// still running, message boxes are answered as cancelled and dialogs
// cancelled from the top until the program ends; the exit code is then the
// program's own.
#pragma once

#include <memory>

#include "platform/screen/FrontEnd.h"

namespace vnr::screen::headless {

inline constexpr int kScriptErrorExit = 3;

std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args);

}  // namespace vnr::screen::headless
