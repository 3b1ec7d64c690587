// The program's start-up and end, run by main() (AppMain.cpp): the command
// line, the front end, the single-copy check, the registry, InitInstance.
#pragma once

namespace vnr::framework {

// Exit codes: 0 when InitInstance returns FALSE; 2 for a usage error; 1 when
// the registry cannot be opened or written at start-up (nothing is shown),
// or when a registry call failed while the program ran (said once at the
// end); -1 when another copy was brought to the front.
int RunProgram(int argc, char** argv);

}  // namespace vnr::framework
