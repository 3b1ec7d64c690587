// Where the registry's diagnostic lines go: the one line it writes when
// storage fails (a full disk, a file that cannot be written, a folder that
// cannot be made). By default each line goes to standard error at once; a
// program's entry point can hold them back, to say them once when the
// program ends and the screen is the terminal's again. Lines can be said on
// any thread: each goes, whole, to the sink installed when it is said.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace vnr::registry {

using DiagnosticSink = std::function<void(const std::string& line)>;

// Installs sink for every later line; an empty sink means standard error.
// Returns the sink it replaces, which is called no more once this returns.
// A sink is called one line at a time and must not say lines or install sinks.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Hands one line to the sink (for the registry's own code).
void Diagnose(const std::string& line);

// Holds back every line said while it lives; the sink before it comes back
// when it ends.
class HeldDiagnostics {
public:
    HeldDiagnostics();
    HeldDiagnostics(const HeldDiagnostics&) = delete;
    HeldDiagnostics& operator=(const HeldDiagnostics&) = delete;
    ~HeldDiagnostics();

    // Attributes
    bool Empty() const { return Count() == 0; }
    int Count() const;
    std::string First() const;
    // The first line, with how many followed it when there were more.
    std::string Summary() const;

private:
    void Hold(const std::string& line);

    DiagnosticSink m_previous;
    mutable std::mutex m_mutex;  // the lines come on any thread, the attributes are asked on another
    std::string m_first;
    int m_count = 0;
};

}  // namespace vnr::registry
