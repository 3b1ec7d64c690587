// Runs the launcher from a package folder of the test's choosing, against a
// temporary desktop registry, with the argument recorder (or ceappmgr) as the
// Application Manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "platform/registry/Registry.h"

namespace vnr::test {

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";

class SetupFixture : public testing::Test {
protected:
    SetupFixture()
        : m_desktop(m_root.Path() / "desktop"),
          m_record(m_root.Path() / "record"),
          m_elsewhere(m_root.Path() / "elsewhere") {
        std::filesystem::create_directories(m_elsewhere);
        registry::UseFolder(m_desktop);
    }

    // Writes the App Paths default value of the desktop registry.
    void RegisterAppManager(DWORD type, const std::string& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A real copy of the launcher (its own folder is where it finds
    // setup.ini), with a setup.ini beside it unless told otherwise.
    std::filesystem::path MakePackage(const std::filesystem::path& folder, bool withIni = true,
                                      const char* setupProgram = VNR_SETUP) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(setupProgram, folder / "setup",
                                   std::filesystem::copy_options::overwrite_existing);
        if (withIni) {
            WriteFile(folder / "setup.ini", "[CEAppManager]\n");
        }
        return folder / "setup";
    }

    std::filesystem::path Recorder() {
        const std::filesystem::path copy = m_root.Path() / "app manager" / "recorder";
        if (!std::filesystem::exists(copy)) {
            std::filesystem::create_directories(copy.parent_path());
            std::filesystem::copy_file(VNR_ARG_RECORDER, copy);
        }
        return copy;
    }

    struct Launch {
        RunResult result;
        int started = 0;  // processes the launcher left running, all waited for
        std::vector<Recorded> records;
    };

    Launch RunSetup(const std::filesystem::path& setup, const std::vector<std::string>& arguments = {},
                    const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        ReaperScope reaper;
        RunOptions options{
            .arguments = arguments,
            .environment = {{"VELNORA_DESKTOP", m_desktop.string()}, {"VNR_RECORD", m_record.string()}},
            .folder = m_elsewhere};
        for (const auto& [name, value] : extra) {
            options.environment[name] = value;
        }
        Launch launch;
        launch.result = RunProgram(setup, options);
        launch.started = reaper.WaitForAll();
        launch.records = ReadRecords(m_record);
        std::filesystem::remove(m_record);
        return launch;
    }

    TempFolder m_root;
    std::filesystem::path m_desktop;
    std::filesystem::path m_record;
    std::filesystem::path m_elsewhere;
};

}  // namespace vnr::test
