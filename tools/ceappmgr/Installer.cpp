/*
 * Installs a package in stages, so that a failure on the way can be undone. Install opens and
 * checks every source file first, then locks the program folder, copies the files into a staging
 * folder and renames that into place in one step. The registry is written last; if that fails, the
 * old values are put back and the folders are swapped back or removed. Each stage relies on the
 * one before, so their order matters.
 */
#include "tools/ceappmgr/Installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace ceappmgr {

using vnr::FileDescriptor;

namespace {

constexpr const char* kProgramFolder = "Program Files";

std::string Problem(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Holds the file open from the check to the copy, so what gets copied is the file that was
// checked, even if its name has since come to mean another one.
struct Source {
    std::string name;
    FileDescriptor fd;
    bool executable = false;
};

// Runs before anything is created on the device, so a missing or unsuitable file ends the install
// with nothing to undo. On failure the list may be partly filled, and the caller drops it.
bool OpenSources(const Package& package, const fs::path& packageFolder, std::vector<Source>& sources,
                 std::string& error) {
    FileDescriptor folder(open(packageFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        error = Problem("cannot open the package folder " + packageFolder.string(), errno);
        return false;
    }
    for (const std::string& name : package.files) {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, which gets its own message below.
        // O_NONBLOCK keeps the open from hanging on a named pipe before fstat can refuse it.
        FileDescriptor fd(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd.IsOpen()) {
            if (errno == ENOENT) {
                error = "file " + name + " named in CabFiles is missing from " + packageFolder.string();
            } else if (errno == ELOOP) {
                error =
                    "file " + name + " is a symbolic link; only files in the package's folder are installed";
            } else {
                error = Problem("cannot open file " + name, errno);
            }
            return false;
        }
        struct stat status {};
        if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            error = "file " + name + " is not a regular file";
            return false;
        }
        // The flag served only the open; the copy below expects ordinary reads.
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        // Only the owner's execute bit counts: a source with mode 0700 is installed as 0755, one
        // with 0644 or 0600 as 0644.
        sources.push_back({name, std::move(fd), (status.st_mode & S_IXUSR) != 0});
    }
    return true;
}

// One write may take fewer bytes than it was given, so this goes on from where the last one
// stopped. An interrupted write is tried again; on any other failure errno is left for the
// caller's message.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Creates the file by its name inside the staging folder and fails if the name is taken, so a file
// listed twice in the package stops the install here.
bool CopyInto(int stagingFd, const Source& source, std::string& error) {
    const mode_t mode = source.executable ? 0755 : 0644;
    FileDescriptor out(
        openat(stagingFd, source.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.IsOpen()) {
        error = Problem("cannot create " + source.name, errno);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(source.fd.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = Problem("cannot read " + source.name, errno);
            return false;
        }
        // Zero bytes from a regular file means its end, the only way out of the loop without an
        // error.
        if (got == 0) {
            break;
        }
        if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(got))) {
            error = Problem("cannot write " + source.name, errno);
            return false;
        }
    }
    // The umask must not take the program's exec bit away.
    if (fchmod(out.Get(), mode) != 0 || fsync(out.Get()) != 0) {
        error = Problem("cannot finish " + source.name, errno);
        return false;
    }
    return true;
}

// Folders this run made, removed again when it installs nothing.
class MadeFolders {
public:
    // Goes backwards, because a folder is recorded after the one that holds it. rmdir takes only
    // empty folders, so one that has gained other contents in the meantime stays.
    ~MadeFolders() {
        if (!m_keep) {
            for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
                rmdir(it->c_str());
            }
        }
    }
    // Tries to make the folder before looking for it, so there is no gap between a check and the
    // creation. Only folders made here are recorded; one that was already there is never removed
    // by the destructor.
    bool Ensure(const fs::path& folder, mode_t mode, std::string& error) {
        if (mkdir(folder.c_str(), mode) == 0) {
            m_made.push_back(folder);
            return true;
        }
        struct stat status {};
        if (errno == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            return true;
        }
        // EEXIST at this point means that something other than a folder has the name, and ENOTDIR
        // says so more clearly.
        error = Problem("cannot make the folder " + folder.string(), errno == EEXIST ? ENOTDIR : errno);
        return false;
    }
    // The folder and every missing folder above it.
    bool EnsureAll(const fs::path& folder, mode_t mode, std::string& error) {
        fs::path partial;
        // For "/a/b" the steps are "/", "/a" and "/a/b". The ones that already exist pass through
        // Ensure unrecorded.
        for (const fs::path& part : folder) {
            partial /= part;
            if (!Ensure(partial, mode, error)) {
                return false;
            }
        }
        return true;
    }
    void Keep() { m_keep = true; }

private:
    std::vector<fs::path> m_made;
    bool m_keep = false;
};

