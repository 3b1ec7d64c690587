// A device whose registry cannot keep what the owner types: refused before
// anything shows when that is known at start-up, said once and not ended as
// a success when a write fails while the program runs. Both programs that
// write the device's registry, vnr and vnr-reg, are held to the same.
//
// Tests run as root here, which file modes do not stop; the cases that need
// them skip as root, and the others use what stops root too: a plain file
// where a folder should be, a file system mounted read-only or full in a
// mount namespace of the test's own (unshare), skipped where none can be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome Spawn(const std::vector<std::string>& args, const fs::path& scratch) {
    ProcessResult run = RunProcess(args, scratch);
    return Outcome{run.nExitCode, run.strStdout, run.strStderr};
}

// Whether this machine lets the test mount a file system of its own.
bool CanMountPrivately() {
    static const bool can = [] {
        fs::path probe = fs::temp_directory_path() / ("vnr-mount-probe-" + std::to_string(::getpid()));
        fs::create_directories(probe);
        Outcome o =
            Spawn({"unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs \"$1\"", "sh", probe.string()}, probe);
        fs::remove_all(probe);
        return o.code == 0;
    }();
    return can;
}

// A folder of its own for each test: devices, scripts and outputs.
class RegistryFailure : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vnr-regfail-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_scratch = pattern;
        fs::create_directories(m_scratch / "out");
        std::ofstream(Script()) << "dump\n";
    }
    void TearDown() override {
        // A folder made read-only for a case must be writable again to go.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(m_scratch, ignored)) {
            if (entry.is_directory(ignored)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_scratch, ignored);
    }

    fs::path Scratch() const { return m_scratch; }
    fs::path Script() const { return m_scratch / "script.txt"; }

    // The two programs that write a device's registry, as a user starts them.
    std::vector<std::string> VnrOn(const fs::path& device) const {
        return {VNR_PROGRAM, "--device", device.string(), "--headless", "--script", Script().string()};
    }
    static std::vector<std::string> VnrRegSetOn(const fs::path& device) {
        return {VNR_REG_PROGRAM, "--device", device.string(), "set", "HKCU\\Software\\VNR\\Home", "FName",
                "--sz",          "Ann"};
    }

    // Runs `shell` in a mount namespace of its own, with args as $1...
    Outcome SpawnInMountNamespace(const std::string& shell, const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"unshare", "-rm", "sh", "-c", shell, "sh"};
        all.insert(all.end(), args.begin(), args.end());
        return Spawn(all, m_scratch / "out");
    }

    // Seeds a device with one card through this process's registry calls.
    void SeedCard(const fs::path& device) const {
        Outcome o = Spawn(VnrRegSetOn(device), m_scratch / "out");
        ASSERT_EQ(o.code, 0) << o.err;
    }

private:
    fs::path m_scratch;
};

// What a refusal at start-up must look like, whichever program.
void ExpectRefusedWithOneLine(const Outcome& o, const std::string& program, const std::string& names,
                              const std::string& what) {
    EXPECT_EQ(o.code, 1) << what << "\n" << o.err;
    EXPECT_EQ(o.out, "") << what << ": nothing may be shown";
    std::vector<std::string> lines = Lines(o.err);
    ASSERT_EQ(lines.size(), 1u) << what << ": one line, not " << lines.size() << ":\n" << o.err;
    EXPECT_TRUE(lines[0].starts_with(program + ": ")) << what << ": " << lines[0];
    EXPECT_NE(lines[0].find(names), std::string::npos)
        << what << ": the line names " << names << ": " << lines[0];
}

std::vector<std::string> RegistryFiles(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const char* name : {"registry.db", "registry.db-wal", "registry.db-shm", "registry.db-changes"}) {
        if (fs::exists(folder / name, ignored)) {
            found.emplace_back(name);
        }
    }
    return found;
}

