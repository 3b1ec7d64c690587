// The registry as the card program uses it: the card store's own CRegistry
// calls, each beside the anchor its figure is judged by, measured in the
// same binary (see README.md).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"

namespace {

constexpr std::array<const char16_t*, 24> kCardValues = {
    u"Title",   u"FName",      u"MName",     u"LName",        u"Suffix",         u"Position",
    u"Company", u"Department", u"Telephone", u"TelephoneExt", u"Mobile",         u"Email",
    u"Fax",     u"FaxExt",     u"Pager",     u"Website",      u"StreetAddr1",    u"StreetAddr2",
    u"City",    u"State",      u"Zip",       u"Country",      u"Certifications", u"Slogans"};

// The thirteen lines of the card face: a prefix, then values joined by a separator.
struct FaceLine {
    const char16_t* prefix;
    const char16_t* separator;
    std::vector<const char16_t*> names;
};
const std::vector<FaceLine> kFaceLines = {
    {u"Name: ", u" ", {u"Title", u"FName", u"MName", u"LName", u"Suffix"}},
    {u"Position: ", u"", {u"Position"}},
    {u"Company: ", u"", {u"Company"}},
    {u"Department: ", u"", {u"Department"}},
    {u"Telephone: ", u" x: ", {u"Telephone", u"TelephoneExt"}},
    {u"Mobile: ", u"", {u"Mobile"}},
    {u"Email: ", u"", {u"Email"}},
    {u"Fax: ", u" x: ", {u"Fax", u"FaxExt"}},
    {u"Pager: ", u"", {u"Pager"}},
    {u"Web Site: ", u"", {u"Website"}},
    {u"Street Addr: ", u"\n", {u"StreetAddr1", u"StreetAddr2", u"City", u"State", u"Zip", u"Country"}},
    {u"Certifications: ", u"", {u"Certifications"}},
    {u"Slogans: ", u"", {u"Slogans"}},
};

const char16_t* const kCardKey = u"Software\\VNR\\Home";
const char16_t* const kOtherCardKey = u"Software\\VNR\\Other";
const char16_t* const kCardRoot = u"Software\\VNR";
const char16_t* const kText = u"A value of a card field";

// One paint of the card face: 24 reads, 13 texts.
std::size_t FillCardFace() {
    CRegistry reg;
    std::size_t total = 0;
    for (const FaceLine& line : kFaceLines) {
        CString text = line.prefix;
        for (std::size_t i = 0; i < line.names.size(); ++i) {
            if (i > 0) {
                text += line.separator;
            }
            text += reg.GetString(HKEY_CURRENT_USER, kCardKey, line.names[i]);
        }
        total += static_cast<std::size_t>(text.GetLength());
    }
    return total;
}

DWORD CountSubKeys(const char16_t* path) {
    return CRegistry().CountSubKeys(HKEY_CURRENT_USER, path);
}

// The card picker's registry pass: the count asked again before every name.
std::size_t PickerPass(const char16_t* path) {
    CRegistry reg;
    std::size_t total = 0;
    for (DWORD i = 0; i < reg.CountSubKeys(HKEY_CURRENT_USER, path); ++i) {
        total += static_cast<std::size_t>(reg.EnumSubKey(HKEY_CURRENT_USER, path, i).GetLength());
    }
    return total;
}

void MakeKey(const std::u16string& path) {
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
    CRegistry reg;
    for (const char16_t* card : {kCardKey, kOtherCardKey}) {
        MakeKey(card);
        for (const char16_t* name : kCardValues) {
            reg.SetString(HKEY_CURRENT_USER, card, name, kText);
        }
    }
}

void SetUpPicker(int cards) {
    UseRegistry("picker" + std::to_string(cards));
    for (int i = 0; i < cards; ++i) {
        MakeKey(std::u16string(kCardRoot) + u"\\Card " + std::u16string(1, u'A' + i % 26) +
                vnr::Utf8ToUtf16(std::to_string(i)));
    }
}

// Another process that writes one value whenever asked, or steadily until
// told to stop, as the card program would see vnr-reg or another program. It
// is started once, so that the benchmarks do not measure the copy-on-write
// faults a fork leaves behind.
class OtherProcess {
public:
    struct Request {
        char registry[32];
        char16_t key[32];
        bool steadily;
    };
    void Start() {
        int requests[2];
        int replies[2];
        if (::pipe(requests) != 0 || ::pipe(replies) != 0) {
            std::abort();
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(requests[1]);
            ::close(replies[0]);
            Serve(requests[0], replies[1]);
            ::_exit(0);
        }
        ::close(requests[0]);
        ::close(replies[1]);
        m_requests = requests[1];
        m_replies = replies[0];
    }
    // Writes one value of the key and returns once it is written.
    void Write(const std::string& registry, const char16_t* key) { Ask(registry, key, false); }
    // Writes values of the key one after another until Stop.
    void WriteSteadily(const std::string& registry, const char16_t* key) { Ask(registry, key, true); }
    void StopWriting() {
        char stop = 0;
        if (::write(m_requests, &stop, 1) != 1 || ::read(m_replies, &stop, 1) != 1) {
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
    static void Serve(int requests, int replies) {
        Request request{};
        CRegistry reg;
        unsigned n = 0;
        std::string open;
        while (::read(requests, &request, sizeof request) == sizeof request) {
            if (open != request.registry) {
                open = request.registry;
                UseRegistry(open);
            }
            CString text = u"changed elsewhere";
            if (!request.steadily) {
                reg.SetString(HKEY_CURRENT_USER, request.key, u"Department", text);
            } else {
                // Until a byte comes: the request pipe is polled between writes.
                int flags = ::fcntl(requests, F_GETFL);
                ::fcntl(requests, F_SETFL, flags | O_NONBLOCK);
                char stop = 0;
                while (::read(requests, &stop, 1) != 1) {
                    reg.SetString(HKEY_CURRENT_USER, request.key, kCardValues[n++ % kCardValues.size()],
                                  text);
                }
                ::fcntl(requests, F_SETFL, flags);
            }
            char done = 1;
            if (::write(replies, &done, 1) != 1) {
                return;
            }
        }
    }
    void Ask(const std::string& registry, const char16_t* key, bool steadily) {
        Request request{};
        registry.copy(request.registry, sizeof request.registry - 1);
        std::u16string(key).copy(request.key, 31);
        request.steadily = steadily;
        char done = 0;
        if (::write(m_requests, &request, sizeof request) != sizeof request) {
            std::abort();
        }
        if (!steadily && ::read(m_replies, &done, 1) != 1) {
            std::abort();
        }
    }

    pid_t m_child = -1;
    int m_requests = -1;
    int m_replies = -1;
};

OtherProcess g_other;

// The keys loaded from the database per iteration: what the cache could not serve.
void CountLoads(benchmark::State& state, std::uint64_t before) {
    state.counters["keys_loaded"] = benchmark::Counter(
        static_cast<double>(vnr::registry::KeysLoaded() - before), benchmark::Counter::kAvgIterations);
}

// ---- GetString warm, beside the same lookup in an in-memory hash map.

void BM_GetString(benchmark::State& state) {
    UseRegistry("card");
    CRegistry reg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reg.GetString(HKEY_CURRENT_USER, kCardKey, u"Email"));
    }
}
BENCHMARK(BM_GetString);

// The anchor: the card's values in a hash map by their case-folded path and
// name, each read folding the caller's path and name into the map's key,
// finding it and making the text from the stored bytes, as GetString must.
void BM_HashMapGetString(benchmark::State& state) {
    std::unordered_map<std::u16string, std::vector<BYTE>> values;
    for (const char16_t* name : kCardValues) {
        std::vector<BYTE> data(1024, 0);
        std::u16string text(kText);
        for (std::size_t i = 0; i < text.size(); ++i) {
            data[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
            data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
        }
        values.emplace(vnr::FoldCase(std::u16string(kCardKey) + u"\\" + name), std::move(data));
    }
    std::u16string wanted;
    for (auto _ : state) {
        wanted = kCardKey;
        wanted += u"\\";
        wanted += u"Email";
        for (char16_t& unit : wanted) {
            unit = vnr::FoldCase(unit);
        }
        auto found = values.find(wanted);
        if (found == values.end()) {
            state.SkipWithError("the anchor did not find the value");
            break;
        }
        CString text;
        {
            const std::vector<BYTE>& data = found->second;
            int length = 0;
            while (length < 511 && (data[2 * length] | data[2 * length + 1]) != 0) {
                ++length;
            }
            WCHAR* units = text.GetBuffer(length);
            for (int i = 0; i < length; ++i) {
                units[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
            }
            text.ReleaseBuffer(length);
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_HashMapGetString);

// ---- The card face: warm, and after another process wrote.

void BM_CardFace(benchmark::State& state) {
    UseRegistry("card");
    for (auto _ : state) {
        benchmark::DoNotOptimize(FillCardFace());
    }
}
BENCHMARK(BM_CardFace);

// The anchor of the two below: the first paint after another process wrote to
// a registry of another folder, which this one never sees. What it adds to
// BM_CardFace is the price of being woken after another process ran.
void BM_CardFaceAfterAnotherProcessWroteElsewhere(benchmark::State& state) {
    UseRegistry("card");
    std::uint64_t loaded = vnr::registry::KeysLoaded();
    for (auto _ : state) {
        state.PauseTiming();
        g_other.Write("elsewhere", kCardKey);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FillCardFace());
    }
    CountLoads(state, loaded);
}
BENCHMARK(BM_CardFaceAfterAnotherProcessWroteElsewhere)->Iterations(2000);

// The first paint after another process wrote a value of another card (the write is not timed).
void BM_CardFaceAfterAnotherProcessWroteAnotherCard(benchmark::State& state) {
    UseRegistry("card");
    std::uint64_t loaded = vnr::registry::KeysLoaded();
    for (auto _ : state) {
        state.PauseTiming();
        g_other.Write("card", kOtherCardKey);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FillCardFace());
    }
    CountLoads(state, loaded);
}
BENCHMARK(BM_CardFaceAfterAnotherProcessWroteAnotherCard)->Iterations(2000);

// The first paint after another process wrote a value of this card: the card is loaded afresh.
void BM_CardFaceAfterAnotherProcessWroteThisCard(benchmark::State& state) {
    UseRegistry("card");
    std::uint64_t loaded = vnr::registry::KeysLoaded();
    for (auto _ : state) {
        state.PauseTiming();
        g_other.Write("card", kCardKey);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FillCardFace());
    }
    CountLoads(state, loaded);
}
BENCHMARK(BM_CardFaceAfterAnotherProcessWroteThisCard)->Iterations(2000);

// ---- GetString while another process writes steadily, beside one prepared SQLite select.

void BM_GetStringWhileAnotherProcessWrites(benchmark::State& state) {
    UseRegistry("card");
    const char16_t* written = state.range(0) == 0 ? kOtherCardKey : kCardKey;
    g_other.WriteSteadily("card", written);
    CRegistry reg;
    std::uint64_t loaded = vnr::registry::KeysLoaded();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reg.GetString(HKEY_CURRENT_USER, kCardKey, u"Email"));
    }
    CountLoads(state, loaded);
    g_other.StopWriting();
    state.SetLabel(state.range(0) == 0 ? "writes to another card" : "writes to this card");
}
BENCHMARK(BM_GetStringWhileAnotherProcessWrites)->Arg(0)->Arg(1);

