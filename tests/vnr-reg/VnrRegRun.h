// vnr-reg run on a device folder, as a person runs it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestProcess.h"

namespace vnrregtest {

inline vnr::test::RunResult VnrReg(const std::filesystem::path& device, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--device", device.string()});
    return vnr::test::RunProgram(VNR_REG_BINARY, {.arguments = arguments, .environment = {}, .folder = {}});
}

}  // namespace vnrregtest
