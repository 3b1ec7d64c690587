// Install: puts a package's files into the device's program folder and records
// the installation in the device's registry, all or nothing.
#pragma once

#include <filesystem>
#include <string>

#include "tools/ceappmgr/Package.h"

namespace ceappmgr {

// Every source is opened (never through a symbolic link) and checked before
// the device is touched. The files are copied into a fresh staging folder in
// <device>/Program Files/, which then takes the place of
// <device>/Program Files/<component>/ in one rename (a reinstall swaps the two
// folders). HKEY_LOCAL_MACHINE\Software\Apps\<component> is written last, as
// the point of commit; when that fails, the old folder is put back. Returns
// false with a message when nothing was installed.
//
// Names of components compare without regard to case, as the registry's keys
// do: a component installed before under another case of its name is
// replaced in its own folder, which installedInto names.
bool Install(const Package& package, const std::filesystem::path& packageFolder,
             const std::filesystem::path& device, std::string& error,
             std::filesystem::path* installedInto = nullptr);

}  // namespace ceappmgr
