// The registry against a plain model of its contracts: random sequences of
// every call, with a fixed seed, each on a fresh registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/registry/RegistryFixture.h"
#include "tests/registry/RegistryModel.h"

namespace vnr::registry::test {
namespace {

constexpr std::uint32_t kSeed = 20261225;
constexpr int kSequences = 40;
constexpr int kStepsPerSequence = 250;

using ModelCheck = RegistryTest;

TEST_F(ModelCheck, EveryCallGivesTheResultsAndOutputsOfThePlainModel) {
    model::SeededChooser choose(kSeed);
    int failures = 0;
    for (int sequence = 0; sequence < kSequences && failures < 20; sequence++) {
        const std::filesystem::path folder = m_scratch / ("sequence-" + std::to_string(sequence));
        model::Driver driver(
            folder, m_scratch / "elsewhere",
            [&](const std::string& what) {
                ADD_FAILURE() << "sequence " << sequence << ", " << what;
                failures++;
            },
            true);
        for (int step = 0; step < kStepsPerSequence && failures < 20; step++) {
            driver.Step(choose);
        }
    }
    UseFolder(m_scratch / "elsewhere");
}

}  // namespace
}  // namespace vnr::registry::test
