// The card program started while a copy of it runs on the same device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "RunningCopy.h"
#include "TempFolder.h"
#include "platform/framework/SingleCopy.h"
#include "platform/framework/WindowList.h"

// Handed to posix_spawn below, so a started copy sees the same environment as the test process.
extern char** environ;

namespace {

// The numbers the program's dump gives under "template" for the dialogs expected here. A message
// box has null there, which the tests turn into -1.
constexpr int kNewCardTemplate = 136;
constexpr int kCardTemplate = 102;
constexpr int kPickerTemplate = 135;
constexpr int kFieldTemplate = 134;

// The path has its links resolved because the tests also name a RunningCopy's mutex from it, and
// that has to match what the started program makes of its own path. canonical throws when the file
// does not exist.
std::string Program() {
    return std::filesystem::canonical(VNR_PROGRAM).string();
}

// An empty file and one that cannot be opened both give an empty string: the failed insertion only
// sets a stream's state, which is not looked at here.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A vnr process on a device, its script on standard input, its output in
// files. `script` is in the pipe before the process starts, so a copy that
// ends without reading it leaves nothing to be written into a closed pipe;
// later lines go with Send.
class Vnr {
public:
    // Starts the copy at once; the constructor aborts the test process if the pipe or the spawn
    // fails. Both output files are truncated, so a name can be used again in the next case once
    // the earlier copy has ended.
    Vnr(const std::filesystem::path& device, const std::filesystem::path& outputs, const std::string& name,
        const std::string& script = "")
        : m_out(outputs / (name + ".out")), m_err(outputs / (name + ".err")) {
        // A copy that has died fails the test through its exit code; writing
        // to it must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        int pipeEnds[2];
        // Close-on-exec keeps the write end out of every copy spawned from here. A copy that
        // inherited it would hold its own input, or that of an earlier copy, open and the reader
        // would not see the end of the script. The dup2 action below gives the child a descriptor
        // 0 without that flag.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) std::abort();
        m_script = pipeEnds[1];
        // Nobody reads the pipe yet, so the whole script has to fit into the pipe's buffer or this
        // write would block. The read end is still open in this process, so the write cannot meet
        // a closed pipe.
        Send(script);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The program gets SIGPIPE as it would from a shell, not ignored.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        // An ignored signal stays ignored across exec, unlike one with a handler, so SIGPIPE must
        // be named here. The set counts only together with POSIX_SPAWN_SETSIGDEF.
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string program = Program();
        std::vector<std::string> args = {program, "--device", device.string(), "--headless"};
        std::vector<char*> argv;
        // The pointers lead into the strings of `args`, which therefore must stay unchanged until
        // the spawn has returned.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pipeEnds[0]);
    }
    // A second object would close the same descriptor and wait for the same process.
    Vnr(const Vnr&) = delete;
    Vnr& operator=(const Vnr&) = delete;
    // Ends a copy that is still running when a failed assertion leaves the test early. After Wait
    // the pid is -1 and no signal is sent; EndScript may run twice, since it forgets the
    // descriptor it closed.
    ~Vnr() {
        if (m_pid > 0) Kill();
        EndScript();
    }

    pid_t Pid() const { return m_pid; }

