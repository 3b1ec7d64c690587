/*
 * Forks a helper process and joins it to its parent by two pipes, one for each direction. Both
 * sides use the same line functions on opposite ends: what the parent writes to m_toChild, the
 * body reads through its Link, and replies come back through m_fromChild. Each side closes the
 * ends it does not use, since a process holding the write end of the pipe it reads would never see
 * that pipe end.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::optional<std::string> ReadLineFrom(int fd) {
    std::string line;
    char c;
    for (;;) {
        // Reads a single byte at a time because there is no buffer to keep what follows the line
        // break for the next call.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

void WriteLineTo(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string> ChildProcess::Link::ReadLine() {
    return ReadLineFrom(m_in);
}
void ChildProcess::Link::WriteLine(const std::string& line) {
    WriteLineTo(m_out, line);
}

ChildProcess::ChildProcess(const std::function<void(Link&)>& body) {
    int down[2];
    int up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) std::abort();
    m_pid = ::fork();
    if (m_pid < 0) std::abort();
    if (m_pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        Link link(down[0], up[1]);
        body(link);
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    m_toChild = down[1];
    m_fromChild = up[0];
}

ChildProcess::~ChildProcess() {
    Kill();
    if (m_toChild >= 0) ::close(m_toChild);
    if (m_fromChild >= 0) ::close(m_fromChild);
}

void ChildProcess::WriteLine(const std::string& line) {
    WriteLineTo(m_toChild, line);
}
std::optional<std::string> ChildProcess::ReadLine() {
    return ReadLineFrom(m_fromChild);
}

void ChildProcess::Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Makes a second Kill, such as the destructor's, do nothing.
    m_pid = -1;
}
