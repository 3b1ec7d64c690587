/*
 * Turns a stat result into one line of text, keeps it beside the file under an added suffix, and
 * later vouches for the file by building the line again and comparing bytes. Writer and matcher
 * share one formatter, so the stored text is never parsed. A stamp that cannot be read counts as
 * no match, and a failed write is not reported.
 */
#include "platform/registry/PageCheckStamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/base/FileDescriptor.h"

namespace vnr::registry {

namespace {

constexpr const char* kStampSuffix = "-checked";
constexpr std::time_t kSettledSeconds = 2;
// With a 64-bit long the longest line is 123 characters: a prefix of 18, five numbers of up to 20,
// four spaces and the newline.
constexpr std::size_t kStampMaxSize = 160;

std::string StampText(const struct stat& st) {
    char text[kStampMaxSize];
    std::snprintf(text, sizeof text,
                  "velnora-checked 1 %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %ld\n",
                  static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                  static_cast<long>(st.st_ctim.tv_nsec));
    return text;
}

}  // namespace

bool StampMatches(const std::filesystem::path& file, const struct stat& st) {
    // O_NONBLOCK keeps a FIFO under this name from stalling the open; fstat then turns away
    // anything but a regular file.
    FileDescriptor fd(
        ::open((file.string() + kStampSuffix).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    char text[kStampMaxSize];
    const ssize_t got = ::pread(fd.Get(), text, sizeof text, 0);
    return got > 0 && std::string_view(text, static_cast<std::size_t>(got)) == StampText(st);
}

bool SameFile(const std::filesystem::path& file, const struct stat& seen) {
    struct stat now {};
    return ::stat(file.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           now.st_size == seen.st_size && now.st_ctim.tv_sec == seen.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

void ForgetStamp(const std::filesystem::path& file) {
    ::unlink((file.string() + kStampSuffix).c_str());
}

bool Settled(const struct stat& st) {
    struct timespec now {};
    // The compare is strict and in whole seconds: a change at second 100 counts as settled from
    // second 103.
    return ::clock_gettime(CLOCK_REALTIME, &now) == 0 && st.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
}

// Written in place: a stamp cut short or mixed with another matches nothing,
// and only costs a check.
void WriteStamp(const std::filesystem::path& file, const struct stat& st) {
    const std::string text = StampText(st);
    // Without O_TRUNC a longer old line keeps its tail until the last ftruncate cuts it off.
    FileDescriptor fd(::open((file.string() + kStampSuffix).c_str(),
                             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    if (::pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::ftruncate(fd.Get(), 0);
        return;
    }
    ::ftruncate(fd.Get(), static_cast<off_t>(text.size()));
}

}  // namespace vnr::registry
