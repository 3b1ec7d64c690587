// The registry as the card program uses it. Each benchmark makes the calls in
// the order the card store makes them: every operation opens its key with
// KEY_ALL_ACCESS, asks for the largest value size, reads, and closes again.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

constexpr std::array<const char16_t*, 24> kCardValues = {
    u"Title",   u"FName",      u"MName",     u"LName",        u"Suffix",         u"Position",
    u"Company", u"Department", u"Telephone", u"TelephoneExt", u"Mobile",         u"Email",
    u"Fax",     u"FaxExt",     u"Pager",     u"Website",      u"StreetAddr1",    u"StreetAddr2",
    u"City",    u"State",      u"Zip",       u"Country",      u"Certifications", u"Slogans"};

const char16_t* const kCardKey = u"Software\\VNR\\Home";
const char16_t* const kCardRoot = u"Software\\VNR";

std::vector<BYTE> StoredText(std::u16string_view text) {
    std::vector<BYTE> data(1024, 0);
    for (std::size_t i = 0; i < text.size() && i < 511; ++i) {
        data[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return data;
}

// GetString: open, largest value size, read into a buffer of that size, text up to the first null.
std::u16string GetString(const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return {};
    }
    DWORD largest = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &largest, nullptr, nullptr) != ERROR_SUCCESS) {
        largest = 1024;
    }
    std::vector<BYTE> buffer(largest);
    DWORD size = largest;
    std::u16string text;
    if (RegQueryValueExW(key, name, nullptr, nullptr, buffer.data(), &size) == ERROR_SUCCESS) {
        const auto* units = reinterpret_cast<const char16_t*>(buffer.data());
        std::size_t length = 0;
        while (length < size / 2 && length < 1023 && units[length] != 0) {
            ++length;
        }
        text.assign(units, length);
    }
    RegCloseKey(key);
    return text;
}

// SetString: open, remove the old value, write the 1024 bytes, close.
void SetString(const char16_t* path, const char16_t* name, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteValueW(key, name);
    RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

DWORD CountSubKeys(const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        count = 0;
    }
    RegCloseKey(key);
    return count;
}

std::u16string EnumSubKey(const char16_t* path, DWORD index) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return {};
    }
    WCHAR name[260];
    DWORD length = 260;
    std::u16string result;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        result.assign(name, length);
    }
    RegCloseKey(key);
    return result;
}

// The card picker's work: the count asked again before every name.
std::size_t PickerPass(const char16_t* path) {
    std::size_t total = 0;
    for (DWORD i = 0; i < CountSubKeys(path); ++i) {
        total += EnumSubKey(path, i).size();
    }
    return total;
}

void MakeCard(const std::u16string& path) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegCloseKey(key);
}

std::filesystem::path g_scratch;

// Folders of their own for the card and for each size of picker, so that one does not slow the other.
void UseRegistry(const std::string& name) {
    vnr::registry::UseFolder(g_scratch / name);
}

void SetUpCard() {
    UseRegistry("card");
    MakeCard(kCardKey);
    for (const char16_t* name : kCardValues) {
        SetString(kCardKey, name, StoredText(u"A value of a card field"));
    }
}

void SetUpPicker(int cards) {
    UseRegistry("picker" + std::to_string(cards));
    for (int i = 0; i < cards; ++i) {
        MakeCard(std::u16string(kCardRoot) + u"\\Card " + std::u16string(1, u'A' + i % 26) +
                 std::u16string(std::to_string(i).begin(), std::to_string(i).end()));
    }
}

// Another process that writes one value whenever asked, as the card program
// would see a write of vnr-reg. It is started once, so that the benchmarks do
// not measure the copy-on-write faults a fork leaves behind.
class OtherProcess {
public:
    void Start() {
        int requests[2];
        int replies[2];
        if (::pipe(requests) != 0 || ::pipe(replies) != 0) {
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            char name[64] = {};
            while (::read(requests[0], name, sizeof name) == sizeof name) {
                UseRegistry(name);
                SetString(kCardRoot, u"Department", StoredText(u"changed elsewhere"));
                char done = 1;
                ::write(replies[1], &done, 1);
            }
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        m_requests = requests[1];
        m_replies = replies[0];
    }
    void Write(const std::string& registry) {
        char name[64] = {};
        registry.copy(name, sizeof name - 1);
        char done = 0;
        if (::write(m_requests, name, sizeof name) != sizeof name || ::read(m_replies, &done, 1) != 1) {
            std::abort();
        }
    }
    void Stop() {
        ::close(m_requests);
        ::close(m_replies);
        int status = 0;
        ::waitpid(m_child, &status, 0);
    }

private:
    pid_t m_child = -1;
    int m_requests = -1;
    int m_replies = -1;
};

OtherProcess g_other;

void BM_GetString(benchmark::State& state) {
    UseRegistry("card");
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetString(kCardKey, u"Email"));
    }
}
BENCHMARK(BM_GetString);

void BM_FullCard(benchmark::State& state) {
    UseRegistry("card");
    for (auto _ : state) {
        for (const char16_t* name : kCardValues) {
            benchmark::DoNotOptimize(GetString(kCardKey, name));
        }
    }
}
BENCHMARK(BM_FullCard);

// The first paint after another process wrote: the cache is loaded afresh.
void BM_FullCardAfterAnotherProcessWrote(benchmark::State& state) {
    UseRegistry("card");
    for (auto _ : state) {
        state.PauseTiming();
        g_other.Write("card");
        state.ResumeTiming();
        for (const char16_t* name : kCardValues) {
            benchmark::DoNotOptimize(GetString(kCardKey, name));
        }
    }
}
BENCHMARK(BM_FullCardAfterAnotherProcessWrote);

void BM_SetString(benchmark::State& state) {
    UseRegistry("card");
    std::vector<BYTE> data = StoredText(u"A new slogan");
    for (auto _ : state) {
        SetString(kCardKey, u"Slogans", data);
    }
}
BENCHMARK(BM_SetString);

void BM_Picker(benchmark::State& state) {
    UseRegistry("picker" + std::to_string(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PickerPass(kCardRoot));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Picker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PickerAfterAnotherProcessWrote(benchmark::State& state) {
    std::string registry = "picker" + std::to_string(state.range(0));
    UseRegistry(registry);
    for (auto _ : state) {
        state.PauseTiming();
        g_other.Write(registry);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PickerPass(kCardRoot));
    }
}
BENCHMARK(BM_PickerAfterAnotherProcessWrote)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    std::string pattern = "/tmp/vnr-registry-bench-XXXXXX";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') {
        pattern = std::string(tmp) + "/vnr-registry-bench-XXXXXX";
    }
    if (::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    g_scratch = pattern;
    SetUpCard();
    SetUpPicker(1000);
    SetUpPicker(10000);
    g_other.Start();
    benchmark::RunSpecifiedBenchmarks();
    g_other.Stop();
    benchmark::Shutdown();
    vnr::registry::UseFolder(g_scratch / "gone");
    std::filesystem::remove_all(g_scratch);
    return 0;
}
