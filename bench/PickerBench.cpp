// The card picker's fill as the owner waits for it: for each index below
// CountSubKeys of the card root, EnumSubKey (the card store's calls, each
// opening and closing the key), and CB_ADDSTRING of the name into a sorted
// drop-down-list combo box, then CB_SETCURSEL 0. Cards are created in a
// shuffled order, so that each name lands anywhere in the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/ItemCollator.h"
#include "platform/registry/Registry.h"
#include "platform/window/ComboItems.h"
#include "platform/window/WinConst.h"
#include "platform/window/Window.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"

namespace {

std::filesystem::path g_scratch;

std::u16string CardName(int n) {
    static const char* const kGiven[] = {"Ann", "Émile", "zoë", "Bertil", "Åsa", "Chidi", "Dana", "Öberg"};
    std::string name = std::string(kGiven[n % 8]) + " " + std::to_string(n);
    return std::u16string(CString::FromUtf8(name).View());
}

void UseCards(int count) {
    const std::filesystem::path folder = g_scratch / ("cards" + std::to_string(count));
    const bool made = std::filesystem::exists(folder);
    vnr::registry::UseFolder(folder);
    if (made) {
        return;
    }
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    for (int n : order) {
        HKEY key = nullptr;
        std::u16string path = std::u16string(CARD_ROOT) + u"\\" + CardName(n);
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        RegCloseKey(key);
    }
}

// Not inlined, so that a profiler can tell the fill from what is around it.
[[gnu::noinline]] int FillPicker(HWND list) {
    CRegistry reg;
    for (DWORD dwIndex = 0; dwIndex < reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT); ++dwIndex) {
        CString strName = reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, dwIndex);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strName)));
    }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    return static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
}

