/*
 * Each Process is started with posix_spawnp and writes its output to two files instead of pipes,
 * so a talkative program never blocks on a full pipe while the test waits. Wait polls with waitpid
 * until the program ends or the limit passes, and remembers that the child was reaped; Out and Err
 * read the files afresh at each call. Run puts these steps together in a temporary folder that it
 * removes afterwards. Environment builds the variable list that callers hand to a Process or to
 * Run.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vnrtest {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers lead into the caller's strings, which must outlive the result and stay unchanged.
// The closing null is how posix_spawnp finds the end of each list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions) {
    // Copied because the argument lists take pointers to writable characters.
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = environment;
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset) {
    std::vector<std::string> environment;
    // Comparing the "=" too keeps a longer name apart: DISPLAY drops "DISPLAY=:0" but not
    // "DISPLAYS=x".
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& name : unset) drop = drop || named(entry, name);
        for (const std::string& pair : set) drop = drop || named(entry, pair.substr(0, pair.find('=')));
        if (!drop) environment.push_back(entry);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

Process::Process(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 const std::filesystem::path& outputs)
    : m_out(outputs.string() + ".out"), m_err(outputs.string() + ".err") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    m_pid = Spawn(args, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
    // Once Wait has reaped the child, its number may belong to another process, so no signal is
    // sent then.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    // The child is asked before the clock, so even a limit of zero looks once. A failed start, or
    // a second call after the end, gives none at once.
    while (m_pid > 0 && !m_ended) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_ended = true;
            // A child killed by a signal has no exit code and reads as -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() >= giveUp) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::string Process::Out() const {
    return ReadFile(m_out);
}
std::string Process::Err() const {
    return ReadFile(m_err);
}

Ran Run(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    char pattern[] = "/tmp/vnr-run-XXXXXX";
    Ran ran;
    if (::mkdtemp(pattern) == nullptr) return ran;
    const std::filesystem::path folder = pattern;
    {
        // The inner block ends the Process before its folder is removed. A program still running
        // after two minutes gives -1 and is killed here.
        Process process(args, environment, folder / "run");
        const std::optional<int> code = process.Wait(std::chrono::minutes(2));
        ran.exitCode = code.value_or(-1);
        ran.out = process.Out();
        ran.err = process.Err();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return ran;
}

}  // namespace vnrtest
