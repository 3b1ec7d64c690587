#include "platform/framework/WindowList.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"

namespace vnr {
namespace {

constexpr std::string_view kHeader = "velnora-windows 1";
constexpr std::string_view kPrefix = "windows-";

// Program files may hold any byte but '\0'; line breaks and '%' are escaped
// so that the file stays one field per line.
std::string EscapeField(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> UnescapeField(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "key value" with exactly one space; the value may hold spaces.
bool SplitField(std::string_view line, std::string_view key, std::string_view& value) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Holds a list file's lock: shared while a reader reads it, exclusive while
// its process rewrites it in place. Each side holds it for a moment only, so
// a lock still held after about a second belongs to a process that was
// stopped there; the other side then gives up instead of waiting with it.
class FileLock {
public:
    FileLock(int fd, int operation) : m_fd(fd) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (::flock(m_fd, operation | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(kPauseMicroseconds);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (m_locked) ::flock(m_fd, LOCK_UN);
    }
    bool Locked() const { return m_locked; }

private:
    static constexpr int kAttempts = 1000;
    static constexpr useconds_t kPauseMicroseconds = 1000;

    int m_fd;
    bool m_locked = false;
};

// A list is read under its shared lock, so that a rewrite in place is never
// seen half-way.
std::optional<std::string> ReadListFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.IsOpen()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileLock lock(fd.Get(), LOCK_SH);
    if (!lock.Locked()) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
    const auto stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses; the
    // fields after the last ')' are plain. Start time is field 22 of the line,
    // the 20th after the command name.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    for (int i = 0; i < 20; ++i) {
        if (!(fields >> field)) return std::nullopt;
    }
    return ParseNumber<std::uint64_t>(field);
}

std::string ProgramFileOf(pid_t pid) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : target.string();
}

ProcessIdentity CurrentProcess() {
    ProcessIdentity self;
    self.pid = ::getpid();
    self.startTime = ProcessStartTime(self.pid).value_or(0);
    self.programFile = ProgramFileOf(self.pid);
    return self;
}

bool IsRunning(const ProcessIdentity& process) {
    if (process.pid <= 0) return false;
    const auto start = ProcessStartTime(process.pid);
    return start && *start == process.startTime;
}

std::string FormatWindowList(const ProcessIdentity& process, const std::vector<ListedWindow>& windows) {
    std::string text(kHeader);
    text += "\npid " + std::to_string(process.pid);
    text += "\nstart " + std::to_string(process.startTime);
    text += "\nexe " + EscapeField(process.programFile);
    for (const ListedWindow& window : windows) {
        text += "\nwindow " + std::to_string(window.window) + " " + std::to_string(window.owner);
    }
    text += "\n";
    return text;
}

std::optional<std::vector<WindowEntry>> ParseWindowList(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // a list always ends in a line break
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() < 4 || lines[0] != kHeader) return std::nullopt;
    ProcessIdentity process;
    std::string_view value;
    if (!SplitField(lines[1], "pid", value)) return std::nullopt;
    const auto pid = ParseNumber<pid_t>(value);
    if (!SplitField(lines[2], "start", value)) return std::nullopt;
    const auto start = ParseNumber<std::uint64_t>(value);
    if (!SplitField(lines[3], "exe", value)) return std::nullopt;
    const auto exe = UnescapeField(value);
    if (!pid || *pid <= 0 || !start || !exe || exe->empty()) return std::nullopt;
    process.pid = *pid;
    process.startTime = *start;
    process.programFile = *exe;

    std::vector<WindowEntry> entries;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        if (!SplitField(lines[i], "window", value)) return std::nullopt;
        const std::size_t space = value.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const auto window = ParseNumber<std::uint64_t>(value.substr(0, space));
        const auto owner = ParseNumber<std::uint64_t>(value.substr(space + 1));
        if (!window || *window == 0 || !owner) return std::nullopt;
        entries.push_back({process, {*window, *owner}});
    }
    return entries;
}

