// Runs one of the built programs as a user would, with its output thrown
// away: to its end, or killed after a while.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace programs {

// Starts the program with the arguments; -1 when it cannot be started.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments);
// Waits for its end and gives its exit code, or -1 when it did not exit by itself.
int Finish(pid_t child);
// Kills it with SIGKILL after the pause (at once if it has ended already).
void KillAfter(pid_t child, std::chrono::microseconds pause);

}  // namespace programs
