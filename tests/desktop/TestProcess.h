// Helpers for tests that run programs: temporary folders, running a program
// with a chosen environment and folder, collecting its output, and waiting for
// every process it left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vnr::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem = "vnr-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> arguments;                             // after argv[0]
    std::map<std::string, std::optional<std::string>> environment;  // nullopt removes a variable
    std::filesystem::path folder;                                   // empty: the caller's
    // Standard output and error on one terminal of their own (raw, so it adds
    // nothing); what it received comes back in out.
    bool onTerminal = false;
};

// Runs the program and waits for it; standard input is /dev/null.
RunResult RunProgram(const std::filesystem::path& program, const RunOptions& options);

// Makes this process the reaper of its orphaned descendants, so that a test
// can wait for programs started by the programs it runs.
class ReaperScope {
public:
    ReaperScope();
    ~ReaperScope();
    ReaperScope(const ReaperScope&) = delete;
    ReaperScope& operator=(const ReaperScope&) = delete;

    // Waits for every remaining child and returns how many there were.
    int WaitForAll();
};

// One start of the argument recorder.
struct Recorded {
    std::string folder;
    std::string descriptors;
    std::vector<std::string> argv;
};
std::vector<Recorded> ReadRecords(const std::filesystem::path& file);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

// Every entry below the folder with its type, mode and contents, for checking
// that something was left exactly as it was.
std::string Snapshot(const std::filesystem::path& folder);

}  // namespace vnr::test
