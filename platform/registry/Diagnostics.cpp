/*
 * Sends each diagnostic line to one process-wide sink, or to standard error when that sink is
 * empty. A holder installs itself as the sink, counts the lines but keeps only the first, and puts
 * the earlier sink back when it ends.
 */
#include "platform/registry/Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vnr::registry {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DiagnosticSink& Sink() {
    static DiagnosticSink sink;
    return sink;
}

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void Diagnose(const std::string& line) {
    // Called with the lock held, so that a sink once replaced (a holder that
    // has ended) is never called again.
    std::lock_guard lock(SinkMutex());
    if (const DiagnosticSink& sink = Sink()) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

HeldDiagnostics::HeldDiagnostics() {
    m_previous = SetDiagnosticSink([this](const std::string& line) { Hold(line); });
}

void HeldDiagnostics::Hold(const std::string& line) {
    std::lock_guard lock(m_mutex);
    if (m_count++ == 0) {
        m_first = line;
    }
}

int HeldDiagnostics::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::string HeldDiagnostics::First() const {
    std::lock_guard lock(m_mutex);
    return m_first;
}

HeldDiagnostics::~HeldDiagnostics() {
    // Waits for the sink's lock, so a line being held is finished before the members go. Holders
    // must end in reverse order, since each puts back the sink it found.
    SetDiagnosticSink(std::move(m_previous));
}

std::string HeldDiagnostics::Summary() const {
    std::lock_guard lock(m_mutex);
    if (m_count <= 1) {
        return m_first;
    }
    // Three lines give the first plus "(and 2 more registry failures)"; two lines drop the plural
    // s.
    return m_first + " (and " + std::to_string(m_count - 1) + " more registry failure" +
           (m_count == 2 ? "" : "s") + ")";
}

}  // namespace vnr::registry
