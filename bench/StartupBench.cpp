// Whole-process start-up of the card program: vnr --headless on a device with
// one card, painting the card once (a dump) and closing it (done), start to
// exit; beside it, as its anchor, sqlite3 registry.db 'select 1' on the same
// device, timed the same way; then vnr on a device with 10,000 cards, where
// the picker comes first and is closed with OK before the card is painted.
// The seeded registries are left alone for a few seconds first, as a start
// usually finds its registry: the page check at open is then paid once, by the
// first run. The last figure pays it on every run: its registry's change time
// is moved just before each run, as any write by another program moves it.
// Reports the median wall time and the peak resident memory of the runs:
// each child's own high-water mark (VmHWM), read from /proc when it stops at
// its exit under ptrace, since the resource usage that wait4 gives carries
// the spawning process's own high-water mark into the child's exec.
//
//   vnr_startup_bench [RUNS] [PATH-TO-VNR]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"

extern char** environ;

namespace {

struct Sample {
    double dMilliseconds;
    long nPeakKiB;
    int nExitCode;
    bool bPrinted;
};

bool MakeCard(const std::u16string& name, bool withName) {
    HKEY hKey = nullptr;
    const std::u16string path = u"Software\\VNR\\" + name;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const char16_t szName[] = u"Ann";
    LONG lResult = withName ? RegSetValueExW(hKey, u"FName", 0, REG_SZ, reinterpret_cast<const BYTE*>(szName),
                                             sizeof(szName))
                            : ERROR_SUCCESS;
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

// Every seeded write in registry.db itself, as after a program has ended,
// so that no run pays for a log this process left behind. The seeding
// connection is closed first: while it stays open, the log cannot be emptied.
bool Checkpoint(const std::filesystem::path& device) {
    vnr::registry::UseFolder(device.parent_path() / "none");
    sqlite3* db = nullptr;
    bool ok =
        sqlite3_open_v2((device / "registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The first card in the picker's order has the name Ann.
bool SeedCards(const std::filesystem::path& device, int nCards) {
    vnr::registry::UseFolder(device);
    if (nCards == 1) {
        return MakeCard(u"Work", true) && Checkpoint(device);
    }
    // Made in a shuffled order, as cards made over time are: the picker
    // gets the names in no particular order.
    std::vector<int> order(static_cast<std::size_t>(nCards));
    for (int i = 0; i < nCards; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    for (int i : order) {
        char szName[16];
        std::snprintf(szName, sizeof szName, "Card%05d", i);
        std::u16string name(szName, szName + std::char_traits<char>::length(szName));
        if (!MakeCard(name, i == 0)) {
            return false;
        }
    }
    return Checkpoint(device);
}

// The child's own peak resident memory in KiB, from /proc while it still has
// its memory: 0 when it could not be read.
long PeakKiBOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Waits for the child's end; when it is traced, reads its peak at the stop
// before its exit and lets it go on. Signals meant for the child are passed on.
int WaitForEnd(pid_t pid, bool bTraced, long* pPeakKiB) {
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) == pid) {
        if (WIFEXITED(nStatus) || WIFSIGNALED(nStatus)) {
            return nStatus;
        }
        if (!bTraced || !WIFSTOPPED(nStatus)) {
            continue;
        }
        int nSignal = 0;
        if ((nStatus >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            *pPeakKiB = PeakKiBOf(pid);
        } else if ((nStatus >> 16) == 0) {
            nSignal = WSTOPSIG(nStatus);
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(nSignal)));
    }
    return -1;
}

Sample RunOnce(std::vector<std::string> args, const std::filesystem::path& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    Sample sample{0.0, 0, -1, false};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return sample;
    }
    // Seized after the exec: only the stop at its exit is asked for.
    const bool bTraced = ptrace(PTRACE_SEIZE, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT)) == 0;
    int nStatus = WaitForEnd(pid, bTraced, &sample.nPeakKiB);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);

    sample.dMilliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    sample.nExitCode = nStatus != -1 && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    sample.bPrinted = std::filesystem::exists(out) && std::filesystem::file_size(out) > 0;
    return sample;
}

struct Figure {
    std::string strWhat;
    std::vector<std::string> args;
    // What the last run's standard output must hold; empty for none.
    std::vector<std::string> shown;
    // A file whose change time is moved before each run (its mode set again), untimed.
    std::filesystem::path touched;
};

void Touch(const std::filesystem::path& file) {
    if (!file.empty()) {
        ::chmod(file.c_str(), 0600);
    }
}

// Warm-up runs, then nRuns timed ones; false when a run fails or the last
// one printed something else than expected.
bool Measure(const Figure& figure, int nRuns, const std::filesystem::path& out) {
    // The first runs warm the page cache and the registry file.
    for (int i = 0; i < 3; ++i) {
        Touch(figure.touched);
        RunOnce(figure.args, out);
    }
    std::vector<Sample> samples;
    for (int i = 0; i < nRuns; ++i) {
        Touch(figure.touched);
        Sample sample = RunOnce(figure.args, out);
        if (sample.nExitCode != 0 || !sample.bPrinted) {
            std::fprintf(stderr, "%s: run %d failed (exit code %d)\n", figure.strWhat.c_str(), i,
                         sample.nExitCode);
            return false;
        }
        samples.push_back(sample);
    }
    std::ifstream printed(out);
    std::string strPrinted((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    for (const std::string& part : figure.shown) {
        if (strPrinted.find(part) == std::string::npos) {
            std::fprintf(stderr, "%s: the run did not show %s: %s\n", figure.strWhat.c_str(), part.c_str(),
                         strPrinted.substr(0, 400).c_str());
            return false;
        }
    }
    std::vector<double> times;
    long nPeakKiB = 0;
    for (const Sample& sample : samples) {
        times.push_back(sample.dMilliseconds);
        nPeakKiB = std::max(nPeakKiB, sample.nPeakKiB);
    }
    if (nPeakKiB == 0) {
        std::fprintf(stderr, "%s: no run's peak memory could be read (is ptrace allowed here?)\n",
                     figure.strWhat.c_str());
    }
    std::sort(times.begin(), times.end());
    double dMedian = times.size() % 2 == 1 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    double dP90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("%-34s runs %zu  median %.2f ms  min %.2f ms  p90 %.2f ms  max %.2f ms  peak RSS %.2f MiB\n",
                figure.strWhat.c_str(), times.size(), dMedian, times.front(), dP90, times.back(),
                nPeakKiB / 1024.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int nRuns = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string strProgram = argc > 2 ? argv[2] : VNR_PROGRAM;
    if (nRuns <= 0) {
        std::fprintf(stderr, "usage: %s [RUNS] [PATH-TO-VNR]\n", argv[0]);
        return 2;
    }

    std::string strTemplate = (std::filesystem::temp_directory_path() / "vnr-bench-XXXXXX").string();
    if (mkdtemp(strTemplate.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path scratch = strTemplate;
    const std::filesystem::path oneCard = scratch / "one";
    const std::filesystem::path manyCards = scratch / "many";
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::filesystem::path cardScript = scratch / "card.txt";
    const std::filesystem::path pickerScript = scratch / "picker.txt";
    std::ofstream(cardScript) << "dump\ndone\n";
    std::ofstream(pickerScript) << "tap IDOK\ndump\ndone\n";
    if (!SeedCards(oneCard, 1) || !SeedCards(manyCards, 10000)) {
        std::fprintf(stderr, "cannot seed the cards in %s\n", scratch.c_str());
        return 1;
    }
    // The open path vouches only for a registry that has not changed for a
    // few seconds.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // The runs timed the card window itself, not a dialog in front of it.
    const std::vector<std::string> cardShown = {"\"template\": 102", "Name:  Ann   "};
    const Figure figures[] = {
        {"vnr, one card",
         {strProgram, "--device", oneCard.string(), "--headless", "--script", cardScript.string()},
         cardShown,
         {}},
        {"sqlite3 registry.db 'select 1'",
         {"sqlite3", (oneCard / "registry.db").string(), "select 1"},
         {"1"},
         {}},
        {"vnr, 10,000 cards (picker, OK)",
         {strProgram, "--device", manyCards.string(), "--headless", "--script", pickerScript.string()},
         cardShown,
         {}},
        {"the same, registry just changed",
         {strProgram, "--device", manyCards.string(), "--headless", "--script", pickerScript.string()},
         cardShown,
         manyCards / "registry.db"},
    };
    bool bAll = true;
    for (const Figure& figure : figures) {
        bAll = Measure(figure, nRuns, out) && bAll;
    }
    std::filesystem::remove_all(scratch);
    return bAll ? 0 : 1;
}
