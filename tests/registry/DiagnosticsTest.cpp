// The registry's diagnostic lines: held back while a program runs, then said
// once, with how many more there were.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Diagnostics.h"

namespace {

using vnr::registry::Diagnose;
using vnr::registry::HeldDiagnostics;

TEST(Diagnostics, HeldLinesAreSummedUpInOneLineThatStartsWithTheFirst) {
    const struct {
        std::vector<std::string> said;
        std::string summary;
    } cases[] = {
        {{}, ""},
        {{"registry: a: full"}, "registry: a: full"},
        {{"registry: a: full", "registry: b: gone"}, "registry: a: full (and 1 more registry failure)"},
        {{"one", "two", "three"}, "one (and 2 more registry failures)"},
    };
    for (const auto& c : cases) {
        HeldDiagnostics held;
        for (const std::string& line : c.said) {
            Diagnose(line);
        }
        EXPECT_EQ(held.Empty(), c.said.empty());
        EXPECT_EQ(held.Count(), static_cast<int>(c.said.size()));
        EXPECT_EQ(held.Summary(), c.summary);
    }
}

TEST(Diagnostics, AnInnerHolderTakesTheLinesAndTheOuterOneGetsTheRestBack) {
    std::vector<std::string> seen;
    auto previous = vnr::registry::SetDiagnosticSink([&](const std::string& line) { seen.push_back(line); });
    {
        HeldDiagnostics outer;
        Diagnose("before");
        {
            HeldDiagnostics inner;
            Diagnose("inside");
            EXPECT_EQ(inner.Summary(), "inside");
        }
        Diagnose("after");
        EXPECT_EQ(outer.Summary(), "before (and 1 more registry failure)");
    }
    Diagnose("outside");
    vnr::registry::SetDiagnosticSink(std::move(previous));
    EXPECT_EQ(seen, std::vector<std::string>{"outside"});
}

// Registry calls come from any thread. Holders are begun one inside the other
// while threads keep saying lines: each line is counted once, by the holder
// that was innermost when it was said, and a holder counts nothing more once
// another has taken its place.
TEST(Diagnostics, LinesSaidOnManyThreadsAreEachHeldOnceWhileHoldersComeAndGo) {
    constexpr int kThreads = 6;
    constexpr int kHolders = 300;
    std::atomic<long> said{0};
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<HeldDiagnostics>> holders;
    std::vector<int> countWhenSuperseded;
    holders.push_back(std::make_unique<HeldDiagnostics>());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string line = "registry: thread " + std::to_string(t) + " failed";
            while (!stop.load()) {
                Diagnose(line);
                said.fetch_add(1);
            }
        });
    }
    // On a busy machine the threads may not have run at all by the time every holder is made.
    while (said.load() == 0) {
        std::this_thread::yield();
    }
    for (int i = 1; i < kHolders; ++i) {
        holders.push_back(std::make_unique<HeldDiagnostics>());
        countWhenSuperseded.push_back(holders[holders.size() - 2]->Count());
        const std::string summary = holders.back()->Summary();
        EXPECT_TRUE(summary.empty() || summary.starts_with("registry: thread ")) << summary;
    }
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    long held = 0;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        held += holders[i]->Count();
        if (i + 1 < holders.size()) {
            EXPECT_EQ(countWhenSuperseded[i], holders[i]->Count())
                << "holder " << i << " took lines after another took its place";
        }
    }
    EXPECT_EQ(said.load(), held);
    EXPECT_GT(held, 0);
    while (!holders.empty()) {
        holders.pop_back();
    }
}

}  // namespace
