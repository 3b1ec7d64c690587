// A stand-in program that records how it was started: appends one record to
// the file named by VNR_RECORD (its folder, its open descriptors above 2, its
// arguments), each field ended by a zero byte, in a single write.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("VNR_RECORD");
    if (record == nullptr) {
        return 3;
    }
    std::string descriptors;
    if (DIR* folder = opendir("/proc/self/fd")) {
        const int own = dirfd(folder);
        while (const dirent* entry = readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd > 2 && fd != own) {
                descriptors += std::to_string(fd) + " ";
            }
        }
        closedir(folder);
    }
    std::string text = std::filesystem::current_path().string();
    text += '\0';
    text += descriptors;
    text += '\0';
    text += std::to_string(argc);
    text += '\0';
    for (int i = 0; i < argc; ++i) {
        text += argv[i];
        text += '\0';
    }
    const int fd = open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return 4;
    }
    close(fd);
    return 0;
}
