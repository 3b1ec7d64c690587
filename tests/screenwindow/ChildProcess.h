// Programs a test starts: with an environment of its own, standard input
// from /dev/null, standard output and error kept in files.
//
//   Process      a started program; its exit, waited for with a limit
//   Run          runs a program to its end, its output kept
//   Environment  this process's environment, changed
//   OnPath       whether a program is installed
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vnrtest {

// Whether a program of that name is on PATH.
bool OnPath(const std::string& name);

struct Ran {
    int exitCode = -1;  // -1: no exit of its own
    std::string out;
    std::string err;
};

// A started program. Standard input is /dev/null; standard output and error
// go to files, read when it has ended.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::filesystem::path& outputs);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    pid_t Pid() const { return m_pid; }
    // The exit code, when it ends within `limit`; none when it is still running.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    std::string Out() const;
    std::string Err() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

// Starts a program found on PATH with these file actions; -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t* actions);

// Runs a program (found on PATH) to its end with this environment.
Ran Run(const std::vector<std::string>& args, const std::vector<std::string>& environment);

// This process's environment with `set` ("NAME=VALUE") put in and the names
// of `unset` taken out.
std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& unset);

}  // namespace vnrtest
