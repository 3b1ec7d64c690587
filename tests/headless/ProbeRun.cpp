/*
 * Starts the probe through the shell in a temporary folder and gathers what it printed into a
 * ProbeRun. RunProbe and RunProbeWith build the command; Execute adds the redirections, waits for
 * the end and reads both files back, so the folder may be removed only after Execute has returned.
 */
#include "ProbeRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vnr::test {
namespace {

std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProbeRun Execute(const std::string& command, const std::filesystem::path& folder) {
    std::filesystem::path out = folder / "out.txt";
    std::filesystem::path err = folder / "err.txt";
    // The paths stand in single quotes for the shell, so they must not contain one themselves.
    std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(line.c_str());
    ProbeRun run;
    // -1 lies outside the 0 to 255 of real exit codes.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::istringstream lines(run.out);
    for (std::string text; std::getline(lines, text);) {
        // With exceptions off, a line that is not JSON becomes a discarded value and still counts
        // as a dump.
        run.dumps.push_back(nlohmann::json::parse(text, nullptr, false));
    }
    return run;
}

}  // namespace

std::string FreshFolder() {
    // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
    std::string pattern = (std::filesystem::temp_directory_path() / "vnr-headless-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

ProbeRun RunProbe(const std::string& script, ScriptFrom from, const std::string& device,
                  const std::string& program) {
    std::filesystem::path folder = FreshFolder();
    std::filesystem::path scriptFile = folder / "script.txt";
    std::ofstream(scriptFile, std::ios::binary) << script;
    std::string deviceFolder = device.empty() ? (folder / "device").string() : device;
    std::string command = "'" + program + "' --device '" + deviceFolder + "' --headless";
    if (from == ScriptFrom::File) {
        command += " --script '" + scriptFile.string() + "'";
    } else {
        command += " --script - <'" + scriptFile.string() + "'";
    }
    ProbeRun run = Execute(command, folder);
    std::filesystem::remove_all(folder);
    return run;
}

ProbeRun RunProbeWith(const std::string& args) {
    std::filesystem::path folder = FreshFolder();
    ProbeRun run = Execute(std::string("'") + VNR_PROBE + "' " + args + " </dev/null", folder);
    std::filesystem::remove_all(folder);
    return run;
}

}  // namespace vnr::test
