/*
 * Stores lists of text fields as lines and replaces files without leaving a half-written one in
 * place. Composing escapes the characters that separate fields and records, so parsing can split
 * on raw tabs and line feeds first and decode each field afterwards. Loading adds the check of the
 * header record, and ReplaceFile takes the composed text to the disk.
 */
#include "tools/vnr-card/SyncRecords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/PrivateFolder.h"
#include "platform/base/WholeFile.h"

namespace vnr::cardtool {

namespace {

std::string Escaped(std::string_view field) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped as well, or a field holding the text "%09" would come back as a tab. A
        // tab is byte 0x09 and becomes "%09"; '%' is 0x25 and becomes "%25".
        if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Only the upper-case digits that Escaped writes are taken; a lower-case one gives -1.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool Unescaped(std::string_view field, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        // A '%' too near the end gives -1 for the missing digit, so "%4" is refused. For "%25",
        // high is 2 and low is 5, and 2 * 16 + 5 = 37 is '%' again.
        const int high = i + 1 < field.size() ? HexDigit(field[i + 1]) : -1;
        const int low = i + 2 < field.size() ? HexDigit(field[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes: if 4 of 10 are written, the loop goes on with
        // the other 6. A write interrupted by a signal is tried again.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string ComposeSyncRecords(const std::vector<SyncRecord>& records) {
    std::string text;
    for (const SyncRecord& record : records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            text += i == 0 ? "" : "\t";
            text += Escaped(record[i]);
        }
        text += '\n';
    }
    return text;
}

bool ParseSyncRecords(std::string_view text, std::vector<SyncRecord>& records) {
    records.clear();
    while (!text.empty()) {
        // Each record ends in a line feed, the last one too, so text without one was cut off.
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return false;  // a file cut short
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        SyncRecord record;
        while (true) {
            // Without a tab, find gives npos and substr takes the rest of the line as the last
            // field. An empty line is thus one empty field, and "token" followed by a tab is two
            // fields, the second empty.
            const std::size_t tab = line.find('\t');
            std::string field;
            if (!Unescaped(line.substr(0, tab), field)) {
                return false;
            }
            record.push_back(std::move(field));
            if (tab == std::string_view::npos) {
                break;
            }
            line.remove_prefix(tab + 1);
        }
        records.push_back(std::move(record));
    }
    return true;
}

bool LoadSyncRecords(const std::filesystem::path& file, std::string_view header, std::string_view version,
                     const std::string& damaged, std::vector<SyncRecord>& records, std::string& problem) {
    records.clear();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return true;
    }
    std::string text;
    if (!vnr::ReadWholeFile(file.string(), text, problem)) {
        return false;
    }
    // An empty file has no header record and counts as damaged, unlike a missing one. The size is
    // tested before the two fields are read.
    if (!ParseSyncRecords(text, records) || records.empty() || records[0].size() != 2 ||
        records[0][0] != header || records[0][1] != version) {
        records.clear();
        problem = damaged;
        return false;
    }
    records.erase(records.begin());
    return true;
}

bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& problem) {
    // In the same folder, hence on the same file system, which rename needs to replace the old
    // file in one step.
    const std::filesystem::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        problem = temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close may change errno, so the reason for the failure is kept first.
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        problem = temporary.string() + ": " + std::strerror(savedErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        problem = path.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The new file is already in place here, so a folder that cannot be opened or flushed does not
    // fail the call.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool MakeSyncFolder(const std::filesystem::path& folder, std::string& problem) {
    if (!vnr::MakePrivateFolders(folder, &problem)) {
        return false;
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        problem = folder.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vnr::cardtool
