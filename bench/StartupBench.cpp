// Whole-process start-up of the card program: vnr --headless on a device with
// one card, painting the card once (a dump) and closing it (done), start to
// exit. Reports the median wall time and the peak resident memory of the runs.
//
//   vnr_startup_bench [RUNS] [PATH-TO-VNR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

bool SeedOneCard(const std::filesystem::path& device) {
    vnr::registry::UseFolder(device);
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Work", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const char16_t szName[] = u"Ann";
    LONG lResult =
        RegSetValueExW(hKey, u"FName", 0, REG_SZ, reinterpret_cast<const BYTE*>(szName), sizeof(szName));
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

Sample RunOnce(const std::string& strProgram, const std::filesystem::path& device,
               const std::filesystem::path& script, const std::filesystem::path& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> args = {strProgram,   "--device", device.string(),
                                     "--headless", "--script", script.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    Sample sample{0.0, 0, -1, false};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return sample;
    }
    int nStatus = 0;
    struct rusage usage {};
    wait4(pid, &nStatus, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);

    sample.dMilliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    sample.nPeakKiB = usage.ru_maxrss;
    sample.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    sample.bPrinted = std::filesystem::exists(out) && std::filesystem::file_size(out) > 0;
    return sample;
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
    const std::filesystem::path device = strTemplate;
    const std::filesystem::path script = device / "script.txt";
    const std::filesystem::path out = device / "stdout.txt";
    std::ofstream(script) << "dump\ndone\n";
    if (!SeedOneCard(device)) {
        std::fprintf(stderr, "cannot seed the card in %s\n", device.c_str());
        return 1;
    }

    // The first runs warm the page cache and the registry file.
    for (int i = 0; i < 3; ++i) {
        RunOnce(strProgram, device, script, out);
    }
    std::vector<Sample> samples;
    for (int i = 0; i < nRuns; ++i) {
        Sample sample = RunOnce(strProgram, device, script, out);
        if (sample.nExitCode != 0 || !sample.bPrinted) {
            std::fprintf(stderr, "run %d failed (exit code %d)\n", i, sample.nExitCode);
            return 1;
        }
        samples.push_back(sample);
    }
    // The runs timed the card window itself, not a dialog in front of it.
    std::ifstream printed(out);
    std::string strDump((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(device);
    if (strDump.find("\"template\": 102") == std::string::npos ||
        strDump.find("Name:  Ann   ") == std::string::npos) {
        std::fprintf(stderr, "the program did not show the card: %s\n", strDump.c_str());
        return 1;
    }

    std::vector<double> times;
    long nPeakKiB = 0;
    for (const Sample& sample : samples) {
        times.push_back(sample.dMilliseconds);
        nPeakKiB = std::max(nPeakKiB, sample.nPeakKiB);
    }
    std::sort(times.begin(), times.end());
    double dMedian = times.size() % 2 == 1 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    double dP90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("runs %zu  median %.2f ms  min %.2f ms  p90 %.2f ms  max %.2f ms  peak RSS %.2f MiB\n",
                times.size(), dMedian, times.front(), dP90, times.back(), nPeakKiB / 1024.0);
    return 0;
}
