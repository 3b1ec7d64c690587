// The list of top-level windows that every process of a device publishes in
// the device's run/ folder, and its enumeration by other processes.
//
// Classes and functions:
//   ProcessIdentity   a process told apart from a later one with the same id
//   ListedWindow      one top-level window: its handle and its owner's
//   WindowEntry       a listed window with the process that lists it
//   WindowList        this process's published list, removed at exit
//   EnumerateListedWindows, FindWindowsOfProgram, SameProgramFile
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FileDescriptor.h"

namespace vnr {

struct ProcessIdentity {
    pid_t pid = 0;
    // Clock ticks after boot, as /proc/PID/stat gives it.
    std::uint64_t startTime = 0;
    // As /proc/PID/exe gives it.
    std::string programFile;
};

std::optional<std::uint64_t> ProcessStartTime(pid_t pid);
std::string ProgramFileOf(pid_t pid);
ProcessIdentity CurrentProcess();
// True while the process runs and is the one that started at that time.
bool IsRunning(const ProcessIdentity& process);

struct ListedWindow {
    std::uint64_t window = 0;
    // 0 for a window that has no owner.
    std::uint64_t owner = 0;
};

struct WindowEntry {
    ProcessIdentity process;
    ListedWindow window;
};

class WindowList {
public:
    WindowList(std::filesystem::path folder, ProcessIdentity self);
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;
    ~WindowList();

    // Replaces the published list with `windows`, topmost first; a list
    // equal to the published one is not written again. Readers see either the
    // old list or the new one, never a part. False when it could not be
    // written; the old list then stays (none only when a rewrite failed
    // half-way and the old list could not be put back either).
    bool Publish(const std::vector<ListedWindow>& windows);
    void Remove();

    // The file name of a process's list in the folder.
    static std::string FileNameFor(pid_t pid);

private:
    bool Create(const std::string& text);
    bool Rewrite(const std::string& text);

    std::filesystem::path m_folder;
    ProcessIdentity m_self;
    bool m_published = false;
    // The published file, kept open to be rewritten in place, and its text.
    FileDescriptor m_file;
    std::string m_text;
};

// The text of a list file, and back; a file that does not parse in full
// yields nothing.
std::string FormatWindowList(const ProcessIdentity& process, const std::vector<ListedWindow>& windows);
std::optional<std::vector<WindowEntry>> ParseWindowList(std::string_view text);

// Every window listed in `folder` by a process that still runs, ordered by
// process id and, within a process, topmost first. Lists left behind by dead
// processes, or by an earlier process with a reused id, are ignored.
std::vector<WindowEntry> EnumerateListedWindows(const std::filesystem::path& folder);

// Program files compared without regard to case.
bool SameProgramFile(std::string_view a, std::string_view b);

// The listed windows of other processes that run `programFile`, in the
// order of EnumerateListedWindows.
std::vector<WindowEntry> FindWindowsOfProgram(const std::filesystem::path& folder,
                                              std::string_view programFile, pid_t self);

}  // namespace vnr
