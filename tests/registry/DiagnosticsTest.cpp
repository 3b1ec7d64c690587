// The registry's diagnostic lines: held back while a program runs, then said
// once, with how many more there were.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