void BM_PickerFill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    UseCards(count);
    // The card choice counts the cards before the picker opens, so by then the
    // registry is open and the card root read; UseCards has just closed it.
    if (static_cast<int>(CRegistry().CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT)) != count) {
        state.SkipWithError("the card root does not hold every card");
        return;
    }
    for (auto _ : state) {
        HWND list =
            CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, 0,
                            184, 92, nullptr, 1022, nullptr, nullptr);
        if (FillPicker(list) != count) {
            state.SkipWithError("the list does not hold every card");
        }
        DestroyWindow(list);
    }
}
BENCHMARK(BM_PickerFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The fastest of `times` fills on `count` cards, in milliseconds, each timed
// as BM_PickerFill times it; -1 when a fill did not list every card.
double FastestFill(int count, int times) {
    UseCards(count);
    CRegistry().CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    double fastest = 0;
    for (int i = 0; i < times; ++i) {
        HWND list =
            CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0, 0,
                            184, 92, nullptr, 1022, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        const int listed = FillPicker(list);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        DestroyWindow(list);
        if (listed != count) {
            return -1;
        }
        fastest = i == 0 ? took.count() : std::min(fastest, took.count());
    }
    return fastest;
}

// The 10,000-card fill over the 1,000-card fill, both measured within a few
// milliseconds of each other: this machine's speed moves by up to twice
// between minutes, which a ratio of two separate benchmarks takes in whole.
// Each iteration fills 1,000 cards, then 10,000, then 1,000 again; the
// counters are the median and quartiles of the iterations' ratios. Its
// time is that of switching registries as well and means nothing.
void BM_PickerFillRatio(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double before = FastestFill(1000, 8);
        const double large = FastestFill(10000, 3);
        const double after = FastestFill(1000, 8);
        if (before < 0 || large < 0 || after < 0) {
            state.SkipWithError("the list does not hold every card");
            return;
        }
        ratios.push_back(large / std::min(before, after));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_q1"] = ratios[ratios.size() / 4];
    state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
}
BENCHMARK(BM_PickerFillRatio)->Iterations(30)->Unit(benchmark::kMillisecond);

// One fill as the owner meets it at a start: the registry just opened and
// its card root counted (which loads it into the cache), then the fill, in
// milliseconds; -1 when it did not list every card.
double FillAfterOpen(int count) {
    UseCards(count);
    CRegistry().CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 0,
                                0, 184, 92, nullptr, 1022, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const int listed = FillPicker(list);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    DestroyWindow(list);
    return listed == count ? took.count() : -1;
}

// The same ratio, measured without favouring either size. Above, the
// fastest of sixteen 1,000 fills is set against the fastest of three 10,000
// fills, and the more tries a minimum gets, the lower it lies on a machine
// that is interrupted; and the 1,000 cards' rows and list stay in the
// caches from one fill to the next, which no start finds. Here each
// iteration fills 1,000 cards and 10,000 by turns, three of each, every
// fill right after its registry was opened, and divides the fastest 10,000
// fill by the fastest 1,000 fill. Counters as above, and the fills' times.
void BM_PickerFillRatioAfterOpen(benchmark::State& state) {
    std::vector<double> ratios;
    std::vector<double> smalls;
    std::vector<double> larges;
    for (auto _ : state) {
        double small = 0;
        double large = 0;
        for (int i = 0; i < 3; ++i) {
            const double one = FillAfterOpen(1000);
            const double ten = FillAfterOpen(10000);
            if (one < 0 || ten < 0) {
                state.SkipWithError("the list does not hold every card");
                return;
            }
            small = i == 0 ? one : std::min(small, one);
            large = i == 0 ? ten : std::min(large, ten);
        }
        ratios.push_back(large / small);
        smalls.push_back(small);
        larges.push_back(large);
    }
    for (std::vector<double>* figures : {&ratios, &smalls, &larges}) {
        std::sort(figures->begin(), figures->end());
    }
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_q1"] = ratios[ratios.size() / 4];
    state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
    // The fills themselves, in milliseconds: medians of the iterations' fastest.
    state.counters["ms_1000"] = smalls[smalls.size() / 2];
    state.counters["ms_10000"] = larges[larges.size() / 2];
}
BENCHMARK(BM_PickerFillRatioAfterOpen)->Iterations(30)->Unit(benchmark::kMillisecond);

// The card store's pass alone over the same cards, each name taken and let
// go: what the fill costs without the combo box.
void BM_CardRootPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    UseCards(count);
    CRegistry reg;
    // Open and read before the timed passes, as BM_PickerFill has it.
    reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    for (auto _ : state) {
        std::size_t units = 0;
        for (DWORD dwIndex = 0; dwIndex < reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT); ++dwIndex) {
            units +=
                static_cast<std::size_t>(reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, dwIndex).GetLength());
        }
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(BM_CardRootPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The combo box alone, the names already in memory: what the sorted insert costs.
void BM_SortedInsertsOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(CardName((i * 7919) % count));
    }
    for (auto _ : state) {
        HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 184,
                                    92, nullptr, 1022, nullptr, nullptr);
        for (const std::u16string& name : names) {
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        DestroyWindow(list);
    }
}
BENCHMARK(BM_SortedInsertsOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The combo box's sorted list alone, the names and their collation keys
// already in memory: the sorted inserts without the key, the window and
// its message.
void BM_SortedListOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::u16string> names;
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        names.push_back(CardName((i * 7919) % count));
        keys.push_back(vnr::ItemCollator::ForUser().SortKey(names.back()));
    }
    for (auto _ : state) {
        vnr::win::ComboItems items;
        for (std::size_t i = 0; i < names.size(); ++i) {
            items.InsertSorted(names[i], keys[i]);
        }
        benchmark::DoNotOptimize(items.Size());
    }
}
BENCHMARK(BM_SortedListOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same names arriving in the list's own order, as they do from cards
// created in the order of their names: each one goes after the last.
void BM_SortedInsertsInOrder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::pair<std::string, std::u16string>> keyed;
    for (int i = 0; i < count; ++i) {
        std::u16string name = CardName(i);
        keyed.emplace_back(vnr::ItemCollator::ForUser().SortKey(name), name);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto _ : state) {
        HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 184,
                                    92, nullptr, 1022, nullptr, nullptr);
        int last = -1;
        for (const auto& entry : keyed) {
            last = static_cast<int>(
                SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.second.c_str())));
        }
        if (last != count - 1) {
            state.SkipWithError("the last name did not go last");
        }
        DestroyWindow(list);
    }
}
BENCHMARK(BM_SortedInsertsInOrder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vnr-picker-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_scratch = pattern;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_scratch);
    return 0;
}
