#include "platform/registry/WriteCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/registry/Diagnostics.h"
#include "platform/registry/Machine.h"
#include "platform/registry/ReadOnlyStorage.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) {
    return path.string();
}

// The folder itself when it exists, else the nearest folder above it that
// does: the one a registry would be made in, or below.
std::string FolderProblem(const fs::path& folder) {
    fs::path look = folder;
    for (;;) {
        struct stat info {};
        if (::stat(look.c_str(), &info) == 0) {
            const bool self = look == folder;
            if (!S_ISDIR(info.st_mode)) {
                return self ? "registry: " + Quoted(folder) + " is not a folder"
                            : "registry: the folder " + Quoted(folder) + " cannot be made: " + Quoted(look) +
                                  " is not a folder";
            }
            if (::access(look.c_str(), W_OK | X_OK) != 0) {
                return self ? "registry: the folder " + Quoted(folder) + " cannot be written" + Reason(errno)
                            : "registry: the folder " + Quoted(folder) + " cannot be made in " +
                                  Quoted(look) + Reason(errno);
            }
            return {};
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return "registry: the folder " + Quoted(folder) + " cannot be looked at" + Reason(errno);
        }
        fs::path up = look.has_parent_path() ? look.parent_path() : fs::path(".");
        if (up == look) {
            return {};
        }
        look = up;
    }
}

bool Exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string FileProblem(const fs::path& file) {
    for (const char* suffix : kRegistryFileSuffixes) {
        const fs::path part = file.string() + suffix;
        if (Exists(part) && ::access(part.c_str(), R_OK | W_OK) != 0) {
            return "registry: " + Quoted(part) + " cannot be written" + Reason(errno);
        }
    }
    return {};
}

// What a made registry would add: the missing folders, outermost first, and
// the files that are not there yet.
struct Absent {
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
};

Absent WhatIsAbsent(const fs::path& folder, const fs::path& file) {
    Absent absent;
    for (fs::path look = folder; !look.empty() && !Exists(look);) {
        absent.folders.insert(absent.folders.begin(), look);
        if (!look.has_parent_path() || look.parent_path() == look) {
            break;
        }
        look = look.parent_path();
    }
    for (const char* suffix : kMadeRegistryFileSuffixes) {
        fs::path part = file.string() + suffix;
        if (!Exists(part)) {
            absent.files.push_back(std::move(part));
        }
    }
    return absent;
}

// Removes only what was absent; a folder that holds anything else (another
// program's files made meanwhile) stays.
void RemoveMade(const Absent& absent) {
    std::error_code ignored;
    for (const fs::path& file : absent.files) {
        fs::remove(file, ignored);
    }
    for (auto it = absent.folders.rbegin(); it != absent.folders.rend(); ++it) {
        ::rmdir(it->c_str());
    }
}

// A write transaction that changes nothing: it makes a missing registry and
// takes the write lock, as every write does.
LONG ProbeWrite() {
    Machine& machine = Machine::Instance();
    Machine::CallLock lock(machine);
    return machine.Write(true, ERROR_SUCCESS, [](Database&) { return ERROR_SUCCESS; });
}

}  // namespace

std::string CheckWritable(MakeRegistry make) {
    const fs::path folder = CurrentFolder();
    const fs::path file = folder / "registry.db";
    // A registry that is there but cannot be written here is read-only, whichever writer asks.
    if (Exists(file)) {
        if (std::string why = WhyReadOnly(file); !why.empty()) {
            return ReadOnlyLine(file, why);
        }
    }
    if (std::string problem = FolderProblem(folder); !problem.empty()) {
        return problem;
    }
    if (std::string problem = FileProblem(file); !problem.empty()) {
        return problem;
    }
    if (make == MakeRegistry::Never && !Exists(file)) {
        return {};
    }
    const Absent absent = WhatIsAbsent(folder, file);
    std::string said;
    LONG result = ERROR_SUCCESS;
    {
        HeldDiagnostics held;
        result = ProbeWrite();
        said = held.First();
    }
    if (result == ERROR_SUCCESS) {
        return {};
    }
    // The connection goes before the files it was made with.
    UseFolder(folder);
    // Only while no registry is there: the files beside a registry.db belong
    // to every process that uses it, and a registry another process made
    // meanwhile (both starting on a new device) is theirs.
    if (!absent.files.empty() && !Exists(file)) {
        RemoveMade(absent);
    }
    return said.empty() ? "registry: " + Quoted(file) + " cannot be written" : said;
}

}  // namespace vnr::registry