    // A short write counts as a failure too, because the copy would then run a truncated line.
    // After EndScript the descriptor is -1, so sending more lines also fails the test.
    void Send(const std::string& lines) {
        if (lines.empty()) return;
        if (::write(m_script, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
            ADD_FAILURE() << "the script could not be written";
        }
    }
    void EndScript() {
        if (m_script >= 0) ::close(m_script);
        m_script = -1;
    }

    // Ends the script and waits for the exit code (128 + signal when killed).
    int Wait() {
        // The script must be ended before the wait: a copy that still expects lines would not
        // exit, and waitpid would block for ever.
        EndScript();
        int status = 0;
        // A signal that arrives in this process interrupts the wait without the child having
        // ended, so it is taken up again.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once the child is reaped its number may be given to another process, so it is forgotten
        // here and the destructor cannot signal a stranger.
        m_pid = -1;
        // An exit with 255 gives 255; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // SIGKILL cannot be caught, so the copy gets no chance to clean up its run folder. Because
    // Wait reaps it before this returns, what lies in the folder afterwards is final.
    void Kill() {
        ::kill(m_pid, SIGKILL);
        Wait();
    }

    // The file holds the complete output only after Wait; before that it has whatever the copy has
    // written so far.
    std::string Stdout() const { return ReadFile(m_out); }
    std::string Stderr() const { return ReadFile(m_err); }
    // Takes each line of the output as one JSON document, in the order the dump lines of the
    // script ran. Any other line makes parse throw, which fails the test.
    std::vector<nlohmann::json> Dumps() const {
        std::vector<nlohmann::json> dumps;
        std::istringstream lines(Stdout());
        for (std::string line; std::getline(lines, line);) dumps.push_back(nlohmann::json::parse(line));
        return dumps;
    }

private:
    std::filesystem::path m_out;
    std::filesystem::path m_err;
    // -1 once the process has been waited for.
    pid_t m_pid = -1;
    // The write end of the copy's standard input, -1 once closed.
    int m_script = -1;
};

// Every file of the device but its run/ folder, with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& device) {
    std::map<std::string, std::string> files;
    // A device nobody has created yet counts as one without files; iterating over it would throw.
    if (!std::filesystem::exists(device)) return files;
    for (auto it = std::filesystem::recursive_directory_iterator(device); it != decltype(it)(); ++it) {
        // The lists and sockets in run/ change as copies come and go and would make two snapshots
        // differ. Only the folder at the top level is skipped, and without the call below the
        // iterator would still descend into it.
        if (it->path().filename() == "run" && it.depth() == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            files[std::filesystem::relative(it->path(), device).string()] = ReadFile(it->path());
        }
    }
    return files;
}

// The error code makes a missing run folder give an empty result instead of an exception. The name
// has to start with the prefix: "windows-" does not match ".windows-12.new". The order of the
// entries is unspecified.
std::vector<std::string> RunFolderEntries(const std::filesystem::path& device, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(device / "run", ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// Keeps the order of the list, in which the tests expect the frontmost window first.
std::vector<vnr::ListedWindow> ListedWindowsOf(const std::filesystem::path& device, pid_t pid) {
    std::vector<vnr::ListedWindow> windows;
    for (const auto& entry : vnr::EnumerateListedWindows(device / "run")) {
        if (entry.process.pid == pid) windows.push_back(entry.window);
    }
    return windows;
}

// Waits until the windows the process lists satisfy `wanted`, and returns
// that list as read, so that a later change cannot slip in between; nothing
// if the process ends or the list never does.
std::optional<std::vector<vnr::ListedWindow>> WaitForListedWindows(
    const std::filesystem::path& device, pid_t pid,
    const std::function<bool(const std::vector<vnr::ListedWindow>&)>& wanted) {
    // A steady clock, so that setting the system time neither shortens nor stretches the limit.
    // The limit is generous because a passing test returns as soon as the list fits.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        auto windows = ListedWindowsOf(device, pid);
        if (wanted(windows)) return windows;
        if (::kill(pid, 0) != 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Waits for exactly `count` windows, so it returns at once if that many are already listed. A test
// that waits for one window to replace another needs the form with a predicate.
std::optional<std::vector<vnr::ListedWindow>> WaitForListedWindows(const std::filesystem::path& device,
                                                                   pid_t pid, std::size_t count) {
    return WaitForListedWindows(device, pid,
                                [count](const auto& windows) { return windows.size() == count; });
}

bool WaitForListedWindow(const std::filesystem::path& device, pid_t pid) {
    return WaitForListedWindows(device, pid, 1).has_value();
}

// The cast is needed because toupper is undefined for negative char values. It works byte by byte,
// which is enough for changing the ASCII letters of a path.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Gives -1 both for an empty list and for a message box in front, so a comparison with a real
// template number fails in either case.
int TopTemplate(const nlohmann::json& dump) {
    const auto& windows = dump.at("windows");
    return windows.empty() || windows[0].at("template").is_null() ? -1 : windows[0].at("template").get<int>();
}

class SingleCopyEndToEnd : public ::testing::Test {
protected:
    TempFolder m_temp;
    // Declared after m_temp, whose path it is built from. The folder itself is not created here,
    // so a test starts with a device that does not exist yet.
    std::filesystem::path m_device = m_temp.Path() / "device";
};

// Each case brings the first copy into one state, lets a second copy run into it, and then asks
// the first for a dump to show that its windows and their order are unchanged.
TEST_F(SingleCopyEndToEnd, SecondCopyEndsWith255LeavingTheDeviceAloneWhileTheFirstKeepsItsWindow) {
    const std::string oneCard = "tap IDC_CARD_NAME\ntype Home\ntap IDOK\ndone\n";
    struct Case {
        const char* what;
        std::string setup;        // run once before, to fill the store
        std::string firstScript;  // what the first copy does before the second starts
        std::vector<int> shown;   // templates front first; -1 for a message box
    };
    const std::vector<Case> cases = {
        {"the new-card dialog of an empty store", "", "", {kNewCardTemplate}},
        {"the card window", oneCard, "", {kCardTemplate}},
        {"the card picker",
         "tap IDC_CARD_NAME\ntype Home\ntap IDOK\ntoolbar ID_CARD_NEW\ntap IDC_CARD_NAME\ntype Work\ntap "
         "IDOK\ndone\n",
         "",
         {kPickerTemplate}},
        {"an editor over the card window", oneCard, "tap IDC_COMPANY\n", {kFieldTemplate, kCardTemplate}},
        {"a message box over the new-card dialog", "", "tap IDOK\n", {-1, kNewCardTemplate}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a device of its own, so no store or run folder carries over to the next.
        const auto device = m_device / c.what;
        if (!c.setup.empty()) {
            // This copy has to be gone before the first one starts, or the first would itself find
            // a running copy.
            Vnr setup(device, m_temp.Path(), "setup", c.setup);
            ASSERT_EQ(setup.Wait(), 0) << setup.Stderr();
        }
        Vnr first(device, m_temp.Path(), "first", c.firstScript);
        // The number of windows shows that the first script has taken effect; the editor case, for
        // example, waits for two. A snapshot taken earlier could differ from the later one through
        // the first copy's own start.
        ASSERT_TRUE(WaitForListedWindows(device, first.Pid(), c.shown.size())) << first.Stderr();
        const auto before = Snapshot(device);
        ASSERT_FALSE(before.empty()) << "the first copy has opened its registry";

        // The dump line is there to give a copy away: had it started normally, it would have run
        // the line and its output would not be empty.
        Vnr second(device, m_temp.Path(), "second", "dump\n");
        EXPECT_EQ(second.Wait(), 255) << second.Stderr();
        EXPECT_EQ(second.Stdout(), "") << "nothing is shown";
        EXPECT_EQ(Snapshot(device), before) << "the registry is not touched";

        // The request is queued before this line is, and the loop serves
        // every ready descriptor before the next script line runs.
        first.Send("dump\n");
        EXPECT_EQ(first.Wait(), 0) << first.Stderr();
        const auto dumps = first.Dumps();
        ASSERT_EQ(dumps.size(), 1u);
        const auto& windows = dumps[0].at("windows");
        ASSERT_EQ(windows.size(), c.shown.size()) << windows.dump();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const auto& shown = windows[i].at("template");
            EXPECT_EQ(shown.is_null() ? -1 : shown.get<int>(), c.shown[i]) << "window " << i;
            // The window asked for is the frontmost one listed.
            EXPECT_EQ(windows[i].at("active"), i == 0) << "window " << i;
        }
        // The first copy has been waited for above, so these entries are looked up after its exit.
        EXPECT_TRUE(RunFolderEntries(device, "windows-").empty()) << "an ended copy withdraws its list";
        EXPECT_TRUE(RunFolderEntries(device, "front-").empty()) << "and its socket";
    }
}

// The script stays open between the steps, so the copy rests in each state until its list has been
// read.
TEST_F(SingleCopyEndToEnd, RunningCopyListsTheWindowsItShowsAsTheyComeAndGo) {
    Vnr first(m_device, m_temp.Path(), "first");
    const auto atStart = WaitForListedWindows(m_device, first.Pid(), 1);
    ASSERT_TRUE(atStart) << first.Stderr();
    const vnr::ListedWindow newCard = (*atStart)[0];
    EXPECT_EQ(newCard.owner, 0u);

    first.Send("tap IDC_CARD_NAME\ntype Home\ntap IDOK\n");
    // The new-card dialog gives way to the card window; in between the copy
    // shows no window at all.
    const auto withCard = WaitForListedWindows(m_device, first.Pid(), [&](const auto& windows) {
        // One window was listed before the taps as well, so the count alone would accept the old
        // list; the window must also be a different one.
        return windows.size() == 1 && windows[0].window != newCard.window;
    });
    ASSERT_TRUE(withCard) << first.Stderr();
    const vnr::ListedWindow card = (*withCard)[0];

    first.Send("tap IDC_COMPANY\n");
    const auto withEditor = WaitForListedWindows(m_device, first.Pid(), 2);
    ASSERT_TRUE(withEditor) << first.Stderr();
    EXPECT_EQ((*withEditor)[1].window, card.window) << "the editor is in front of the card window";
    EXPECT_NE((*withEditor)[0].window, card.window);

    first.Send("done\n");
    const auto afterEditor = WaitForListedWindows(m_device, first.Pid(), 1);
    ASSERT_TRUE(afterEditor) << first.Stderr();
    // The same window number shows that the card window stayed open beneath the editor and was not
    // made anew.
    EXPECT_EQ((*afterEditor)[0].window, card.window);
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
    EXPECT_TRUE(ListedWindowsOf(m_device, first.Pid()).empty());
}

TEST_F(SingleCopyEndToEnd, RunningCopyIsAskedToBringItsWindowToTheFrontWhateverTheCaseOfItsPath) {
    const std::string program = Program();
    // The mutex is named from the real path while the list gives it in upper case, so the second
    // copy has to match the two without regard to case.
    RunningCopy running(m_device / "run", program, Upper(program));
    // Window 77 has no owner and 78 is owned by 77; the request expected below names 77 alone.
    running.Command("list 77 78:77");

    Vnr second(m_device, m_temp.Path(), "second", "dump\n");
    EXPECT_EQ(second.Wait(), 255) << second.Stderr();
    EXPECT_EQ(second.Stdout(), "");
    EXPECT_TRUE(Snapshot(m_device).empty()) << "no registry is created";
    // The request is served only now, after the second copy has exited, so that copy cannot have
    // waited for a reply.
    EXPECT_EQ(running.Serve(), std::vector<std::string>{"front 77"});
}

// In all cases the program's mutex is held, yet there is no window a request could reach, so the
// new copy has to give up looking and start.
TEST_F(SingleCopyEndToEnd, CopyWithoutAReachableWindowLetsTheNewCopyStartAfterItsTries) {
    struct Case {
        const char* what;
        std::string listedProgram;  // empty: the same program
        std::string command;
    };
    const std::vector<Case> cases = {
        {"no window", "", ""},
        {"a window of another program", "/usr/bin/other", "list 90"},
        {"a listed window with no socket", "", "bare 91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto device = m_device / c.what;
        const std::string program = Program();
        // The mutex carries the program's own name even where the list names another program;
        // otherwise the new copy would find nobody and the case would prove nothing.
        RunningCopy running(device / "run", program, c.listedProgram.empty() ? program : c.listedProgram);
        if (!c.command.empty()) running.Command(c.command);

        Vnr second(device, m_temp.Path(), "second", "dump\n");
        EXPECT_EQ(second.Wait(), 0) << second.Stderr();
        const auto dumps = second.Dumps();
        ASSERT_EQ(dumps.size(), 1u) << second.Stderr();
        EXPECT_EQ(TopTemplate(dumps[0]), kNewCardTemplate) << "it started as the first copy would";
        EXPECT_TRUE(std::filesystem::exists(device / "registry.db"));
        // An empty reply also covers the window of the other program, which does have a socket and
        // could have been asked by mistake.
        EXPECT_TRUE(running.Serve().empty()) << "nothing was asked of the running copy";
    }
}

TEST_F(SingleCopyEndToEnd, KilledCopyLeavesStaleEntriesThatDoNotStopTheNextOne) {
    Vnr first(m_device, m_temp.Path(), "first");
    ASSERT_TRUE(WaitForListedWindow(m_device, first.Pid())) << first.Stderr();
    // Taken before Kill, which resets Pid() to -1; the number is needed for the file name below.
    const pid_t killed = first.Pid();
    first.Kill();
    ASSERT_FALSE(RunFolderEntries(m_device, "windows-").empty()) << "a killed copy cannot withdraw its list";

    ASSERT_FALSE(RunFolderEntries(m_device, "front-").empty()) << "nor remove its socket";
    // A list half made when its copy was killed.
    std::ofstream(m_device / "run" / (".windows-" + std::to_string(killed) + ".new")) << "vnr window list";

    Vnr next(m_device, m_temp.Path(), "next", "dump\n");
    EXPECT_EQ(next.Wait(), 0) << next.Stderr();
    const auto dumps = next.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(TopTemplate(dumps[0]), kNewCardTemplate);
    // The next copy removed what the killed one left, and withdrew its own.
    for (const char* prefix : {"windows-", "front-", ".windows-"}) {
        const std::vector<std::string> left = RunFolderEntries(m_device, prefix);
        EXPECT_TRUE(left.empty()) << prefix << " " << (left.empty() ? "" : left.front());
    }
}

// The counterpart of the test above: clearing out what dead copies left must spare the files of a
// living one.
TEST_F(SingleCopyEndToEnd, ARunningCopysFilesInTheRunFolderAreKeptByTheNext) {
    Vnr first(m_device, m_temp.Path(), "first");
    ASSERT_TRUE(WaitForListedWindow(m_device, first.Pid())) << first.Stderr();
    const auto lists = RunFolderEntries(m_device, "windows-");
    const auto sockets = RunFolderEntries(m_device, "front-");
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(sockets.size(), 1u);
    // Another program on the same device starts and ends while it runs.
    vnr::SingleCopyService other(m_device / "run", vnr::CurrentProcess(), nullptr);
    EXPECT_EQ(RunFolderEntries(m_device, "windows-"), lists);
    EXPECT_EQ(RunFolderEntries(m_device, "front-").size(), 2u) << "its own socket beside the running one's";
    EXPECT_FALSE(ListedWindowsOf(m_device, first.Pid()).empty());
}

}  // namespace
