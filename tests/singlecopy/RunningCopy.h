// A running copy of a program in a process of its own, for tests: it holds
// the program's mutex and obeys commands:
//   list W[:O] ...   publish these windows (owner O) through its service,
//                    made on the first list
//   bare W           list window W without any socket behind it
//   serve            serve waiting requests, reply "front W" per window it
//                    brought, then "served"
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

class RunningCopy {
public:
    // `mutexName` is the program file the mutex is named from; `programFile`
    // is the one its list gives.
    RunningCopy(const std::filesystem::path& run, const std::string& mutexName,
                const std::string& programFile);

    pid_t Pid() const { return m_child.Pid(); }
    void Command(const std::string& line);
    // The windows it brought to the front, in order.
    std::vector<std::string> Serve();
    void Kill() { m_child.Kill(); }

private:
    ChildProcess m_child;
};
