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
    DiagnosticSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

HeldDiagnostics::HeldDiagnostics() {
    m_previous = SetDiagnosticSink([this](const std::string& line) {
        if (m_count++ == 0) {
            m_first = line;
        }
    });
}

HeldDiagnostics::~HeldDiagnostics() {
    SetDiagnosticSink(std::move(m_previous));
}

std::string HeldDiagnostics::Summary() const {
    if (m_count <= 1) {
        return m_first;
    }
    return m_first + " (and " + std::to_string(m_count - 1) + " more registry failure" +
           (m_count == 2 ? "" : "s") + ")";
}

}  // namespace vnr::registry
