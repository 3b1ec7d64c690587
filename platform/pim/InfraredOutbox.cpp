#include "platform/pim/InfraredOutbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Leftovers.h"
#include "platform/base/PrivateFolder.h"
#include "platform/pim/OutboxFileName.h"

namespace vnr::pim {

namespace {

constexpr unsigned kMaxAttempts = 10000;
// Numbers tried past the highest in use, for writers racing for the same one.
constexpr unsigned kRaceAttempts = 100;

std::mutex g_outboxMutex;
std::filesystem::path g_outbox;

// One write may take less than it was given: if 6 of 10 bytes go out, the loop goes on with the
// other 4. A call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

constexpr std::string_view kTemporaryPrefix = ".vnr-";

std::string TemporaryName() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return NameOfThisProcess(kTemporaryPrefix) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random()) + ".tmp";
}

// Gives the temporary file a final name without replacing anything: 0 when
// linked, EEXIST when the name is taken, another errno on failure.
int LinkWithoutReplacing(int dirFd, const std::string& from, const std::string& to) {
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two codes mean the flag or the call is unsupported; others, EEXIST among them, go to
    // the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // File systems without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(dirFd, from.c_str(), 0);
    return 0;
}

// The highest n of the "<stem>-<n>.vcf" files in the folder, 1 when none.
unsigned HighestNumberOf(const std::filesystem::path& folder, std::string_view stem) {
    unsigned highest = 1;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string_view rest = name;
        if (rest.size() <= stem.size() + 5 || rest.substr(0, stem.size()) != stem ||
            rest[stem.size()] != '-' || !rest.ends_with(".vcf")) {
            continue;
        }
        rest = rest.substr(stem.size() + 1, rest.size() - stem.size() - 5);
        unsigned number = 0;
        const auto [at, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (problem == std::errc{} && at == rest.data() + rest.size() && rest[0] != '0') {
            highest = std::max(highest, number);
        }
    }
    return highest;
}

}  // namespace

void SetInfraredOutbox(const std::filesystem::path& folder) {
    std::lock_guard lock(g_outboxMutex);
    // Made absolute now, so a later change of working directory does not move the outbox.
    g_outbox = folder.empty() ? folder : std::filesystem::absolute(folder);
}

std::filesystem::path CommandLineOutbox() {
    std::lock_guard lock(g_outboxMutex);
    return g_outbox;
}

std::filesystem::path InfraredOutboxFolder(const std::filesystem::path& deviceFolder) {
    if (std::filesystem::path outbox = CommandLineOutbox(); !outbox.empty()) {
        return outbox;
    }
    if (const char* variable = std::getenv("VELNORA_IR"); variable != nullptr && variable[0] != '\0') {
        return std::filesystem::absolute(variable);
    }
    return deviceFolder / "infrared";
}

std::string WriteOutboxFile(const std::filesystem::path& folder, std::string_view stem,
                            std::string_view data) {
    if (!MakePrivateFolders(folder)) {
        return {};
    }
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        return {};
    }
    // A send killed half-way left its temporary file, named with its id.
    RemoveLeftovers(folder, kTemporaryPrefix);
    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < kMaxAttempts; ++attempt) {
        temporary = TemporaryName();
        fd = ::openat(dir.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) {
            return {};
        }
    }
    FileDescriptor file(fd);
    if (file.Get() < 0) {
        return {};
    }
    if (!WriteAll(file.Get(), data) || ::fsync(file.Get()) != 0 || !file.Close()) {
        ::unlinkat(dir.Get(), temporary.c_str(), 0);
        return {};
    }
    // The plain name when it is free, else one past the highest number the
    // name has here, found in one look at the folder rather than by trying
    // each in turn; a few more tries for a writer that took it meanwhile.
    int result = LinkWithoutReplacing(dir.Get(), temporary, OutboxFileName(stem, 1));
    if (result == 0) {
        ::fsync(dir.Get());
        return OutboxFileName(stem, 1);
    }
    const unsigned next = result == EEXIST ? HighestNumberOf(folder, stem) + 1 : 0;
    for (unsigned attempt = std::max(next, 2U); next != 0 && attempt != 0 && attempt < next + kRaceAttempts;
         ++attempt) {
        const std::string name = OutboxFileName(stem, attempt);
        result = LinkWithoutReplacing(dir.Get(), temporary, name);
        if (result == 0) {
            ::fsync(dir.Get());
            return name;
        }
        if (result != EEXIST) {
            break;
        }
    }
    ::unlinkat(dir.Get(), temporary.c_str(), 0);
    return {};
}

}  // namespace vnr::pim
