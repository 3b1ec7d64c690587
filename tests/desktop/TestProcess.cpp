/*
 * Runs programs and turns what they leave behind into values a test can compare. RunProgram builds
 * the complete environment and argument list, sends the output to temporary files or a
 * pseudo-terminal, and waits for its own child alone. ReaperScope covers processes that outlive
 * their parent, by having the kernel hand them to this process. Neither wait has a time limit, so
 * a program that never ends hangs the test.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace vnr::test {

TempFolder::TempFolder(const std::string& stem) {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real name afterwards.
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away the folder's write permission, which would keep its entries from
    // being removed. Errors go to a variable because a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

RunResult RunProgram(const fs::path& program, const RunOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            // Split at the first equals sign only: "A=b=c" gives the name A and the value "b=c".
            // The map keeps one value per name, so an option replaces the inherited variable
            // instead of standing beside it.
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) {
        envText.push_back(name + "=" + value);
    }
    // Pointers are taken only after envText is complete, since growing that vector would move its
    // strings. The same order holds for argText and argv, and all four must live until the spawn.
    std::vector<char*> envp;
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    char outName[] = "/tmp/vnr-out-XXXXXX";
    char errName[] = "/tmp/vnr-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    int terminal = -1;
    if (options.onTerminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(terminal);
        unlockpt(terminal);
        const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        termios mode{};
        tcgetattr(side, &mode);
        // Raw mode turns off output translation, which would otherwise deliver "\n" as "\r\n".
        cfmakeraw(&mode);
        tcsetattr(side, TCSANOW, &mode);
        // In terminal mode the temporary files stay empty: err comes back empty, and out holds
        // just what is read from the terminal later.
        close(outFd);
        close(errFd);
        outFd = side;
        // A second descriptor, so that outFd and errFd can each be closed once below.
        errFd = dup(side);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // The actions run in the child in the order they were added. Closing everything from 3 up must
    // follow the two dup2 calls, or outFd and errFd would be gone before they were copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!options.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    pid_t pid = 0;
    RunResult result;
    // Returns the error number itself. When the start fails, exitCode keeps its initial -1, the
    // same value as for a program killed by a signal.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    if (error == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    if (terminal >= 0) {
        // The program has ended and its side is closed: reading ends there.
        char buffer[4096];
        // On Linux, reading the controlling side fails once no descriptor for the other side is
        // open. That ends the loop, and it is why outFd and errFd are closed first.
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
            result.out.append(buffer, static_cast<size_t>(n));
        }
        close(terminal);
    }
    unlink(outName);
    unlink(errName);
    return result;
}

ReaperScope::ReaperScope() {
    // This is one flag for the whole process, not a counter: the end of an inner scope would
    // switch it off for an outer one too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

ReaperScope::~ReaperScope() {
    WaitForAll();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Takes any child, including orphans handed over while it waits, until waitpid finds none left. If
// an unreaped child started a second program and exited without waiting for it, the result is 2. A
// second call returns 0 at once.
int ReaperScope::WaitForAll() {
    int count = 0;
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid > 0) {
            ++count;
        } else if (errno != EINTR) {
            return count;
        }
    }
}

// A record is a run of fields each ended by a zero byte: folder, descriptors, argument count, then
// that many arguments. "/w", "", "2", "prog", "x" make one record with two arguments. The count is
// needed because an argument may be empty and so cannot mark the end. Records follow one another
// until the text runs out.
std::vector<Recorded> ReadRecords(const fs::path& file) {
    std::vector<Recorded> records;
    if (!fs::exists(file)) {
        return records;
    }
    const std::string text = ReadFile(file);
    size_t at = 0;
    auto field = [&]() {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos) {
            throw std::runtime_error("truncated record");
        }
        std::string value = text.substr(at, end - at);
        at = end + 1;
        return value;
    };
    while (at < text.size()) {
        Recorded record;
        record.folder = field();
        record.descriptors = field();
        const int argc = std::stoi(field());
        for (int i = 0; i < argc; ++i) {
            record.argv.push_back(field());
        }
        records.push_back(std::move(record));
    }
    return records;
}

// A missing or unreadable file gives an empty string, just like an empty one.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string Snapshot(const fs::path& folder) {
    // symlink_status does not follow links, so a dangling link counts as present. An empty folder
    // gives "", which stays distinct from "(absent)".
    if (!fs::exists(fs::symlink_status(folder))) {
        return "(absent)";
    }
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        // lstat describes a link itself, not its target. The mode includes the type bits: a
        // regular file with permissions 644 prints as 100644.
        lstat(entry.path().c_str(), &status);
        std::ostringstream line;
        line << fs::relative(entry.path(), folder).string() << " mode=" << std::oct << status.st_mode;
        if (S_ISREG(status.st_mode)) {
            line << " data=" << ReadFile(entry.path());
        } else if (S_ISLNK(status.st_mode)) {
            line << " link=" << fs::read_symlink(entry.path()).string();
        }
        lines.push_back(line.str());
    }
    // Directory iteration has no fixed order, so two snapshots of the same tree would otherwise
    // differ.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace vnr::test