WindowList::WindowList(std::filesystem::path folder, ProcessIdentity self)
    : m_folder(std::move(folder)), m_self(std::move(self)) {}

WindowList::~WindowList() {
    Remove();
}

std::string WindowList::FileNameFor(pid_t pid) {
    return std::string(kPrefix) + std::to_string(pid);
}

bool WindowList::Publish(const std::vector<ListedWindow>& windows) {
    const std::string text = FormatWindowList(m_self, windows);
    if (m_published && text == m_text) return true;
    const bool written = m_file.IsOpen() ? Rewrite(text) : Create(text);
    // After a failed rewrite the file holds the list before, or nothing
    // (m_text says which).
    if (written) {
        m_text = text;
    }
    return written;
}

// The first list is made whole under another name and linked into place, so
// that no reader ever finds it empty.
bool WindowList::Create(const std::string& text) {
    const std::filesystem::path target = m_folder / FileNameFor(m_self.pid);
    const std::filesystem::path temporary = m_folder / ("." + FileNameFor(m_self.pid) + ".new");
    FileDescriptor fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsOpen()) return false;
    if (!WriteAll(fd.Get(), text) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    m_file = std::move(fd);
    m_published = true;
    return true;
}

// Later lists are written over the first one in place, under the file's
// lock: replacing a file by a rename forces its data out to the disk, which
// costs more than the whole write and is not needed for a list that dies with
// its process.
bool WindowList::Rewrite(const std::string& text) {
    FileLock lock(m_file.Get(), LOCK_EX);
    if (!lock.Locked()) return false;
    if (!WriteAll(m_file.Get(), text)) {
        // The list before is put back: its blocks are there already, so
        // writing it again needs no room a full disk lacks. Only if that
        // fails too is the list emptied, which readers never trust.
        if (!WriteAll(m_file.Get(), m_text) ||
            ::ftruncate(m_file.Get(), static_cast<off_t>(m_text.size())) != 0) {
            ::ftruncate(m_file.Get(), 0);
            m_text.clear();
        }
        return false;
    }
    return ::ftruncate(m_file.Get(), static_cast<off_t>(text.size())) == 0;
}

void WindowList::Remove() {
    if (!m_published) return;
    ::unlink((m_folder / FileNameFor(m_self.pid)).c_str());
    m_file.Reset();
    m_text.clear();
    m_published = false;
}

std::vector<WindowEntry> EnumerateListedWindows(const std::filesystem::path& folder) {
    std::vector<std::pair<pid_t, std::filesystem::path>> lists;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const auto pid = ParseNumber<pid_t>(std::string_view(name).substr(kPrefix.size()));
        if (pid) lists.emplace_back(*pid, item.path());
    }
    std::sort(lists.begin(), lists.end());

    std::vector<WindowEntry> windows;
    for (const auto& [pid, path] : lists) {
        const auto text = ReadListFile(path);
        if (!text) continue;
        const auto entries = ParseWindowList(*text);
        if (!entries || entries->empty()) continue;
        // A list names its own process; one that names another is not trusted.
        if (entries->front().process.pid != pid || !IsRunning(entries->front().process)) continue;
        windows.insert(windows.end(), entries->begin(), entries->end());
    }
    return windows;
}

bool SameProgramFile(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Bytes that are not UTF-8 have no case; such paths match only exactly.
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return false;
    return FoldCase(Utf8ToUtf16(a)) == FoldCase(Utf8ToUtf16(b));
}

std::vector<WindowEntry> FindWindowsOfProgram(const std::filesystem::path& folder,
                                              std::string_view programFile, pid_t self) {
    std::vector<WindowEntry> found;
    for (WindowEntry& entry : EnumerateListedWindows(folder)) {
        if (entry.process.pid != self && SameProgramFile(entry.process.programFile, programFile)) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

}  // namespace vnr
