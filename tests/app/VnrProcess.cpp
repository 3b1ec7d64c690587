#include "VnrProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/base/CString.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace vnrtest {
namespace {

std::u16string Wide(const std::string& strUtf8) {
    return std::u16string(CString::FromUtf8(strUtf8).View());
}

std::string Narrow(std::u16string_view text) {
    return CString(text).ToUtf8();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A key opened for the length of one look; closed however the look ends.
class OpenKey {
public:
    // A failed open leaves the handle null, whatever the reason. Callers take null to mean that
    // the key is not there.
    OpenKey(const std::string& strPath, REGSAM sam) {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(strPath).c_str(), 0, sam, &m_hKey) != ERROR_SUCCESS) {
            m_hKey = nullptr;
        }
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (m_hKey != nullptr) {
            RegCloseKey(m_hKey);
        }
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// A run that hangs is killed, so that a fault shows as a failure rather
// than a test that never ends. Far above any normal run.
constexpr std::chrono::seconds kRunLimit{120};

// Returns true when the child ended by itself and false when it had to be killed. With WNOHANG,
// waitpid gives 0 as long as the child still runs, so the loop polls about once a millisecond.
bool WaitOrKill(pid_t pid, int& nStatus) {
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait blocks until the killed child is reaped and puts the signal into nStatus,
            // which RunProcess turns into 128 + 9 = 137.
            waitpid(pid, &nStatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

std::string StoredValue::Text() const {
    std::u16string text;
    // Two bytes make one unit, low byte first: 0x41 0x00 is "A". The bound i + 1 skips an odd last
    // byte, so 5 bytes give at most two units, and empty data gives empty text.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t ch = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (ch == 0) {
            break;
        }
        text += ch;
    }
    return Narrow(text);
}

Device::Device() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "vnr-app-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, so the string has to be writable and
    // holds the real folder name afterwards.
    char* pszFolder = mkdtemp(strTemplate.data());
    EXPECT_NE(pszFolder, nullptr);
    m_folder = strTemplate;
    vnr::registry::UseFolder(m_folder);
}

Device::~Device() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::filesystem::path& outputs) {
    // Files rather than pipes: the child can write any amount without blocking on a full pipe
    // while the parent only waits for its end.
    const std::filesystem::path out = outputs / "stdout.txt";
    const std::filesystem::path err = outputs / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Truncating matters because several runs can share one folder; a shorter output would
    // otherwise keep the tail of a longer earlier one.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    // The argument array takes pointers to writable characters and args is const, so the strings
    // are copied. The copy must outlive the spawn call, as argv only points into it.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The device is the one given here, whatever the caller's environment says.
    std::vector<char*> env;
    for (char** ppsz = environ; *ppsz != nullptr; ++ppsz) {
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix. A variable with the same letters further on is kept.
        if (std::string_view(*ppsz).rfind("VELNORA_", 0) != 0) {
            env.push_back(*ppsz);
        }
    }
    env.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    int nSpawn = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(nSpawn, 0) << "cannot start " << args[0];
    // The result still has its exit code of -1, so a program that did not start cannot pass for
    // one that ended with 0.
    if (nSpawn != 0) {
        return result;
    }
    int nStatus = 0;
    if (!WaitOrKill(pid, nStatus)) {
        ADD_FAILURE() << args[0] << " did not end within " << kRunLimit.count() << " s; killed";
    }
    // An exit with 3 gives 3; an end by signal 11 gives 139.
    result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    result.strStdout = ReadFile(out);
    result.strStderr = ReadFile(err);
    return result;
}

RunResult Device::Run(const std::string& strScript) const {
    const std::filesystem::path script = m_folder / "script.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the child is started.
    std::ofstream(script, std::ios::binary) << strScript;
    ProcessResult process = RunProcess(
        {VNR_PROGRAM, "--device", m_folder.string(), "--headless", "--script", script.string()}, m_folder);
    RunResult result;
    result.nExitCode = process.nExitCode;
    result.strStderr = process.strStderr;
    // Every run here ends normally; a script line that fails, or a sanitizer
    // report of the child, shows as another exit code.
    EXPECT_EQ(result.nExitCode, 0) << result.strStderr;

    std::istringstream lines(process.strStdout);
    for (std::string strLine; std::getline(lines, strLine);) {
        // The false turns exceptions off, so a line that is not JSON becomes a discarded value. It
        // is reported and still added, and therefore counts in the size of dumps.
        nlohmann::json dump = nlohmann::json::parse(strLine, nullptr, false);
        EXPECT_FALSE(dump.is_discarded()) << "not a dump line: " << strLine;
        result.dumps.push_back(std::move(dump));
    }
    return result;
}

