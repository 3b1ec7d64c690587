// The beam command of the program itself, driven by a script: one card goes
// out as one .vcf and the store keeps nothing of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/pim/ContactStore.h"
#include "tests/beam/BeamCard.h"
#include "tests/beam/FullCard.h"
#include "tests/pim/TestFolder.h"
#include "tests/pim/VCardChecker.h"

namespace beamtest {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Files(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// One way to choose the outbox. Both the option and the environment variable are joined to the
// case's fresh test folder before they go into the command line.
struct OutboxCase {
    const char* behaviour;
    const char* option;       // --ir, relative to the test folder; nullptr: none
    const char* environment;  // VELNORA_IR, relative to the test folder; nullptr: unset
    const char* outbox;       // where the card must arrive, relative to the test folder
};

TEST(BeamEndToEnd, TheToolbarBeamLeavesOneCardInTheOutboxAndNoContact) {
    const OutboxCase cases[] = {
        {"the device's own outbox", nullptr, nullptr, "device/infrared"},
        {"the variable's folder", nullptr, "inbox", "inbox"},
        {"the option's folder before the variable's", "other", "inbox", "other"},
    };
    for (const OutboxCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Each case gets a fresh folder, so a card left by an earlier case cannot count as this
        // one's.
        vnr::test::TestFolder folder;
        const fs::path device = folder.Path() / "device";
        // Points this process's registry at the folder that the program is later given with
        // --device. It must come before WriteCard, or the card would land where the program does
        // not look.
        vnr::registry::UseFolder(device);
        WriteCard(u"Software\\VNR\\J\u00FCrgen", FullCard());
        const fs::path script = folder.Path() / "beam.script";
        // The stream is a temporary, so the script is flushed and closed before the program
        // starts.
        std::ofstream(script) << "toolbar ID_CARD_BEAM\n";

        std::string command;
        if (c.environment != nullptr) {
            command += "VELNORA_IR='" + (folder.Path() / c.environment).string() + "' ";
        } else {
            // The test's own environment may already hold the variable, and the child would
            // inherit it.
            command += "env -u VELNORA_IR ";
        }
        command += std::string("'") + VNR_PROGRAM + "' --device '" + device.string() + "'";
        if (c.option != nullptr) {
            command += " --ir '" + (folder.Path() / c.option).string() + "'";
        }
        command += " --headless --script '" + script.string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        const std::vector<fs::path> sent = Files(folder.Path() / c.outbox);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].extension(), ".vcf");
        EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], FullCardAsRead()));
        // The two remaining folders must be empty or absent. In the third case both settings are
        // given, so an empty "inbox" proves that "other" took precedence.
        for (const char* elsewhere : {"device/infrared", "inbox", "other"}) {
            if (std::string(elsewhere) != c.outbox) {
                EXPECT_TRUE(Files(folder.Path() / elsewhere).empty()) << elsewhere;
            }
        }
        // Checked before the Open below, so that a database made by this test itself cannot
        // satisfy it.
        ASSERT_TRUE(fs::exists(device / "contacts.db")) << "the beam went through the device's store";
        auto store = vnr::pim::ContactStore::Open(device);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->ContactIds()->empty());
        EXPECT_TRUE(store->InfraredQueue()->empty());
    }
}

}  // namespace
}  // namespace beamtest
