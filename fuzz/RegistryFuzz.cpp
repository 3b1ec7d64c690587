// The registry itself: the fuzzer's bytes choose a sequence of registry calls
// (every call, with good and bad handles, paths, names, types, sizes and
// access, closing handles and opening the database afresh) on a fresh
// database, and every result code and output is checked against the plain
// model the registry's model check uses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/registry/RegistryModel.h"

namespace {

constexpr int kMaxSteps = 200;

// Removed when the fuzzer ends.
struct Scratch {
    std::filesystem::path folder;
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::filesystem::path ScratchFolder() {
    static const Scratch scratch{[] {
        // In memory where there is a tmpfs: every input makes a database, and fsync dominates on a
        // disk. VNR_FUZZ_SCRATCH (scripts/fuzz.sh sets it) names a folder it removes afterwards,
        // since a fuzzer that stops at its time limit skips the destructor of Scratch.
        const char* chosen = std::getenv("VNR_FUZZ_SCRATCH");
        const std::filesystem::path base = chosen != nullptr ? std::filesystem::path(chosen)
                                           : std::filesystem::is_directory("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-registry-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz_registry: mkdtemp");
            std::abort();
        }
        return std::filesystem::path(pattern);
    }()};
    return scratch.folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path scratch = ScratchFolder();
    const std::filesystem::path folder = scratch / "device";
    std::filesystem::remove_all(folder);
    {
        vnr::registry::model::ByteChooser choose(data, size);
        vnr::registry::model::Driver driver(
            folder, scratch / "elsewhere",
            [](const std::string& what) {
                std::fprintf(stderr, "fuzz_registry: %s\n", what.c_str());
                std::abort();
            },
            false);
        for (int step = 0; step < kMaxSteps && !choose.Exhausted(); step++) {
            driver.Step(choose);
        }
    }
    vnr::registry::UseFolder(scratch / "elsewhere");
    return 0;
}
