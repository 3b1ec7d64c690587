/*
 * Plays both ends of a card beam as child processes. The sending side is a single run, steered by
 * a script written to disk and read back as lines of JSON. The receiving side stays alive inside a
 * Receiver, whose constructor returns once the port is known or the wait for it has failed, so a
 * caller checks the port before sending. A further helper runs a whole shell script in a private
 * network.
 */
#include "DeviceRun.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace beamtest {

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    // With an error_code, a folder that cannot be opened gives the end iterator, so the loop is
    // skipped instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, and callers index the result.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProgramRun BeamWithProgram(const fs::path& device, const std::vector<std::string>& options,
                           const std::vector<std::string>& environment) {
    const fs::path script = device.parent_path() / (device.filename().string() + ".script");
    // The temporary stream closes at the semicolon, so the script is complete on disk before the
    // child starts.
    std::ofstream(script) << "toolbar ID_CARD_BEAM\ndump\n";
    std::vector<std::string> args = {VNR_PROGRAM, "--device", device.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--headless", "--script", script.string()});
    const vnrtest::Ran ran =
        vnrtest::Run(args, vnrtest::Environment(environment, {"VELNORA_BEAM_TO", "VELNORA_IR", "DISPLAY"}));
    ProgramRun run{ran.exitCode, {}, ran.err};
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a line that is not JSON becomes a discarded value, which
        // is_object() turns away.
        const nlohmann::json dump = nlohmann::json::parse(line, nullptr, false);
        if (dump.is_object() && dump.contains("notice")) {
            run.notices.push_back(dump["notice"].is_null() ? "null" : dump["notice"].get<std::string>());
        }
    }
    return run;
}

Receiver::Receiver(const fs::path& device, const std::vector<std::string>& options, const fs::path& outputs,
                   const std::vector<std::string>& environment) {
    std::vector<std::string> args = {VNR_CARD_PROGRAM, "--device", device.string(),
                                     "receive",        "--listen", "127.0.0.1:0"};
    args.insert(args.end(), options.begin(), options.end());
    m_process = std::make_unique<vnrtest::Process>(args, vnrtest::Environment(environment, {}), outputs);
    const std::string said = "receiving cards on 127.0.0.1:";
    // At most 1000 waits of 10 ms, about ten seconds.
    for (int tries = 0; tries < 1000 && m_port == 0; ++tries) {
        const std::string err = m_process->Err();
        if (const std::size_t at = err.find(said);
            at != std::string::npos && err.find('\n', at) != std::string::npos) {
            m_port = static_cast<std::uint16_t>(std::stoi(err.substr(at + said.size())));
            break;
        }
        if (m_process->Wait(std::chrono::milliseconds(10))) {
            break;
        }
    }
}

std::optional<vnrtest::Ran> RunInOwnNetwork(const std::string& script, const fs::path& folder) {
    const fs::path file = folder / "in-own-network.sh";
    std::ofstream(file) << "set -e\nip link set lo up\n" << script;
    // Trying unshare on "true" first tells a refused namespace apart from a script that fails by
    // itself.
    if (vnrtest::Run({"unshare", "-n", "true"}, vnrtest::Environment({}, {})).exitCode != 0) {
        return std::nullopt;
    }
    return vnrtest::Run({"unshare", "-n", "bash", file.string()}, vnrtest::Environment({}, {}));
}

}  // namespace beamtest
