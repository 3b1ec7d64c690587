// Whether the chosen folder's registry can be written, asked before a
// program starts to work, so that a device that cannot keep what the owner
// types is said at once and not found out after the typing is lost.
#pragma once

#include <string>

namespace vnr::registry {

enum class MakeRegistry {
    IfMissing,  // a registry that is not there yet is made now, as the first write would make it
    Never,      // only what is there is checked
};

// An empty string when writing can go on; otherwise one line that names the
// folder or file and says why. When the answer is no, nothing is left behind:
// what the check made is removed again.
std::string CheckWritable(MakeRegistry make);

}  // namespace vnr::registry