struct StartCase {
    const char* what;
    // Makes the situation in the scratch folder; returns the device path.
    std::function<fs::path(const fs::path& scratch)> make;
    // The part of the path that the line must name.
    std::function<std::string(const fs::path& device)> names;
    // Where nothing may appear afterwards.
    std::function<fs::path(const fs::path& device)> untouched;
    bool stopsRoot;
};

fs::path PlainFile(const fs::path& scratch) {
    fs::path file = scratch / "plain";
    std::ofstream(file) << "not a folder";
    return file;
}

const StartCase kStartCases[] = {
    {"a plain file as the device folder", [](const fs::path& s) { return PlainFile(s); },
     [](const fs::path& d) { return d.string(); }, [](const fs::path& d) { return d.parent_path(); }, true},
    {"a device folder below a plain file", [](const fs::path& s) { return PlainFile(s) / "device"; },
     [](const fs::path& d) { return d.parent_path().string(); },
     [](const fs::path& d) { return d.parent_path().parent_path(); }, true},
    {"a device folder whose parent cannot be written",
     [](const fs::path& s) {
         fs::create_directories(s / "locked");
         fs::permissions(s / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return s / "locked" / "device";
     },
     [](const fs::path& d) { return d.string(); }, [](const fs::path& d) { return d.parent_path(); }, false},
    {"a device folder that cannot be written",
     [](const fs::path& s) {
         fs::create_directories(s / "device");
         fs::permissions(s / "device", fs::perms::owner_read | fs::perms::owner_exec);
         return s / "device";
     },
     [](const fs::path& d) { return d.string(); }, [](const fs::path& d) { return d; }, false},
};

TEST_F(RegistryFailure, AnUnusableDeviceFolderIsSaidInOneLineBeforeAnythingShowsAndNothingIsMade) {
    int n = 0;
    for (const StartCase& c : kStartCases) {
        if (!c.stopsRoot && ::geteuid() == 0) {
            continue;  // file modes do not stop root
        }
        for (const bool tool : {false, true}) {
            const fs::path where = Scratch() / ("case" + std::to_string(n++));
            fs::create_directories(where);
            const fs::path device = c.make(where);
            const Outcome o = Spawn(tool ? VnrRegSetOn(device) : VnrOn(device), Scratch() / "out");
            ExpectRefusedWithOneLine(o, tool ? "vnr-reg" : "vnr", c.names(device), c.what);
            EXPECT_EQ(RegistryFiles(c.untouched(device)), std::vector<std::string>{}) << c.what;
            EXPECT_FALSE(fs::exists(device / "registry.db")) << c.what;
        }
    }
}

TEST_F(RegistryFailure, ARegistryFileThatCannotBeWrittenIsSaidBeforeAnythingShowsAndIsLeftAsItWas) {
    struct FileCase {
        const char* what;
        std::function<void(const fs::path& device)> spoil;
        const char* names;
        bool stopsRoot;
    };
    const FileCase cases[] = {
        {"registry.db read-only",
         [](const fs::path& d) { fs::permissions(d / "registry.db", fs::perms::owner_read); }, "registry.db",
         false},
        // The change counter must move on every write, so a registry whose
        // counter cannot be made is not written to at all.
        {"the change counter's file a folder",
         [](const fs::path& d) {
             fs::remove(d / "registry.db-changes");
             fs::create_directory(d / "registry.db-changes");
         },
         "registry.db-changes", true},
    };
    int n = 0;
    for (const FileCase& c : cases) {
        if (!c.stopsRoot && ::geteuid() == 0) {
            continue;  // file modes do not stop root
        }
        for (const bool tool : {false, true}) {
            const fs::path device = Scratch() / ("device" + std::to_string(n++));
            SeedCard(device);
            c.spoil(device);
            const std::string before = ReadFileBytes(device / "registry.db");
            const Outcome o = Spawn(tool ? VnrRegSetOn(device) : VnrOn(device), Scratch() / "out");
            ExpectRefusedWithOneLine(o, tool ? "vnr-reg" : "vnr", c.names, c.what);
            EXPECT_TRUE(ReadFileBytes(device / "registry.db") == before)
                << c.what << ": the file is left as it was";
        }
    }
}

TEST_F(RegistryFailure, AFileSystemThatStopsRootTooIsSaidBeforeAnythingShows) {
    if (!CanMountPrivately()) {
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    }
    struct MountCase {
        const char* what;
        const char* options;
        const char* fill;  // shell run once the file system is mounted at $1
        const char* names;
    };
    const MountCase cases[] = {
        {"a read-only file system", "ro", "", "Read-only file system"},
        {"a full file system", "size=64k", "dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null;",
         "registry.db"},
    };
    int n = 0;
    for (const MountCase& c : cases) {
        for (const bool tool : {false, true}) {
            const fs::path mount = Scratch() / ("mount" + std::to_string(n++));
            fs::create_directories(mount);
            const fs::path device = mount / "device";
            // The program runs with the file system mounted at $1; what the
            // file system holds afterwards is listed from inside the namespace.
            const std::string shell = std::string("mount -t tmpfs -o ") + c.options +
                                      " tmpfs \"$1\" || exit 90; " + c.fill +
                                      " m=$1; left=$2; shift 2; \"$@\"; code=$?; ls -A \"$m\" \"$m/device\" "
                                      ">\"$left\" 2>/dev/null; exit $code";
            std::vector<std::string> args = {mount.string(), (Scratch() / "left").string()};
            for (const std::string& arg : tool ? VnrRegSetOn(device) : VnrOn(device)) {
                args.push_back(arg);
            }
            const Outcome o = SpawnInMountNamespace(shell, args);
            ExpectRefusedWithOneLine(o, tool ? "vnr-reg" : "vnr", c.names, c.what);
            const std::string left = ReadFileBytes(Scratch() / "left");
            EXPECT_EQ(left.find("registry.db"), std::string::npos) << c.what << ": left behind:\n" << left;
        }
    }
}

// The card program on a device whose file system fills up while it runs:
// the edit is not shown (the program reports nothing itself), the failure
// is said once at the end, and the run does not end as a success.
TEST_F(RegistryFailure, AWriteThatFailsWhileTheProgramRunsIsSaidOnceAndEndsWithOne) {
    if (!CanMountPrivately()) {
        GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
    }
    const fs::path seed = Scratch() / "seed";
    SeedCard(seed);
    const fs::path mount = Scratch() / "mount";
    fs::create_directories(mount);
    const fs::path out = Scratch() / "run";
    fs::create_directories(out);
    // The program reads its script from a pipe: the file system is filled
    // once the card window has shown, then the Company line is edited.
    const std::string shell = R"(
        set -u
        mnt=$1; seed=$2; out=$3; vnr=$4; vnrreg=$5
        mount -t tmpfs -o size=256k tmpfs "$mnt" || exit 90
        for f in registry.db registry.db-wal registry.db-changes; do
            [ -e "$seed/$f" ] && cp "$seed/$f" "$mnt/"
        done
        mkfifo "$out/script"
        "$vnr" --device "$mnt" --headless --script "$out/script" >"$out/stdout" 2>"$out/stderr" &
        pid=$!
        exec 3>"$out/script"
        echo dump >&3
        while [ ! -s "$out/stdout" ]; do sleep 0.01; done
        dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null
        printf 'tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype Acme\ndone\ndump\n' >&3
        exec 3>&-
        wait $pid
        echo $? >"$out/code"
        rm -f "$mnt/filler"
        "$vnrreg" --device "$mnt" query 'HKCU\Software\VNR\Home' Company >"$out/query" 2>&1
        exit 0
    )";
    Outcome o = SpawnInMountNamespace(
        shell, {mount.string(), seed.string(), out.string(), VNR_PROGRAM, VNR_REG_PROGRAM});
    ASSERT_EQ(o.code, 0) << o.err;

    EXPECT_EQ(ReadFileBytes(out / "code"), "1\n");
    std::vector<std::string> lines = Lines(ReadFileBytes(out / "stderr"));
    ASSERT_EQ(lines.size(), 1u) << ReadFileBytes(out / "stderr");
    EXPECT_TRUE(lines[0].starts_with("vnr: registry: ")) << lines[0];
    EXPECT_NE(lines[0].find((mount / "registry.db").string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("full"), std::string::npos) << lines[0];

    std::vector<std::string> dumps = Lines(ReadFileBytes(out / "stdout"));
    ASSERT_EQ(dumps.size(), 2u);
    nlohmann::json last = nlohmann::json::parse(dumps[1]);
    EXPECT_EQ(TopWindow(last).at("template"), IDD_CARD);
    EXPECT_EQ(ControlText(TopWindow(last), IDC_COMPANY), "Company: ") << "the registry holds no Company";
    EXPECT_NE(ReadFileBytes(out / "query").find("no value named"), std::string::npos)
        << ReadFileBytes(out / "query");
}

// The change counter's file cut short or removed while the card program
// runs, and the card changed by another program just after: the program
// neither dies of it (a cut file faulted where it was mapped) nor shows, and
// then saves, the text it had before the change.
TEST_F(RegistryFailure, TheChangeCounterCutOrRemovedWhileTheProgramRunsLosesNoWrite) {
    for (const char* mishap : {"truncate -s 0", "rm -f"}) {
        SCOPED_TRACE(mishap);
        const fs::path device = Scratch() / (std::string("device-") + mishap[0]);
        Outcome seeded = Spawn({VNR_REG_PROGRAM, "--device", device.string(), "set",
                                "HKCU\\Software\\VNR\\Home", "Company", "--sz", "Old"},
                               Scratch() / "out");
        ASSERT_EQ(seeded.code, 0) << seeded.err;
        const fs::path out = Scratch() / (std::string("run-") + mishap[0]);
        fs::create_directories(out);
        const std::string shell = std::string(R"(
            set -u
            dev=$1; out=$2; vnr=$3; vnrreg=$4
            mkfifo "$out/script"
            "$vnr" --device "$dev" --headless --script "$out/script" >"$out/stdout" 2>"$out/stderr" &
            pid=$!
            exec 3>"$out/script"
            echo dump >&3
            while [ ! -s "$out/stdout" ]; do sleep 0.01; done
            )") + mishap + R"( "$dev/registry.db-changes"
            "$vnrreg" --device "$dev" set 'HKCU\Software\VNR\Home' Company --sz New
            printf 'tap IDC_COMPANY\ndump\ndone\ndump\n' >&3
            exec 3>&-
            wait $pid
            echo $? >"$out/code"
            "$vnrreg" --device "$dev" query 'HKCU\Software\VNR\Home' Company >"$out/query" 2>&1
        )";
        Outcome o =
            Spawn({"sh", "-c", shell, "sh", device.string(), out.string(), VNR_PROGRAM, VNR_REG_PROGRAM},
                  Scratch() / "out");
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(ReadFileBytes(out / "code"), "0\n") << ReadFileBytes(out / "stderr");
        std::vector<std::string> dumps = Lines(ReadFileBytes(out / "stdout"));
        ASSERT_EQ(dumps.size(), 3u) << ReadFileBytes(out / "stderr");
        EXPECT_EQ(ControlText(TopWindow(nlohmann::json::parse(dumps[1])), IDC_FIELD_VALUE), "New")
            << "the editor shows the text from before the other program's write";
        EXPECT_EQ(ControlText(TopWindow(nlohmann::json::parse(dumps[2])), IDC_COMPANY), "Company: New");
        EXPECT_NE(ReadFileBytes(out / "query").find("New"), std::string::npos)
            << ReadFileBytes(out / "query");
    }
}

}  // namespace
}  // namespace vnrtest