// Errors are dropped, since this only cleans up and must not replace the outcome the caller
// reports.
void RemoveTree(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The values of the component's key before this run, to put back if the
// registry write fails half-way.
struct Registration {
    std::string key;
    bool existed = false;
    // A value without text was absent before, and Restore deletes it instead of writing an empty
    // one.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
};

// Asks twice: first for the type and size, then for the bytes into a buffer of that size.
std::optional<std::string> ReadText(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
    }
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The stored size counts the terminator, so "1.0" comes back as 4 bytes and is cut to 3 here.
    data.resize(std::strlen(data.c_str()));
    return data;
}

// The size includes the terminator, as REG_SZ data should, and ReadText takes it off again.
LONG WriteText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// Register pairs these with its own array by position, and Remember saves exactly these names. A
// new value needs an entry in both arrays.
const char* const kValueNames[] = {"InstallDir", "Version", "Description"};

// Must run before Register, which creates the key and would make it look as if it had existed all
// along.
Registration Remember(const std::string& keyPath) {
    Registration registration{keyPath, false, {}};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        registration.existed = true;
        for (const char* name : kValueNames) {
            registration.before.emplace_back(name, ReadText(key, name));
        }
        RegCloseKey(key);
    }
    return registration;
}

// Undoes what Register may have done, whether it got through none, some or all of the values. It
// reports no failure, because the caller already has an error to return.
void Restore(const Registration& registration) {
    if (!registration.existed) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, vnr::Utf8ToUtf16(registration.key).c_str());
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registration.key.c_str(), 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    for (const auto& [name, value] : registration.before) {
        if (value) {
            WriteText(key, name.c_str(), *value);
        } else {
            RegDeleteValueW(key, vnr::Utf8ToUtf16(name).c_str());
        }
    }
    RegCloseKey(key);
}

LONG Register(const Package& package, const std::string& keyPath) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // The folder is recorded as a path on the device, with backslashes and without the desktop
    // folder that stands for the device. For a component "Demo" it reads \Program Files\Demo.
    const std::string values[] = {"\\" + std::string(kProgramFolder) + "\\" + package.component,
                                  package.version, package.description};
    // Stops at the first failed write and leaves the earlier values in place; the caller has to
    // run Restore.
    for (size_t i = 0; i < std::size(kValueNames) && result == ERROR_SUCCESS; ++i) {
        result = WriteText(key, kValueNames[i], values[i]);
    }
    RegCloseKey(key);
    return result;
}

