// The card store as the programs leave it: after a program ends, registry.db
// alone holds every card, and a program killed while an editor saves leaves
// each value as it was or as it was being saved.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/store/ProgramRun.h"
#include "tests/store/ScratchRegistry.h"

namespace {

using scratch::ReadRaw;
using scratch::StoredForm;

// The text of a stored card value, or "(missing)" / "(damaged)".
std::string TextOf(const std::optional<scratch::RawValue>& value) {
    if (!value) {
        return "(missing)";
    }
    if (value->type != REG_SZ) {
        return "(damaged)";
    }
    std::string text;
    for (std::size_t i = 0; i + 1 < value->data.size() && value->data[i] != 0; i += 2) {
        text += static_cast<char>(value->data[i]);
    }
    return text;
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, out);
    std::fputs(text.c_str(), out);
    std::fclose(out);
}

class ProgramEnd : public scratch::ScratchRegistry {
protected:
    void SetUp() override {
        ScratchRegistry::SetUp();
        m_device = Folder() / "device";
        // This process keeps no connection to the device's registry, so that
        // what the file holds after a run is the program's doing alone.
        vnr::registry::UseFolder(Folder() / "nowhere");
    }
    // Runs vnr on the device with a headless script.
    int RunVnr(const std::string& script) {
        WriteFile(Folder() / "script", script);
        return programs::Finish(programs::Start(VNR_PROGRAM, {"--device", m_device.string(), "--headless",
                                                              "--script", (Folder() / "script").string()}));
    }
    std::filesystem::path m_device;
};

struct Ending {
    const char* what;
    int (*run)(ProgramEnd& test);
    const char16_t* card;  // the card made, with its Company value
};

class AfterAProgramEnds : public ProgramEnd, public ::testing::WithParamInterface<Ending> {
public:
    using ProgramEnd::RunVnr;
    std::filesystem::path Device() const { return m_device; }
};

TEST_P(AfterAProgramEnds, ACopyOfRegistryDbAloneHoldsEveryCard) {
    ASSERT_EQ(0, GetParam().run(*this));
    std::filesystem::path log = m_device / "registry.db-wal";
    EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0)
        << "the writes are still only in the log";
    std::filesystem::path copy = Folder() / "copy";
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(m_device / "registry.db", copy / "registry.db");
    vnr::registry::UseFolder(copy);
    EXPECT_EQ(scratch::SubKeyNames(u"Software\\VNR"), std::vector<std::u16string>{GetParam().card});
    EXPECT_EQ("Acme", TextOf(ReadRaw(u"Software\\VNR\\" + std::u16string(GetParam().card), u"Company")));
    vnr::registry::UseFolder(Folder() / "nowhere");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AfterAProgramEnds,
    ::testing::Values(
        // The new-card dialog of the first start, then the Company editor; the
        // program ends when the script does.
        Ending{"TheCardProgramAfterItsScript",
               [](ProgramEnd& test) {
                   return static_cast<AfterAProgramEnds&>(test).RunVnr(
                       "tap IDC_CARD_NAME\ntype Work\ntap IDOK\ntap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype "
                       "Acme\ndone\n");
               },
               u"Work"},
        Ending{"VnrRegSet",
               [](ProgramEnd& test) {
                   return programs::Finish(programs::Start(
                       VNR_REG_BINARY, {"--device", static_cast<AfterAProgramEnds&>(test).Device().string(),
                                        "set", "HKCU\\Software\\VNR\\Home", "Company", "--sz", "Acme"}));
               },
               u"Home"}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.what); });

// The field editor saves when it closes; the program is killed at random
// moments of a run that saves Company twenty times, each time one letter longer.
TEST_F(ProgramEnd, KilledWhileAnEditorSavesTheValueIsTheOldOrTheNew) {
    constexpr int kKills = 150;
    constexpr int kSaves = 20;
    vnr::registry::UseFolder(m_device);
    scratch::WriteRaw(u"Software\\VNR\\Home", u"Company", REG_SZ, StoredForm(u"seed"));
    vnr::registry::UseFolder(Folder() / "nowhere");
    std::string script;
    for (int i = 0; i < kSaves; i++) {
        script += "tap IDC_COMPANY\ntap IDC_FIELD_VALUE\ntype x\ndone\n";
    }
    WriteFile(Folder() / "script", script);
    std::vector<std::string> arguments{"--device", m_device.string(), "--headless", "--script",
                                       (Folder() / "script").string()};
    // One whole run gives the span over which kills are spread.
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(0, programs::Finish(programs::Start(VNR_PROGRAM, arguments)));
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    vnr::registry::UseFolder(m_device);
    std::string expected = "seed" + std::string(kSaves, 'x');
    ASSERT_EQ(expected, TextOf(ReadRaw(u"Software\\VNR\\Home", u"Company")));

    std::mt19937 random(20261225);
    for (int kill = 0; kill < kKills; kill++) {
        pid_t child = programs::Start(VNR_PROGRAM, arguments);
        ASSERT_NE(-1, child);
        programs::KillAfter(child, std::chrono::microseconds(random() % (span.count() + 1)));
        programs::Finish(child);
        std::optional<scratch::RawValue> value = ReadRaw(u"Software\\VNR\\Home", u"Company");
        ASSERT_TRUE(value && value->data.size() == 1024) << "after kill " << kill << ": " << TextOf(value);
        std::string text = TextOf(value);
        ASSERT_EQ(0U, text.rfind(expected, 0)) << "after kill " << kill << ": " << text;
        ASSERT_LE(text.size(), expected.size() + kSaves) << "after kill " << kill;
        ASSERT_EQ(std::string(text.size() - 4, 'x'), text.substr(4)) << "after kill " << kill;
        expected = text;
    }
}

}  // namespace
