/*
 * Tells from the process id in a temporary file's name whether its maker still runs, and removes
 * the file if not. NameOfThisProcess writes the id after the prefix, and RemoveLeftovers reads it
 * back through OwnerOf and asks ProcessRuns. Both must therefore be given the same prefix.
 */
#include "platform/base/Leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <vector>

namespace vnr {
namespace {

// The process id a leftover's name carries after the prefix, if it is one.
std::optional<pid_t> OwnerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
    // An id too large for pid_t sets ec, and "-5" parses but fails pid <= 0. After the prefix,
    // "812-wal" gives 812, while "812x" is refused.
    if (ec != std::errc() || end == name.data() || name.front() == '+' || pid <= 0 ||
        !(rest.empty() || rest.front() == '-' || rest.front() == '.')) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace

bool ProcessRuns(pid_t pid) {
    // Signal 0 is only a check and is not delivered; zero or a negative id would address a group
    // of processes.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

std::string NameOfThisProcess(std::string_view prefix) {
    return std::string(prefix) + std::to_string(::getpid());
}

void RemoveLeftovers(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    // Collected first, so that the folder does not change while it is being read.
    std::vector<std::filesystem::path> gone;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::optional<pid_t> owner = OwnerOf(entry.path().filename().string(), prefix);
        if (owner && !ProcessRuns(*owner)) {
            gone.push_back(entry.path());
        }
    }
    for (const std::filesystem::path& path : gone) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace vnr
