// Where the registry's diagnostic lines go: the one line it writes when
// storage fails (a full disk, a file that cannot be written, a folder that
// cannot be made). By default each line goes to standard error at once; a
// program's entry point can hold them back, to say them once when the
// program ends and the screen is the terminal's again.
#pragma once

#include <functional>
#include <string>

namespace vnr::registry {

using DiagnosticSink = std::function<void(const std::string& line)>;

// Installs sink for every later line; an empty sink means standard error.
// Returns the sink it replaces.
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
    bool Empty() const { return m_count == 0; }
    int Count() const { return m_count; }
    const std::string& First() const { return m_first; }
    // The first line, with how many followed it when there were more.
    std::string Summary() const;

private:
    DiagnosticSink m_previous;
    std::string m_first;
    int m_count = 0;
};

}  // namespace vnr::registry
