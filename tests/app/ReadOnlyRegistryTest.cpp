// A registry this process may read but not write where it lies (a read-only
// mount, a folder or a file it cannot write) is opened read-only: every
// program that only reads it works, and every program that writes refuses
// alike, saying that the registry is read-only here, never that it is
// damaged, and the file is left byte for byte as it was.
//
// Root ignores file modes, so the folder and file cases run without the
// capabilities that override them; the mount cases run in a mount namespace
// of the test's own, and are skipped where none can be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "VnrProcess.h"
#include "tests/common/WithoutOverrides.h"

namespace vnrtest {
namespace {

namespace fs = std::filesystem;

// Where the registry lies, and how a program is started so that it sees it
// as read-only storage.
struct Storage {
    const char* what;
    // Makes the situation once the device holds its card.
    std::function<void(const fs::path& device)> make;
    // The command line that runs args on it.
    std::function<std::vector<std::string>(const fs::path& device, std::vector<std::string> args)> run;
    bool needsMountNamespace;
};

std::vector<std::string> OnReadOnlyMount(const fs::path& device, std::vector<std::string> args) {
    std::vector<std::string> all = {
        "unshare",
        "-rm",
        "sh",
        "-c",
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 99; shift; exec \"$@\"",
        "sh",
        device.string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<std::string> WithoutOverrides(const fs::path&, std::vector<std::string> args) {
    return vnr::test::WithoutFileModeOverrides(std::move(args));
}

const Storage kStorages[] = {
    {"a device on a read-only mount, as a program left it", [](const fs::path&) {}, OnReadOnlyMount, true},
    {"a backup on a read-only mount: the database file alone",
     [](const fs::path& device) {
         for (const char* suffix : {"-wal", "-shm", "-changes"}) {
             fs::remove(device / (std::string("registry.db") + suffix));
         }
     },
     OnReadOnlyMount, true},
    {"a folder that cannot be written",
     [](const fs::path& device) { fs::permissions(device, fs::perms::owner_read | fs::perms::owner_exec); },
     WithoutOverrides, false},
    {"a registry file that cannot be written",
     [](const fs::path& device) { fs::permissions(device / "registry.db", fs::perms::owner_read); },
     WithoutOverrides, false},
};

class ReadOnlyRegistry : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vnr-readonly-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_scratch = pattern;
        fs::create_directories(m_scratch / "out");
        m_device = m_scratch / "device";
        Run({VNR_REG_PROGRAM, "--device", m_device.string(), "set", "HKCU\\Software\\VNR\\Home", "FName",
             "--sz", "Ann"},
            0);
        std::ofstream(m_scratch / "script.txt") << "dump\n";
        std::ofstream(m_scratch / "card.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nEND:VCARD\r\n";
        // UTF-16LE with its byte order mark, as the tools write a .reg file.
        std::string reg = "\xff\xfe";
        for (char c :
             std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\VNR\\"
                         "Home]\r\n\"FName\"=\"Bo\"\r\n")) {
            reg += c;
            reg += '\0';
        }
        std::ofstream(m_scratch / "card.reg", std::ios::binary) << reg;
        if (GetParam().needsMountNamespace) {
            const ProcessResult probe = RunProcess(GetParam().run(m_device, {"true"}), m_scratch / "out");
            if (probe.nExitCode != 0) {
                m_skip = true;
                return;
            }
        }
        GetParam().make(m_device);
        m_before = ReadFileBytes(m_device / "registry.db");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_device, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_scratch, ignored);
    }

    ProcessResult Run(const std::vector<std::string>& args, int expected = -1) {
        ProcessResult run = RunProcess(args, m_scratch / "out");
        if (expected >= 0) {
            EXPECT_EQ(run.nExitCode, expected) << run.strStderr;
        }
        return run;
    }
    ProcessResult OnStorage(std::vector<std::string> args) {
        return Run(GetParam().run(m_device, std::move(args)));
    }
    std::string Device() const { return m_device.string(); }

    fs::path m_scratch;
    fs::path m_device;
    std::string m_before;
    bool m_skip = false;
};

TEST_P(ReadOnlyRegistry, ReadersWorkAndEveryWriterRefusesAsReadOnly) {
    if (m_skip) {
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    }
    struct Reader {
        std::vector<std::string> args;
        const char* shows;
    };
    const Reader readers[] = {
        {{VNR_REG_PROGRAM, "--device", Device(), "query", "HKCU\\Software\\VNR\\Home", "FName"}, "Ann"},
        {{VNR_REG_PROGRAM, "--device", Device(), "export", "HKCU\\Software\\VNR",
          (m_scratch / "out.reg").string()},
         ""},
        {{VNR_CARD_PROGRAM, "--device", Device(), "list"}, "Home"},
        {{VNR_CARD_PROGRAM, "--device", Device(), "show", "Home"}, "Ann"},
        {{VNR_CARD_PROGRAM, "--device", Device(), "export", "Home"}, "Ann"},
    };
    for (const Reader& reader : readers) {
        const ProcessResult run = OnStorage(reader.args);
        EXPECT_EQ(run.nExitCode, 0) << GetParam().what << ": " << reader.args[3] << "\n" << run.strStderr;
        EXPECT_NE(run.strStdout.find(reader.shows), std::string::npos)
            << GetParam().what << ": " << reader.args[3] << " shows " << run.strStdout;
        EXPECT_EQ(run.strStderr, "") << GetParam().what << ": " << reader.args[3];
    }
    const std::vector<std::string> writers[] = {
        {VNR_PROGRAM, "--device", Device(), "--headless", "--script", (m_scratch / "script.txt").string()},
        {VNR_REG_PROGRAM, "--device", Device(), "set", "HKCU\\Software\\VNR\\Home", "FName", "--sz", "Bo"},
        {VNR_REG_PROGRAM, "--device", Device(), "delete", "HKCU\\Software\\VNR\\Home"},
        {VNR_REG_PROGRAM, "--device", Device(), "import", (m_scratch / "card.reg").string()},
        {VNR_CARD_PROGRAM, "--device", Device(), "import", (m_scratch / "card.vcf").string()},
    };
    for (const std::vector<std::string>& writer : writers) {
        const ProcessResult run = OnStorage(writer);
        const std::string who =
            std::string(GetParam().what) + ": " + fs::path(writer[0]).filename().string() + " " + writer[3];
        EXPECT_EQ(run.nExitCode, 1) << who << "\n" << run.strStderr;
        EXPECT_EQ(run.strStdout, "") << who;
        EXPECT_NE(run.strStderr.find("the registry is read-only here"), std::string::npos) << who << ":\n"
                                                                                           << run.strStderr;
        EXPECT_EQ(run.strStderr.find("damaged"), std::string::npos) << who << ":\n" << run.strStderr;
    }
    EXPECT_TRUE(ReadFileBytes(m_device / "registry.db") == m_before) << "the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Storages, ReadOnlyRegistry, ::testing::ValuesIn(kStorages),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0' && *c != ':'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace vnrtest
