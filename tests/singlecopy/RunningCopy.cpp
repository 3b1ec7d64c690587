/*
 * Drives a copy of the program in a child process by a strict exchange of lines. The child runs
 * Main, reports whether it made the mutex, then answers each command with a closing line, "done"
 * or "served". The parent reads up to that line before it sends more, so both sides stay in step
 * and a command has taken effect when the call returns.
 */
#include "RunningCopy.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "platform/framework/SingleCopy.h"

namespace {

void Main(ChildProcess::Link& link, const std::filesystem::path& run, const std::string& mutexName,
          const std::string& programFile) {
    LONG error;
    vnr::NamedMutex mutex = vnr::NamedMutex::Create(run, mutexName, error);
    vnr::ProcessIdentity me = vnr::CurrentProcess();
    me.programFile = programFile;
    // Made on the first "list", so that "bare" lists with no socket at all.
    std::optional<vnr::SingleCopyService> service;
    vnr::WindowList bare(run, me);
    link.WriteLine(error == ERROR_SUCCESS ? "ready" : "mutex " + std::to_string(error));
    while (const auto line = link.ReadLine()) {
        std::istringstream words(*line);
        std::string verb;
        words >> verb;
        if (verb == "list") {
            std::vector<vnr::ListedWindow> windows;
            std::uint64_t window = 0;
            // For "50 51:50" the first number is followed by a space and gets owner 0, the second
            // by a colon and gets owner 50, giving {50, 0} and {51, 50}.
            while (words >> window) {
                std::uint64_t owner = 0;
                if (words.peek() == ':') {
                    words.get();
                    words >> owner;
                }
                windows.push_back({window, owner});
            }
            if (!service) {
                service.emplace(run, me, [&link](std::uint64_t brought) {
                    link.WriteLine("front " + std::to_string(brought));
                });
            }
            service->PublishWindows(windows);
        } else if (verb == "bare") {
            std::uint64_t window = 0;
            words >> window;
            bare.Publish({{window, 0}});
        } else if (verb == "serve") {
            if (service) service->ServeRequests();
            link.WriteLine("served");
            // Skips "done" below, which would otherwise be left unread and be taken for the reply
            // to the next command.
            continue;
        }
        link.WriteLine("done");
    }
}

}  // namespace

RunningCopy::RunningCopy(const std::filesystem::path& run, const std::string& mutexName,
                         const std::string& programFile)
    : m_child([run, mutexName, programFile](ChildProcess::Link& link) {
          Main(link, run, mutexName, programFile);
      }) {
    const auto ready = m_child.ReadLine();
    // The fatal ASSERT macros return from the function and cannot be used in a constructor, so the
    // failure is only recorded.
    if (ready != "ready") ADD_FAILURE() << "the copy did not start: " << ready.value_or("(gone)");
}

void RunningCopy::Command(const std::string& line) {
    m_child.WriteLine(line);
    EXPECT_EQ(m_child.ReadLine(), "done") << line;
}

std::vector<std::string> RunningCopy::Serve() {
    m_child.WriteLine("serve");
    std::vector<std::string> brought;
    for (auto line = m_child.ReadLine(); line && *line != "served"; line = m_child.ReadLine()) {
        brought.push_back(*line);
    }
    return brought;
}
