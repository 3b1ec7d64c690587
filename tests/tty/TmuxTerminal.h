// A terminal for the card program's end-to-end tests: tmux runs it on a
// server of its own, the test types and clicks as a person would and reads
// the screen back, waiting for what it expects rather than for a time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vnr::test {

struct Ran {
    int exitCode = -1;
    std::string out;
};

// Runs a program (found on PATH) with `input` on standard input; standard
// output is kept, standard error goes to the test's.
inline Ran RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    Ran ran;
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return ran;
    }
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) ADD_FAILURE() << "no input written";
    ::close(in[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        ran.out.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

inline bool HaveTmux() {
    return RunProgram({"tmux", "-V"}).exitCode == 0;
}

// A tmux server of its own with one pane (100 x 40 unless said) running
// `command`; when it ends the pane shows "EXIT=" and its exit status.
class Terminal {
public:
    explicit Terminal(const std::string& command, int cols = 100, int rows = 40)
        : m_server("vnr-tty-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count)) {
        const Ran started = Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y",
                                  std::to_string(rows), command + "; echo EXIT=$?; sleep 600"});
        EXPECT_EQ(started.exitCode, 0) << "tmux did not start";
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { Tmux({"kill-server"}); }

    std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}).out; }
    // Where the terminal's cursor is (column, row), 0-based.
    std::pair<int, int> Cursor() {
        const std::string at = Tmux({"display", "-p", "-t", "t", "#{cursor_x} #{cursor_y}"}).out;
        std::istringstream numbers(at);
        int col = -1, row = -1;
        numbers >> col >> row;
        return {col, row};
    }
    // The screen with the escape sequences of its colours and attributes.
    std::string StyledScreen() { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out; }
    void Resize(int cols, int rows) {
        Tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }
    void Text(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", text}); }
    // A click of the first button on a cell, as the terminal reports it.
    void Click(int col, int row) {
        Text(PressReport(MouseReports::Legacy, col, row));
        Text(ReleaseReport(MouseReports::Legacy, col, row));
    }

    // How a terminal reports the mouse: the legacy bytes (tmux's own
    // terminal type), or the extended form that xterm's type asks for.
    enum class MouseReports { Legacy, Extended };
    // The report of the first button going down on a cell (0-based), and of
    // it coming up.
    static std::string PressReport(MouseReports reports, int col, int row) {
        if (reports == MouseReports::Extended)
            return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
        return "\x1b[M " + std::string{static_cast<char>(33 + col), static_cast<char>(33 + row)};
    }
    static std::string ReleaseReport(MouseReports reports, int col, int row) {
        if (reports == MouseReports::Extended)
            return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "m";
        return "\x1b[M#" + std::string{static_cast<char>(33 + col), static_cast<char>(33 + row)};
    }

    // Waits until the screen shows `text`; gives the screen when it never does.
    ::testing::AssertionResult WaitFor(const std::string& text) {
        return WaitUntil(
            [&text](const std::string& screen) { return screen.find(text) != std::string::npos; },
            "showed \"" + text + "\"");
    }
    // Waits until the screen no longer shows `text`.
    ::testing::AssertionResult WaitForGone(const std::string& text) {
        return WaitUntil(
            [&text](const std::string& screen) { return screen.find(text) == std::string::npos; },
            "stopped showing \"" + text + "\"");
    }
    ::testing::AssertionResult WaitUntil(const std::function<bool(const std::string&)>& done,
                                         const std::string& what) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string screen;
        while (std::chrono::steady_clock::now() < giveUp) {
            screen = Screen();
            if (done(screen)) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "never " << what << ":\n" << screen;
    }

    // Where `text` is on the screen (column, row), or (-1, -1).
    std::pair<int, int> Locate(const std::string& text) {
        std::istringstream lines(Screen());
        int row = 0;
        for (std::string line; std::getline(lines, line); ++row) {
            if (const auto col = line.find(text); col != std::string::npos)
                return {static_cast<int>(col), row};
        }
        return {-1, -1};
    }

private:
    Ran Tmux(std::vector<std::string> args) {
        // -u: the panes speak UTF-8 whatever the test's locale.
        args.insert(args.begin(), {"tmux", "-u", "-L", m_server, "-f", "/dev/null"});
        return RunProgram(args);
    }

    static inline int s_count = 0;
    std::string m_server;
};

// A tap on the card line that begins with `line` ("Company:"); succeeds
// once the editor it opens has covered the card.
inline ::testing::AssertionResult OpenLine(Terminal& terminal, const std::string& line) {
    const auto [col, row] = terminal.Locate("| " + line);
    if (col < 0) return ::testing::AssertionFailure() << "no line " << line << ":\n" << terminal.Screen();
    terminal.Click(col + 3, row);
    return terminal.WaitForGone("| Name:");
}

// A tap on the topmost edit box, at its first cell; succeeds once the box has
// the focus, which raises the input panel.
inline ::testing::AssertionResult TapFirstBox(Terminal& terminal) {
    const auto [col, row] = terminal.Locate("____");
    terminal.Click(col, row);
    return terminal.WaitFor("Kbv |");
}

class TerminalScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        std::string pattern = (std::filesystem::temp_directory_path() / "vnr-tty-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_temp = pattern;
        m_device = m_temp / "device";
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_temp.empty()) std::filesystem::remove_all(m_temp, ec);
    }

    // The terminal by name: with a display at hand the program would open a window.
    std::string Command() const {
        return std::string(VNR_PROGRAM) + " --terminal --device " + m_device.string();
    }
    // The program as a person runs it in a UTF-8 terminal, tmux's own.
    std::string UserCommand(const std::string& environment = "") const {
        return "LC_ALL=C.UTF-8 " + environment + " " + Command();
    }
    // The card "Work", made as a person makes it on the first start.
    void MakeCard() const { Headless("tap IDC_CARD_NAME\ntype Work\ntap IDOK\ndone\n"); }
    // Runs a headless script on the device; its dump lines.
    std::string Headless(const std::string& script) const {
        const Ran ran = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"}, script);
        EXPECT_EQ(ran.exitCode, 0) << script;
        return ran.out;
    }
#ifdef VNR_REG_PROGRAM
    // A value of a card as the registry holds it: "NAME<TAB>REG_SZ<TAB>TEXT".
    std::string CardValue(const std::string& card, const std::string& value) const {
        return RunProgram({VNR_REG_PROGRAM, "--device", m_device.string(), "query",
                           "HKEY_CURRENT_USER\\Software\\VNR\\" + card, value})
            .out;
    }
#endif

    std::filesystem::path m_temp;
    std::filesystem::path m_device;
};

}  // namespace vnr::test
