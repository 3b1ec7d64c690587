// Temporary files named after the process that makes them, so that what a
// killed process left behind is known by its name and removed by the next
// process that makes one of the same kind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vnr {

// True while a process of that id runs (one of another user included).
bool ProcessRuns(pid_t pid);

// The name for a temporary file of this process: prefix and its id.
std::string NameOfThisProcess(std::string_view prefix);

// Removes the files of the folder named prefix, a process id, and nothing
// more or a rest that begins with '-' or '.' (an id's own suffixes, a
// database's log files), whose process no longer runs. Files of running
// processes, and names of any other form, are left alone.
void RemoveLeftovers(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace vnr
