// Runs the card program on a device folder of its own through the headless
// screen, and reads the device's registry afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vnrtest {

struct RunResult {
    int nExitCode = -1;
    std::vector<nlohmann::json> dumps;
    std::string strStderr;
};

struct ProcessResult {
    int nExitCode = -1;  // 128 + the signal when it was killed
    std::string strStdout;
    std::string strStderr;
};

// Runs args (a program found on PATH, or a path to one) with standard input
// from /dev/null and its outputs in files of `outputs`, in this process's
// environment without the VELNORA_ variables; a run that hangs is killed.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::filesystem::path& outputs);

// The whole of a file's bytes (empty when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& path);

// A stored value as the registry holds it.
struct StoredValue {
    unsigned long dwType = 0;
    std::vector<unsigned char> data;
    // The data as text up to its first null, in UTF-8.
    std::string Text() const;
};

// A fresh device folder, removed when the test ends. Its registry is the one
// this process's registry calls use while it lives.
class Device {
public:
    Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

    const std::filesystem::path& Folder() const { return m_folder; }

    // Runs vnr on this device with the given script, one action a line; the
    // run must end with exit code 0.
    RunResult Run(const std::string& strScript) const;

    // Seeding, as other software would write it: plain REG_SZ values.
    void CreateKey(const std::string& strPath) const;
    void SetText(const std::string& strPath, const std::string& strName, const std::string& strText) const;
    void SeedCard(const std::string& strName, const std::map<std::string, std::string>& values) const;

    // Reading back.
    bool KeyExists(const std::string& strPath) const;
    std::vector<std::string> SubKeys(const std::string& strPath) const;
    std::vector<std::string> ValueNames(const std::string& strPath) const;
    std::optional<StoredValue> Value(const std::string& strPath, const std::string& strName) const;
    // The value's text, or an empty string when it is missing.
    std::string Text(const std::string& strPath, const std::string& strName) const;

private:
    std::filesystem::path m_folder;
};

// The dump's windows, top first.
const nlohmann::json& TopWindow(const nlohmann::json& dump);
// The control of that id in a window; fails the test when there is none.
const nlohmann::json& Control(const nlohmann::json& window, int nID);
std::string ControlText(const nlohmann::json& window, int nID);

// The card key path of a named card.
std::string CardPath(const std::string& strName);
constexpr const char* kCardRoot = "Software\\VNR";

}  // namespace vnrtest
