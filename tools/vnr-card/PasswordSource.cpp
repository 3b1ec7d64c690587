/*
 * Obtains a password from the first source that applies. A given command is final: when it fails,
 * its problem is returned and no other source is tried. A Secret Service without an answer, by
 * contrast, is passed over silently and the terminal is asked, which reports the problem if that
 * fails as well. The prompt shares the terminal's descriptor and settings with a signal handler
 * through two globals, so only one prompt may be open at a time in the process.
 */
#include "tools/vnr-card/PasswordSource.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>

extern char** environ;

namespace vnr::cardtool {

namespace {

// Text without a line break is taken whole, and "abc\r\ndef" gives "abc".
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

bool FromCommand(const std::string& command, std::string& password, std::string& problem) {
    int pipeEnds[2];
    // With O_CLOEXEC the child loses both pipe ends when the shell starts and keeps just the copy
    // that adddup2 puts on its standard output.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        problem = std::string("--password-command: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, which is why the message below is made from
    // spawned and not from errno.
    const int spawned =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        problem = std::string("--password-command: ") + std::strerror(spawned);
        return false;
    }
    std::string output;
    char buffer[4096];
    // Reads to the end although only the first line is used, so that a command that prints more is
    // not stopped by a closed pipe. The end comes only once no process holds the write end, so the
    // parent had to close its own copy first.
    while (true) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading: a command with more output than the pipe holds would otherwise
    // block on its write while this waits for its exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command ended by a signal is reported as shells do it: SIGTERM, number 15, gives 128 + 15
    // = 143.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = "--password-command failed (exit status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
        return false;
    }
    password = FirstLine(output);
    if (password.empty()) {
        problem = "--password-command printed no password";
        return false;
    }
    return true;
}

// Whether a session bus is there to ask; without one, GLib would try to
// start a bus of its own.
bool SessionBusRuns() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The overload that takes an error code does not throw, so a path that is missing or cannot be
    // read simply means no bus.
    return runtime != nullptr && runtime[0] == '/' &&
           std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

bool FromSecretService(const PasswordQuery& query, std::string& password) {
    if (!SessionBusRuns()) {
        return false;
    }
    // With SECRET_SCHEMA_DONT_MATCH_NAME an item is found by its three attributes alone, even if
    // it was stored under another schema name.
    static const SecretSchema kSchema = {"org.velnora.CardDAV",
                                         SECRET_SCHEMA_DONT_MATCH_NAME,
                                         {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "application", "vnr-card", "server",
                                               query.server.c_str(), "user", query.user.c_str(), nullptr);
    // The error's text is dropped, since the caller goes on to the terminal either way.
    if (error != nullptr) {
        g_error_free(error);
    }
    if (found == nullptr) {
        return false;
    }
    // Copied first, because the next call wipes and frees the string that libsecret returned.
    password = found;
    secret_password_free(found);
    return !password.empty();
}

// The terminal as it was before the prompt turned its echo off, for a
// signal that ends the program during the prompt.
int g_promptTerminal = -1;
termios g_promptSaved{};

// Runs as a signal handler, so it may call only functions that POSIX allows there, as these are;
// allocating or using streams here could deadlock.
void RestoreTerminalAndEnd(int signal) {
    ::tcsetattr(g_promptTerminal, TCSANOW, &g_promptSaved);
    (void)!::write(g_promptTerminal, "\n", 1);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    // Delivered as the handler returns: the program ends as the signal
    // would have ended it.
    ::raise(signal);
}

// While it lives, an interrupt, a hangup or a termination puts the terminal
// back before the program ends; the former handlers come back after.
class EchoOffGuard {
public:
    EchoOffGuard(int fd, const termios& saved) {
        // Both globals are set before the handlers are installed, so a signal that arrives at once
        // already finds the right terminal and settings.
        g_promptTerminal = fd;
        g_promptSaved = saved;
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        // The three signals block one another while the handler runs, so a second one cannot cut
        // in while the terminal is being restored.
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaddset(&restore.sa_mask, kSignals[i]);
        }
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &restore, &m_former[i]);
        }
    }
    EchoOffGuard(const EchoOffGuard&) = delete;
    EchoOffGuard& operator=(const EchoOffGuard&) = delete;
    ~EchoOffGuard() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], &m_former[i], nullptr);
        }
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_former[std::size(kSignals)]{};
};

bool FromTerminal(const PasswordQuery& query, std::string& password, std::string& problem) {
    // The controlling terminal is opened by name, so the prompt works even when standard input and
    // output are redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = "no password for " + query.user +
                  ": give --password-command CMD, keep it in the Secret Service, or run on a terminal";
        return false;
    }
    const std::string prompt = "Password for " + query.user + " at " + query.server + ": ";
    (void)!::write(fd, prompt.data(), prompt.size());
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    std::optional<EchoOffGuard> guard;
    if (isTerminal) {
        // The guard has to stand before the echo goes off; a signal between the two steps would
        // otherwise leave the user's shell without echo.
        guard.emplace(fd, saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still shows the line break of the Enter key, so later output starts on a line of
        // its own.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    while (true) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An end of input or a read error also ends the line, and what was typed before it is
        // kept.
        if (got <= 0 || c == '\n') {
            break;
        }
        line += c;
    }
    if (isTerminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    // The former handlers return only after the echo is back on, and before the descriptor that
    // the handler uses is closed.
    guard.reset();
    ::close(fd);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        problem = "no password was given";
        return false;
    }
    password = std::move(line);
    return true;
}

}  // namespace

bool ObtainPassword(const PasswordQuery& query, std::string& password, std::string& problem) {
    if (!query.command.empty()) {
        return FromCommand(query.command, password, problem);
    }
    if (FromSecretService(query, password)) {
        return true;
    }
    return FromTerminal(query, password, problem);
}

}  // namespace vnr::cardtool
