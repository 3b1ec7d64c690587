// A forked helper process for tests that need a second process: it runs a
// function, and talks to the test over a pair of pipes, one line at a time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

class ChildProcess {
public:
    // The child's side of the pipes.
    class Link {
    public:
        Link(int in, int out) : m_in(in), m_out(out) {}
        // The next line from the test, without its line break; nothing once
        // the test has closed its end.
        std::optional<std::string> ReadLine();
        void WriteLine(const std::string& line);
        int InputDescriptor() const { return m_in; }

    private:
        int m_in;
        int m_out;
    };

    // Forks; the child runs `body` and exits with code 0.
    explicit ChildProcess(const std::function<void(Link&)>& body);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the child if it still runs, and reaps it.
    ~ChildProcess();

    pid_t Pid() const { return m_pid; }
    void WriteLine(const std::string& line);
    // The next line from the child; nothing when it has closed its end.
    std::optional<std::string> ReadLine();
    // Sends SIGKILL and reaps the child.
    void Kill();

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};
