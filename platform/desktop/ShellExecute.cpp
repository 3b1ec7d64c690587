// ShellExecuteA: starts a program directly, with posix_spawn, never through a
// shell.
//
// The program is started from a short-lived intermediate child that exits as
// soon as posix_spawn has answered; the caller reaps the intermediate, and the
// program, orphaned, is reaped by the system. So a caller that never waits
// keeps no zombie, and nothing needs a SIGCHLD handler.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/desktop/CommandLine.h"
#include "platform/desktop/Desktop.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

HINSTANCE Result(std::intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

// Success is any value above 32.
constexpr std::intptr_t kStarted = 33;

bool IsExecutableFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The first executable of that name along PATH, or empty: a bare name is
// never taken from the current folder.
std::string LookAlongPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty()) {
            continue;
        }
        std::string candidate = std::string(entry) + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

bool FolderExists(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    struct stat status {};
    return folder.empty() || (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

std::intptr_t ErrorFromSpawn(int error, const std::string& file) {
    switch (error) {
        case ENOENT:
            return FolderExists(file) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return ERROR_PATH_NOT_FOUND;
        case ENOMEM:
        case EAGAIN:
        case E2BIG:
        case EMFILE:
        case ENFILE:
            return SE_ERR_OOM;
        case ENOEXEC:
        case ELIBBAD:
            return ERROR_BAD_FORMAT;
        case ETXTBSY:
            return SE_ERR_SHARE;
        default:
            return SE_ERR_ACCESSDENIED;
    }
}

// posix_spawn's answer, as its error number, through a pipe from the
// intermediate child; -1 when the intermediate could not run.
int SpawnDetached(const std::string& file, const std::string& folder, std::vector<char*>& argv) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return ENOMEM;
    }
    // Like the platform, the new process inherits no handles of its caller.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return errno;
    }
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        close(channel[0]);
        pid_t program = 0;
        int answer = posix_spawn(&program, file.c_str(), &actions, nullptr, argv.data(), environ);
        ssize_t ignored = write(channel[1], &answer, sizeof answer);
        (void)ignored;
        _exit(0);
    }
    const int fork_error = errno;
    close(channel[1]);
    posix_spawn_file_actions_destroy(&actions);
    if (intermediate < 0) {
        close(channel[0]);
        return fork_error;
    }
    int answer = -1;
    ssize_t got = 0;
    do {
        got = read(channel[0], &answer, sizeof answer);
    } while (got < 0 && errno == EINTR);
    close(channel[0]);
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    return got == sizeof answer ? answer : -1;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, INT /*nShowCmd*/) {
    if (lpOperation != nullptr && lpOperation[0] != '\0' && !vnr::EqualsNoCaseAscii(lpOperation, "open")) {
        return Result(SE_ERR_NOASSOC);
    }
    if (lpFile == nullptr || lpFile[0] == '\0') {
        return Result(ERROR_FILE_NOT_FOUND);
    }
    std::string file = lpFile;
    if (file.find('/') == std::string::npos) {
        file = LookAlongPath(file);
        if (file.empty()) {
            return Result(ERROR_FILE_NOT_FOUND);
        }
    }
    const std::string folder = lpDirectory != nullptr ? lpDirectory : "";
    if (!folder.empty()) {
        struct stat status {};
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return Result(ERROR_PATH_NOT_FOUND);
        }
    }

    std::vector<std::string> arguments =
        vnr::desktop::SplitCommandLine(lpParameters != nullptr ? lpParameters : "");
    arguments.insert(arguments.begin(), file);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const int answer = SpawnDetached(file, folder, argv);
    if (answer == 0) {
        return Result(kStarted);
    }
    if (answer < 0) {
        return Result(SE_ERR_OOM);
    }
    return Result(ErrorFromSpawn(answer, file));
}
