// ceappmgr's setup.ini reader on any bytes: a package it accepts names a
// component and files that stay inside their folders, as valid UTF-8, and
// every value it reports is one the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Utf.h"
#include "tools/ceappmgr/IniFile.h"
#include "tools/ceappmgr/Package.h"

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_setup_ini: %s\n", what);
    std::abort();
}

bool IsUtf8(std::string_view text) {
    return vnr::Utf16ToUtf8(vnr::Utf8ToUtf16(text)) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ceappmgr::IniFile> ini = ceappmgr::IniFile::Parse(text, error);
    if (!ini) {
        if (error.empty()) {
            Fault("a refused file gives no reason");
        }
        return 0;
    }
    const std::optional<ceappmgr::Package> package = ceappmgr::ReadPackage(*ini, error);
    if (!package) {
        if (error.empty()) {
            Fault("a refused package gives no reason");
        }
        return 0;
    }
    if (!ceappmgr::IsPlainName(package->component) || !IsUtf8(package->component)) {
        Fault("the component's name could leave the program folder or is not UTF-8");
    }
    if (package->files.empty()) {
        Fault("a package without files is taken");
    }
    for (const std::string& file : package->files) {
        if (!ceappmgr::IsPlainName(file)) {
            Fault("a file's name could leave the package folder");
        }
    }
    if (ini->Value("CEAppManager", "Component") != package->component) {
        Fault("the component is not the one the file names");
    }
    return 0;
}
