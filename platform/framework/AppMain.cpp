// The entry point of every program that has a CWinApp.
#include "platform/framework/ProgramMain.h"
#include "platform/screen/FrontEnd.h"
#include "platform/screen/headless/HeadlessFrontEnd.h"
#include "platform/screen/tty/TtyFrontEnd.h"
#include "platform/screen/window/WindowFrontEnd.h"

int main(int argc, char** argv) {
    // The three front ends are registered by name before RunProgram starts, so they are in place
    // for it. Each Create is passed as a function pointer, not called here.
    vnr::screen::RegisterFrontEnd("headless", &vnr::screen::headless::Create);
    vnr::screen::RegisterFrontEnd("terminal", &vnr::screen::tty::Create);
    vnr::screen::RegisterFrontEnd("window", &vnr::screen::window::Create);
    return vnr::framework::RunProgram(argc, argv);
}
