// The entry point of every program that has a CWinApp.
#include "platform/framework/ProgramMain.h"
#include "platform/screen/FrontEnd.h"
#include "platform/screen/headless/HeadlessFrontEnd.h"

int main(int argc, char** argv) {
    vnr::screen::RegisterFrontEnd("headless", &vnr::screen::headless::Create);
    return vnr::framework::RunProgram(argc, argv);
}
