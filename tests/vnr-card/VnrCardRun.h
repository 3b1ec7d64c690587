// vnr-card run as a person runs it: the real binary on the scratch device,
// whose registry the test also reads and writes directly.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"
#include "tests/store/ScratchRegistry.h"
#include "tools/vnr-card/CardValues.h"

extern char** environ;

namespace cardtest {

namespace fs = std::filesystem;

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs a program with its standard streams in files; the exit code, or -1
// when it did not exit by itself.
inline RunResult RunProgram(const fs::path& folder, std::vector<std::string> argv,
                            const std::string& input = "") {
    const fs::path in = folder / "stdin";
    const fs::path out = folder / "stdout";
    const fs::path err = folder / "stderr";
    WriteFile(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << argv[0];
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    }
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

class VnrCard : public scratch::ScratchRegistry {
protected:
    void SetUp() override {
        ScratchRegistry::SetUp();
        // The defaults point into the scratch folder too, so that nothing
        // here reaches the user's own device.
        setenv("VELNORA_DEVICE", (Folder() / "default-device").c_str(), 1);
        setenv("XDG_DATA_HOME", (Folder() / "xdg").c_str(), 1);
    }

    fs::path Device() const { return Folder() / "device"; }

    RunResult Run(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), {VNR_CARD_BINARY, "--device", Device().string()});
        return RunProgram(Folder(), arguments, input);
    }

    // A card as the card program makes it, then the given values.
    static CString MakeCard(const CString& strName, const Values& values) {
        EnsureCardRoot();
        CString strKey;
        EXPECT_EQ(CreateCard(strName, strKey), CARDNAME_OK) << strName.ToUtf8();
        CRegistry reg;
        for (const auto& [name, value] : values) {
            reg.SetString(HKEY_CURRENT_USER, strKey, CString(name), CString(value));
        }
        return strKey;
    }

    static vnr::cardtool::CardValues CardOf(const Values& values) {
        vnr::cardtool::CardValues card;
        for (const auto& [name, value] : values) {
            card[name] = value;
        }
        return card;
    }
};

}  // namespace cardtest
