// Package: what a setup.ini asks to install, checked before anything is
// touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ceappmgr/IniFile.h"

namespace ceappmgr {

struct Package {
    std::string version;
    std::string component;
    std::string description;
    std::vector<std::string> files;
};

// The [CEAppManager] section's Version and Component, and the component's
// section with its Description and CabFiles (comma-separated names of files
// beside the ini). Returns nullopt with a message when something is missing,
// when the component carries no files, or when a name could leave the
// package's folder or the program folder.
std::optional<Package> ReadPackage(const IniFile& ini, std::string& error);

// A name that stays inside the folder it is joined to: not empty, no slash or
// backslash, not "." or "..", no control characters nor line breaks of any
// kind, not blanks only, at most 255 bytes.
bool IsPlainName(std::string_view name);

}  // namespace ceappmgr