// The folder of the component in the program folder: the one already there
// under any case of its name, else the name as the package gives it.
std::string FolderName(int programsFd, const std::string& component) {
    // Both names are case-folded before they are compared, so a package "demo" finds an existing
    // folder "DEMO" and replaces it instead of adding a second one.
    const std::u16string wanted = vnr::FoldCase(vnr::Utf8ToUtf16(component));
    FileDescriptor listing(openat(programsFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
    // If the folder cannot be listed, the package's own spelling is used.
    if (dir == nullptr) {
        return component;
    }
    listing.Release();  // the stream owns it now
    std::string found = component;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Names with a leading dot are passed over, which leaves out "." and ".." as well as
        // staging folders.
        if (name != component && !name.starts_with(".") && entry->d_type == DT_DIR &&
            vnr::FoldCase(vnr::Utf8ToUtf16(name)) == wanted) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

// Returns false with a message in error, which should be empty on entry because the staging step
// keeps a text it finds there. installedInto is optional and is written only on success.
bool Install(const Package& package, const fs::path& packageFolder, const fs::path& device,
             std::string& error, fs::path* installedInto) {
    std::vector<Source> sources;
    if (!OpenSources(package, packageFolder, sources, error)) {
        return false;
    }
    vnr::registry::UseFolder(device);
    // An empty string means no problem. Checking the registry this early avoids copying files that
    // could not be recorded afterwards.
    if (std::string problem = vnr::registry::CheckDatabase(); !problem.empty()) {
        error = problem;
        return false;
    }

    // Removes the folders it made on every return before Keep. Since it can remove only empty
    // ones, the failure paths below delete the staging or target folder before they return.
    MadeFolders made;
    const fs::path programs = device / kProgramFolder;
    // A desktop that never ran the program has no device folder yet, nor the folders above it.
    if (!made.EnsureAll(device, 0700, error) || !made.Ensure(programs, 0755, error)) {
        return false;
    }
    FileDescriptor programsFd(open(programs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Waits for any other install holding the lock. The lock lasts as long as this descriptor, so
    // it covers the name search, the renames and the registry write up to the return.
    if (!programsFd.IsOpen() || flock(programsFd.Get(), LOCK_EX) != 0) {
        error = Problem("cannot lock " + programs.string(), errno);
        return false;
    }

    // The staging folder sits beside its target because a rename cannot cross file systems.
    // mkdtemp writes the final name over the X's, so the string has to be writable.
    std::string stagingName = (programs / ".staging-XXXXXX").string();
    if (mkdtemp(stagingName.data()) == nullptr) {
        error = Problem("cannot make a staging folder in " + programs.string(), errno);
        return false;
    }
    const fs::path staging = stagingName;
    FileDescriptor stagingFd(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // mkdtemp makes the folder with mode 0700. It becomes the installed folder by a rename, so it
    // needs its final mode now.
    bool copied = stagingFd.IsOpen() && fchmod(stagingFd.Get(), 0755) == 0;
    for (size_t i = 0; copied && i < sources.size(); ++i) {
        copied = CopyInto(stagingFd.Get(), sources[i], error);
    }
    // The file contents were synced one by one in CopyInto; this syncs the folder's own entries
    // before the rename puts them in place.
    if (!copied || fsync(stagingFd.Get()) != 0) {
        // A failed CopyInto has already set its message. An empty one means that opening, fchmod
        // or the sync failed.
        if (error.empty()) {
            error = Problem("cannot fill " + staging.string(), errno);
        }
        RemoveTree(staging);
        return false;
    }

    // Under the lock, so that no other install can make another case of it.
    Package installed = package;
    // The spelling found on the device is used for the folder, the recorded path and the registry
    // key alike, so the three agree.
    installed.component = FolderName(programsFd.Get(), package.component);
    const fs::path target = programs / installed.component;
    const std::string stagingLeaf = staging.filename().string();
    bool swapped = false;
    if (renameat2(programsFd.Get(), stagingLeaf.c_str(), programsFd.Get(), installed.component.c_str(),
                  RENAME_NOREPLACE) != 0) {
        // The first rename fails with EEXIST if the component is already installed. The exchange
        // then swaps the two folders in one step, so the target name never goes missing, and the
        // old files end up under the staging name.
        if (errno != EEXIST || renameat2(programsFd.Get(), stagingLeaf.c_str(), programsFd.Get(),
                                         installed.component.c_str(), RENAME_EXCHANGE) != 0) {
            error = Problem("cannot move the files into " + target.string(), errno);
            RemoveTree(staging);
            return false;
        }
        swapped = true;
    }
    // Syncs the renamed entry before the registry is told about it.
    fsync(programsFd.Get());

    const std::string keyPath = "Software\\Apps\\" + installed.component;
    const Registration before = Remember(keyPath);
    if (const LONG result = Register(installed, keyPath); result != ERROR_SUCCESS) {
        Restore(before);
        // After an exchange, a second one brings the old files back and leaves the new ones under
        // the staging name to be deleted. Without it the target held nothing before, so it is
        // simply removed.
        if (swapped) {
            renameat2(programsFd.Get(), stagingLeaf.c_str(), programsFd.Get(), installed.component.c_str(),
                      RENAME_EXCHANGE);
            RemoveTree(staging);
        } else {
            RemoveTree(target);
        }
        error =
            "cannot record the installation in the device's registry (error " + std::to_string(result) + ")";
        return false;
    }
    // From here the install counts as done, and the folders made on the way must outlive this
    // call.
    made.Keep();
    if (installedInto != nullptr) {
        *installedInto = target;
    }
    // The old files, swapped out, go once the new ones are recorded.
    if (swapped) {
        RemoveTree(staging);
    }
    return true;
}

}  // namespace ceappmgr