// The anchor: the same value read with one prepared select on a connection of
// its own to the same registry.db, while the other process writes the same way.
// It reads the row as the file holds it (the bytes before the trailing zeros
// and the size), not the value made whole.
void BM_SqliteSelectWhileAnotherProcessWrites(benchmark::State& state) {
    UseRegistry("card");
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    std::string file = (g_scratch / "card" / "registry.db").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(
            db,
            "SELECT data, size FROM vals2 WHERE folded = 'EMAIL' AND key = (SELECT id FROM keys WHERE "
            "folded = 'HOME' AND parent = (SELECT id FROM keys WHERE folded = 'VNR'))",
            -1, &select, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot prepare the select");
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 10000);
    g_other.WriteSteadily("card", state.range(0) == 0 ? kOtherCardKey : kCardKey);
    for (auto _ : state) {
        if (sqlite3_step(select) != SQLITE_ROW) {
            state.SkipWithError("the select found no row: it does not read what GetString reads");
            break;
        }
        benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
        sqlite3_reset(select);
    }
    g_other.StopWriting();
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetLabel(state.range(0) == 0 ? "writes to another card" : "writes to this card");
}
BENCHMARK(BM_SqliteSelectWhileAnotherProcessWrites)->Arg(0)->Arg(1);

// ---- SetString, beside one SQLite insert in one transaction with synchronous = FULL.

