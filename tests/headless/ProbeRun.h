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

// Runs the probe on a fresh device folder (or the one given).
ProbeRun RunProbe(const std::string& script, ScriptFrom from = ScriptFrom::File,
                  const std::string& device = "");
// Runs the probe with exactly these arguments and no script.
ProbeRun RunProbeWith(const std::string& args);

// A fresh folder under the system's temporary folder.
std::string FreshFolder();

}  // namespace vnr::test
