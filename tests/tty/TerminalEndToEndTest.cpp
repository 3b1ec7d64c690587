// The card program in a real terminal: tmux runs it, the test types and
// clicks as a person would and reads the screen back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

struct Ran {
    int exitCode = -1;
    std::string out;
};

// Runs a program (found on PATH) with `input` on standard input; standard
// output is kept, standard error goes to the test's.
Ran RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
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

bool HaveTmux() {
    return RunProgram({"tmux", "-V"}).exitCode == 0;
}

// A tmux server of its own with one 100 x 40 pane running `command`.
class Terminal {
public:
    explicit Terminal(const std::string& command)
        : m_server("vnr-tty-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count)) {
        const Ran started = Tmux(
            {"new-session", "-d", "-s", "t", "-x", "100", "-y", "40", command + "; echo EXIT=$?; sleep 600"});
        EXPECT_EQ(started.exitCode, 0) << "tmux did not start";
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { Tmux({"kill-server"}); }

    std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "t"}).out; }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "t"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }
    void Text(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", text}); }
    // A click of the first button on a cell, as the terminal reports it.
    void Click(int col, int row) {
        const std::string at = {static_cast<char>(33 + col), static_cast<char>(33 + row)};
        Text("\x1b[M " + at);
        Text("\x1b[M#" + at);
    }

    // Waits until the screen shows `text`; gives the screen when it never does.
    ::testing::AssertionResult WaitFor(const std::string& text) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string screen;
        while (std::chrono::steady_clock::now() < giveUp) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "never showed \"" << text << "\":\n" << screen;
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
        args.insert(args.begin(), {"tmux", "-L", m_server, "-f", "/dev/null"});
        return RunProgram(args);
    }

    static inline int s_count = 0;
    std::string m_server;
};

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

    std::filesystem::path m_temp;
    std::filesystem::path m_device;
};

TEST_F(TerminalScreen, NamingACardEditingALineByClickAndQuitting) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    ASSERT_TRUE(terminal.WaitFor("[x]")) << "the dialog's close box";
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    ASSERT_TRUE(terminal.WaitFor("Card Name:Work___"));
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    ASSERT_TRUE(terminal.WaitFor("F5"));

    const auto [col, row] = terminal.Locate("Company:");
    ASSERT_GE(col, 0);
    terminal.Click(col + 2, row);
    ASSERT_TRUE(terminal.WaitFor("________")) << "the field editor's box";
    const auto [boxCol, boxRow] = terminal.Locate("________");
    terminal.Click(boxCol, boxRow);
    terminal.Text("Acme");
    ASSERT_TRUE(terminal.WaitFor("Acme____"));
    terminal.Keys({"F10"});
    ASSERT_TRUE(terminal.WaitFor("Company: Acme"));

    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));

    const Ran check = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"}, "dump\n");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_NE(check.out.find("\"Company: Acme\""), std::string::npos) << check.out;
}

TEST_F(TerminalScreen, ToolbarKeyOpensTheDialogOfItsButton) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    // F1 is the first button: a new card, whose dialog asks for a name.
    terminal.Keys({"F1"});
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Escape"});
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, MessageBoxIsAnsweredWithYAndN) {
    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"Tab"});
    terminal.Text("Work");
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("[Yes]"));
    terminal.Text("n");
    ASSERT_TRUE(terminal.WaitFor("[Done]"));
    EXPECT_EQ(terminal.Locate("[Yes]").first, -1) << "No closes the box";
    terminal.Keys({"F3"});
    ASSERT_TRUE(terminal.WaitFor("[Yes]"));
    terminal.Text("y");
    // The only card is gone: the program asks for a new one.
    ASSERT_TRUE(terminal.WaitFor("Card Name:___"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, UpAndDownChooseInTheCardPicker) {
    const Ran seeded = RunProgram({VNR_PROGRAM, "--device", m_device.string(), "--headless"},
                                  "tap IDC_CARD_NAME\ntype Work\ntap IDOK\n"
                                  "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype WorkCo\ndone\n"
                                  "toolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Home\ntap IDOK\ndone\n");
    ASSERT_EQ(seeded.exitCode, 0);

    Terminal terminal(Command());
    ASSERT_TRUE(terminal.WaitFor("[Home"));
    terminal.Keys({"Tab"});
    terminal.Keys({"Down"});
    ASSERT_TRUE(terminal.WaitFor("[Work"));
    terminal.Keys({"Down"});
    terminal.Keys({"Up"});
    ASSERT_TRUE(terminal.WaitFor("[Home"));
    terminal.Keys({"Down"});
    ASSERT_TRUE(terminal.WaitFor("[Work"));
    terminal.Keys({"Enter"});
    ASSERT_TRUE(terminal.WaitFor("Company: WorkCo"));
    terminal.Keys({"C-q"});
    ASSERT_TRUE(terminal.WaitFor("EXIT=0"));
}

TEST_F(TerminalScreen, TerminalTypeItCannotDriveIsRefusedBeforeAnythingIsDrawn) {
    for (const std::string type : {"dumb", "no-such-terminal"}) {
        SCOPED_TRACE(type);
        Terminal terminal("TERM=" + type + " " + Command());
        ASSERT_TRUE(terminal.WaitFor("EXIT=2"));
        EXPECT_NE(terminal.Screen().find("--headless"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(m_device));
    }
}

TEST_F(TerminalScreen, WithoutATerminalItAsksForTheHeadlessScreenAndTouchesNothing) {
    // Nor a display, on which it would open a window.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const Ran ran = RunProgram({VNR_PROGRAM, "--device", m_device.string()});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_FALSE(std::filesystem::exists(m_device));
}

}  // namespace