void BM_SetString(benchmark::State& state) {
    UseRegistry("card");
    CRegistry reg;
    for (auto _ : state) {
        reg.SetString(HKEY_CURRENT_USER, kCardKey, u"Slogans", u"A new slogan");
    }
}
BENCHMARK(BM_SetString)->UseRealTime();

// The anchor: a table of its own in a database of its own, in the registry's
// journal mode (WAL), replacing one 1024-byte row per transaction.
void BM_SqliteInsertFull(benchmark::State& state) {
    std::string file = (g_scratch / "plain.db").string();
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* commit = nullptr;
    bool ready =
        sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; CREATE TABLE IF NOT EXISTS t (id "
                     "INTEGER PRIMARY KEY, data BLOB)",
                     nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t (id, data) VALUES (1, ?1)", -1, &insert, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
    if (!ready) {
        state.SkipWithError("cannot make the database");
    }
    std::vector<BYTE> data(1024, 0x41);
    for (auto _ : state) {
        if (!ready) {
            break;
        }
        sqlite3_bind_blob(insert, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
        const bool written = sqlite3_step(begin) == SQLITE_DONE && sqlite3_step(insert) == SQLITE_DONE &&
                             sqlite3_step(commit) == SQLITE_DONE;
        sqlite3_reset(begin);
        sqlite3_reset(insert);
        sqlite3_reset(commit);
        if (!written) {
            state.SkipWithError("the anchor's insert did not commit");
            break;
        }
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(insert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteInsertFull)->UseRealTime();

// Resetting the default card on a card root of 10,000 cards: 23 SetStrings,
// each removing its value first. CPU time shows what the removal costs
// beside the writes' waits for the disk.
void BM_ResetDefaultCardOf10000Cards(benchmark::State& state) {
    UseRegistry("picker10000");
    CRegistry reg;
    CountSubKeys(kCardRoot);
    for (auto _ : state) {
        for (const char16_t* name : kCardValues) {
            if (std::u16string_view(name) != u"Department") {
                reg.SetString(HKEY_CURRENT_USER, kCardRoot, name, u"");
            }
        }
    }
}
BENCHMARK(BM_ResetDefaultCardOf10000Cards)->Unit(benchmark::kMillisecond);

// ---- The card picker's registry pass.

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
        g_other.Write(registry, kCardRoot);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PickerPass(kCardRoot));
    }
}
BENCHMARK(BM_PickerAfterAnotherProcessWrote)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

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
    UseRegistry("elsewhere");
    MakeKey(kCardKey);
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
