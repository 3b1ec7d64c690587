// Two devices on one machine, for the beam to another device: the card
// program run with a script on one, vnr-card receive on the other, and the
// folders a beam leaves cards in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace beamtest {

namespace fs = std::filesystem;

// The regular files in a folder (none when it does not exist), sorted.
std::vector<fs::path> FilesIn(const fs::path& folder);
std::string ReadBytes(const fs::path& file);

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> notices;  // the "notice" of each dump, "null" for none
    std::string err;
};

// vnr on `device` with these options and a script of "toolbar ID_CARD_BEAM"
// then "dump"; the environment has no VELNORA_BEAM_TO or VELNORA_IR unless
// `environment` sets them.
ProgramRun BeamWithProgram(const fs::path& device, const std::vector<std::string>& options,
                           const std::vector<std::string>& environment = {});

// vnr-card receive on `device`, listening on a free port of 127.0.0.1, with
// `environment` ("NAME=VALUE") added to this process's.
class Receiver {
public:
    Receiver(const fs::path& device, const std::vector<std::string>& options, const fs::path& outputs,
             const std::vector<std::string>& environment = {});
    // The port it listens on, once it says so; 0 when it never does.
    std::uint16_t Port() const { return m_port; }
    vnrtest::Process& Process() { return *m_process; }

private:
    std::unique_ptr<vnrtest::Process> m_process;
    std::uint16_t m_port = 0;
};

// Runs a shell script in a network namespace of its own (so that port 650
// is free and this test's alone), loopback up; its exit code and output.
// None when this machine does not let the test make one.
std::optional<vnrtest::Ran> RunInOwnNetwork(const std::string& script, const fs::path& folder);

}  // namespace beamtest