// An existing key is simply opened, so SetText can call this before every value it writes.
void Device::CreateKey(const std::string& strPath) const {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(strPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS)
        << strPath;
    RegCloseKey(hKey);
}

void Device::SetText(const std::string& strPath, const std::string& strName,
                     const std::string& strText) const {
    CreateKey(strPath);
    OpenKey key(strPath, KEY_ALL_ACCESS);
    std::u16string text = Wide(strText);
    // The size is in bytes and includes the closing null: "Home" is stored as (4 + 1) * 2 = 10
    // bytes.
    ASSERT_EQ(RegSetValueExW(key.Get(), Wide(strName).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
}

void Device::SeedCard(const std::string& strName, const std::map<std::string, std::string>& values) const {
    // Made before the loop so that a card without values still exists, as an empty key.
    CreateKey(CardPath(strName));
    for (const auto& [strValueName, strText] : values) {
        SetText(CardPath(strName), strValueName, strText);
    }
}

bool Device::KeyExists(const std::string& strPath) const {
    return OpenKey(strPath, KEY_READ).Get() != nullptr;
}

std::vector<std::string> Device::SubKeys(const std::string& strPath) const {
    std::vector<std::string> names;
    OpenKey key(strPath, KEY_READ);
    // A key that could not be opened ends the loop before its first pass and gives an empty list;
    // otherwise the index runs up until the enumeration fails.
    for (DWORD dwIndex = 0; key.Get() != nullptr; ++dwIndex) {
        WCHAR szName[MAX_PATH];
        // The count goes in as the room in the buffer and comes out as the length of the name, so
        // it must be set anew on each pass.
        DWORD cchName = MAX_PATH;
        if (RegEnumKeyExW(key.Get(), dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(Narrow(std::u16string_view(szName, cchName)));
    }
    return names;
}

std::vector<std::string> Device::ValueNames(const std::string& strPath) const {
    std::vector<std::string> names;
    OpenKey key(strPath, KEY_READ);
    for (DWORD dwIndex = 0; key.Get() != nullptr; ++dwIndex) {
        WCHAR szName[256];
        DWORD cchName = 256;
        if (RegEnumValueW(key.Get(), dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.push_back(Narrow(std::u16string_view(szName, cchName)));
    }
    return names;
}

std::optional<StoredValue> Device::Value(const std::string& strPath, const std::string& strName) const {
    OpenKey key(strPath, KEY_READ);
    if (key.Get() == nullptr) {
        return std::nullopt;
    }
    std::u16string name = Wide(strName);
    DWORD dwType = 0;
    DWORD cbData = 0;
    // The first call passes no buffer and only asks for the size; the second fetches the data.
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    StoredValue value;
    value.data.resize(cbData);
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &dwType, value.data.data(), &cbData) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Cuts the data to the size that the second call reported.
    value.data.resize(cbData);
    value.dwType = dwType;
    return value;
}

std::string Device::Text(const std::string& strPath, const std::string& strName) const {
    std::optional<StoredValue> value = Value(strPath, strName);
    return value ? value->Text() : std::string();
}

const nlohmann::json& TopWindow(const nlohmann::json& dump) {
    static const nlohmann::json kNone = nlohmann::json::object();
    const nlohmann::json& windows = dump.at("windows");
    EXPECT_FALSE(windows.empty()) << dump.dump();
    // The reference points into the caller's dump and is valid only as long as that dump is kept
    // unchanged.
    return windows.empty() ? kNone : windows.front();
}

const nlohmann::json& Control(const nlohmann::json& window, int nID) {
    static const nlohmann::json kNone = nlohmann::json::object();
    if (window.contains("controls")) {
        for (const nlohmann::json& control : window.at("controls")) {
            if (control.at("id") == nID) {
                return control;
            }
        }
    }
    ADD_FAILURE() << "no control " << nID << " in " << window.dump();
    return kNone;
}

// Gives an empty string both for a control without text and for a missing one; in the second case
// Control has already failed the test.
std::string ControlText(const nlohmann::json& window, int nID) {
    const nlohmann::json& control = Control(window, nID);
    return control.contains("text") ? control.at("text").get<std::string>() : std::string();
}

// "Home" gives Software\VNR\Home. The name is joined as it is, so a backslash in it would lead to
// a deeper key.
std::string CardPath(const std::string& strName) {
    return std::string(kCardRoot) + "\\" + strName;
}

}  // namespace vnrtest
