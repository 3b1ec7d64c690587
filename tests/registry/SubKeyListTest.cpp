// A key's list of sub-keys with its names in one buffer: after any mix of
// additions and removals every row still has its own id and name, in order,
// and the buffer holds at most twice the names still listed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/registry/SubKeyList.h"

namespace vnr::registry::test {
namespace {

using Model = std::vector<std::pair<KeyId, std::u16string>>;

std::size_t LiveUnits(const Model& model) {
    std::size_t units = 0;
    for (const auto& row : model) {
        units += row.second.size();
    }
    return units;
}

void ExpectSame(const Model& model, const SubKeyList& list) {
    ASSERT_EQ(model.size(), list.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(model[i].first, list[i].id) << "row " << i;
        EXPECT_EQ(model[i].second, std::u16string(list.Name(i))) << "row " << i;
        EXPECT_EQ(i, list.Find(model[i].first));
    }
    EXPECT_LE(list.BufferUnits(), 2 * LiveUnits(model)) << "the names of removed rows pile up";
}

// One step: a row added with its name, or the row of id removed (name null).
struct Step {
    KeyId id;
    const char16_t* name;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(SubKeyList, KeepsEveryRowsIdAndNameThroughAdditionsAndRemovals) {
    const Case cases[] = {
        {"the first, a middle and the last removed",
         {{1, u"Home"},
          {2, u"Work"},
          {3, u"Other card"},
          {4, u"x"},
          {1, nullptr},
          {3, nullptr},
          {4, nullptr}}},
        {"a long name removed among short ones, the rest moved up",
         {{1, u"a"}, {2, u"A much longer name than the others"}, {3, u"b"}, {2, nullptr}, {4, u"c"}}},
        {"all removed, then added again",
         {{1, u"Home"}, {2, u"Work"}, {2, nullptr}, {1, nullptr}, {3, u"Home"}, {4, u"Work"}}},
        {"removals that make the buffer anew between additions",
         {{1, u"Ann 1"},
          {2, u"Ann 2"},
          {3, u"Ann 3"},
          {2, nullptr},
          {1, nullptr},
          {5, u"Bob 5"},
          {3, nullptr},
          {6, u"Bob 6"},
          {5, nullptr},
          {7, u"\u00c9mile 7"}}},
        {"an empty list", {}},
        {"the id of no row removed", {{1, u"Home"}, {9, nullptr}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        SubKeyList list;
        Model model;
        for (const Step& step : each.steps) {
            if (step.name != nullptr) {
                list.Append(step.id, step.name);
                model.emplace_back(step.id, step.name);
            } else {
                std::size_t position = list.Find(step.id);
                if (position < list.size()) {
                    list.RemoveAt(position);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
                }
            }
            ExpectSame(model, list);
        }
    }
}

TEST(SubKeyList, AKeyAddedAndRemovedForeverKeepsABoundedBuffer) {
    SubKeyList list;
    Model model;
    for (KeyId id = 1; id <= 3000; ++id) {
        std::u16string name = u"Card " + std::u16string(static_cast<std::size_t>(id % 37) + 1, u'n');
        list.Append(id, name);
        model.emplace_back(id, name);
        // The oldest but one goes, so rows both before and after it stay.
        if (model.size() > 5) {
            list.RemoveAt(1);
            model.erase(model.begin() + 1);
        }
    }
    ExpectSame(model, list);
}

}  // namespace
}  // namespace vnr::registry::test
