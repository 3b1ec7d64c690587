// Runs the probe program headless with a script and reads what it printed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vnr::test {

struct ProbeRun {
    int exitCode = -1;
    std::vector<nlohmann::json> dumps;  // one per dump line
    std::string out;
    std::string err;
};

enum class ScriptFrom { File, StandardInput };

// Runs the probe (or another program) on a fresh device folder (or the one given).
ProbeRun RunProbe(const std::string& script, ScriptFrom from = ScriptFrom::File,
                  const std::string& device = "", const std::string& program = VNR_PROBE);
// Runs the probe with exactly these arguments and no script.
ProbeRun RunProbeWith(const std::string& args);

// A fresh folder under the system's temporary folder.
std::string FreshFolder();

}  // namespace vnr::test
