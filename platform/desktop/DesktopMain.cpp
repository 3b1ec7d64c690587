// The entry point of desktop programs: the desktop registry, then WinMain.
#include "platform/base/Folders.h"
#include "platform/desktop/CommandLine.h"
#include "platform/desktop/Desktop.h"
#include "platform/registry/Registry.h"

int main(int argc, char** argv) {
    vnr::registry::UseFolder(vnr::DefaultDesktopFolder());
    std::string commandLine = vnr::desktop::JoinCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
