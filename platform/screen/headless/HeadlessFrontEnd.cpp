/*
 * Runs the program from a script, one line at a time, in place of a person with a stylus. The
 * event loop drives it through two callbacks: ReadSome feeds bytes from the script into the line
 * reader, and Step, called when the loop is idle, takes one line and runs its verb. A verb answers
 * with an empty string or with the reason it failed, and a reason ends the process at once.
 * Prepare must succeed before Begin, which registers the callbacks, and End takes them out again
 * and checks what is left of the script.
 */
#include "platform/screen/headless/HeadlessFrontEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/base/Utf.h"
#include "platform/screen/EndFromTheTop.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenModel.h"
#include "platform/screen/Screenshot.h"
#include "platform/screen/headless/DumpJson.h"
#include "platform/screen/headless/Script.h"
#include "platform/window/EventLoop.h"
#include "platform/window/Window.h"

namespace vnr::screen::headless {
namespace {

using Clock = std::chrono::steady_clock;

std::string TooLongText() {
    return "the line is longer than " + std::to_string(kMaxScriptLineBytes) +
           " bytes, the most a script line may hold";
}

// Source ids use 0 for "not registered", and each removal that can be followed by another sets its
// id back to 0, so no source is removed twice.
class HeadlessFrontEnd : public FrontEnd {
public:
    explicit HeadlessFrontEnd(FrontEndArgs args) : m_args(std::move(args)) {}
    ~HeadlessFrontEnd() override;

    bool Prepare(std::string* error) override;
    void Begin() override;
    int End(int exitCode) override;

private:
    using Verb = std::string (HeadlessFrontEnd::*)(const Command&);
    // Pairs the word that starts a script line with the method that runs it. Step compares the
    // name exactly, so case counts.
    struct VerbEntry {
        std::string_view name;
        Verb run;
    };

    void ReadSome();
    void ResumeReading();
    platform::IdleOutcome Step();
    [[noreturn]] void Fail(int line, const std::string& message);

    std::string Tap(const Command& c);
    std::string Toolbar(const Command& c);
    std::string Type(const Command& c);
    std::string Key(const Command& c);
    std::string Choose(const Command& c);
    std::string Done(const Command& c);
    std::string Close(const Command& c);
    std::string Answer(const Command& c);
    std::string Dump(const Command& c);
    std::string Wait(const Command& c);
    std::string Screenshot(const Command& c);
    std::string Sip(const Command& c);
    std::string TapItem(const Command& c);

    static const std::array<VerbEntry, 13> kVerbs;

    FrontEndArgs m_args;
    int m_fd = -1;
    // Set only when Prepare opened the file itself; standard input is not ours to close.
    bool m_ownsFd = false;
    // The watch on m_fd. It comes and goes during the run: ReadSome drops it once a whole line is
    // waiting, and ResumeReading brings it back.
    int m_source = 0;
    LineReader m_reader;
    // Set by the wait verb and cleared by Step once the time has passed; empty when no wait is
    // running.
    std::optional<Clock::time_point> m_waitUntil;
    EndFromTheTop m_end;
    // SIGINT, SIGTERM and SIGHUP end the program from the top, as the end of
    // the script does; the exit status then says which signal it was.
    int m_signalSource = 0;
};

const std::array<HeadlessFrontEnd::VerbEntry, 13> HeadlessFrontEnd::kVerbs{{
    {"tap", &HeadlessFrontEnd::Tap},
    {"tapitem", &HeadlessFrontEnd::TapItem},
    {"sip", &HeadlessFrontEnd::Sip},
    {"toolbar", &HeadlessFrontEnd::Toolbar},
    {"type", &HeadlessFrontEnd::Type},
    {"key", &HeadlessFrontEnd::Key},
    {"choose", &HeadlessFrontEnd::Choose},
    {"done", &HeadlessFrontEnd::Done},
    {"close", &HeadlessFrontEnd::Close},
    {"answer", &HeadlessFrontEnd::Answer},
    {"dump", &HeadlessFrontEnd::Dump},
    {"wait", &HeadlessFrontEnd::Wait},
    {"screenshot", &HeadlessFrontEnd::Screenshot},
}};

// End has normally set both ids to 0 by now; these checks serve the case where it did not run. The
// watch goes before the descriptor is closed, so the loop is not left polling a closed one.
HeadlessFrontEnd::~HeadlessFrontEnd() {
    if (m_signalSource != 0) {
        platform::RemoveSignalSource(m_signalSource);
    }
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
    }
    if (m_ownsFd && m_fd >= 0) {
        close(m_fd);
    }
}

bool HeadlessFrontEnd::Prepare(std::string* error) {
    if (m_args.script == "-") {
        m_fd = STDIN_FILENO;
        return true;
    }
    // O_CLOEXEC keeps the descriptor from being passed on to another program started by this one.
    m_fd = open(m_args.script.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        *error = "cannot read the script " + m_args.script + ": " + std::strerror(errno);
        return false;
    }
    m_ownsFd = true;
    return true;
}

// The callbacks hold a bare pointer to this object, so it has to outlive them; End is where all of
// them are removed.
void HeadlessFrontEnd::Begin() {
    ResumeReading();
    m_signalSource =
        platform::AddSignalSource({SIGINT, SIGTERM, SIGHUP}, [this](int signal) { m_end.StartFor(signal); });
    platform::SetIdleHandler([this] { return Step(); });
}

// The script is read only while no line waits, so that a long script is never
// held whole, whatever its lines ask for.
void HeadlessFrontEnd::ResumeReading() {
    if (m_source == 0 && !m_reader.Ended() && !m_reader.HasLine()) {
        m_source = platform::AddFdSource(m_fd, POLLIN, [this](short) { ReadSome(); });
    }
}

// Does a single read of at most 4096 bytes, which may hold part of a line or many lines. It is
// called by the loop when there is input, and by End directly, when no watch is registered; hence
// the checks of m_source.
void HeadlessFrontEnd::ReadSome() {
    char buffer[4096];
    ssize_t n = read(m_fd, buffer, sizeof buffer);
    // An interrupted read or one with nothing ready says nothing about the script's end, so the
    // watch stays and a later call tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Zero bytes is the end of the input. Any other read error is treated the same way, so the
    // script then ends with what was read so far.
    if (n <= 0) {
        m_reader.MarkEnd();
        if (m_source != 0) {
            platform::RemoveFdSource(m_source);
            m_source = 0;
        }
        return;
    }
    m_reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    if (m_reader.HasLine() && m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
}

// Standard output is flushed first so that the dumps already made come out ahead of the message.
// _Exit does not promise to flush streams and runs no destructors or exit handlers, so both
// flushes have to be done by hand.
void HeadlessFrontEnd::Fail(int line, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: script line %d: %s\n", m_args.program.c_str(), line, message.c_str());
    std::fflush(stderr);
    // The run stops here: nothing of the program runs after a failed line.
    std::_Exit(kScriptErrorExit);
}

// Handles at most one script line per call, so the program can deal with the messages a line
// caused before the next one runs. The first value returned is true when the call got something
// done and false when there is nothing to do yet; the second carries the time left of a wait.
platform::IdleOutcome HeadlessFrontEnd::Step() {
    // While the shell holds the input, the script's next line waits.
    if (platform::InputHeld()) {
        return platform::IdleOutcome{false, std::nullopt};
    }
    // At the script's end, or on a signal, what is open is cancelled from the
    // top; a wait does not hold that back.
    if (m_end.Step()) {
        return platform::IdleOutcome{true, std::nullopt};
    }
    if (m_waitUntil) {
        Clock::time_point now = Clock::now();
        if (now < *m_waitUntil) {
            // Rounded up, so that a remaining 0.4 ms counts as 1 and not as 0, which would bring
            // the loop back before the time is over.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_waitUntil - now);
            return platform::IdleOutcome{false, left};
        }
        m_waitUntil.reset();
    }
    // The line is taken before reading resumes, because ResumeReading does nothing while a line is
    // still waiting.
    std::optional<ScriptLine> line = m_reader.Next();
    ResumeReading();
    if (!line) {
        // No line and no more input: the closing begins here, and the next call carries it on
        // through m_end. Without the end mark the reader just needs more bytes, which ReadSome
        // will bring.
        if (m_reader.Ended()) {
            m_end.Start();
            return platform::IdleOutcome{true, std::nullopt};
        }
        return platform::IdleOutcome{false, std::nullopt};
    }
    if (line->tooLong) {
        Fail(line->number, TooLongText());
    }
    if (IsBlankOrComment(line->text)) {
        return platform::IdleOutcome{true, std::nullopt};
    }
    Command command = SplitCommand(line->text);
    for (const VerbEntry& verb : kVerbs) {
        if (verb.name == command.verb) {
            std::string error = (this->*verb.run)(command);
            if (!error.empty()) {
                Fail(line->number, error);
            }
            return platform::IdleOutcome{true, std::nullopt};
        }
    }
    // Fail does not return, so the function needs no result on this path.
    Fail(line->number, "unknown verb " + command.verb);
}

// Gives the exit status of the whole run: that of m_end when the script or a signal ended the
// program, the script error status when commands were left over, and otherwise the program's own.
int HeadlessFrontEnd::End(int exitCode) {
    platform::SetIdleHandler({});
    if (m_source != 0) {
        platform::RemoveFdSource(m_source);
        m_source = 0;
    }
    if (m_signalSource != 0) {
        platform::RemoveSignalSource(m_signalSource);
        m_signalSource = 0;
    }
    // When the closing came from the script's end or a signal, the rest of the script is not
    // looked at.
    if (m_end.Ending()) {
        return m_end.ExitStatus(exitCode);
    }
    // Whatever the script still holds comes after the program's end. A
    // person typing at a terminal is not waited for.
    int timeout = isatty(m_fd) ? 0 : -1;
    for (;;) {
        // Blank lines and comments may follow the program's end. The first other line, or one that
        // is too long, makes the run a failure even when the program itself returned success.
        while (std::optional<ScriptLine> line = m_reader.Next()) {
            if (line->tooLong || !IsBlankOrComment(line->text)) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s: script line %d: the program has ended\n", m_args.program.c_str(),
                             line->number);
                return kScriptErrorExit;
            }
        }
        if (m_reader.Ended()) {
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        int ready = poll(&p, 1, timeout);
        // Zero can come back only with the terminal's timeout of 0. For a file or a pipe, poll
        // waits until there is input or the other side closes.
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            break;
        }
        ReadSome();
    }
    return exitCode;
}

// Returns an empty string when the argument is there, so a verb can pass a non-empty answer
// straight on as its own error.
std::string NeedArgument(const Command& c, std::string_view what) {
    if (!c.hasArgument || c.argument.empty()) {
        return c.verb + " needs " + std::string(what);
    }
    return "";
}

// An argument made of spaces alone counts as none, so trailing spaces after a verb do no harm.
// NeedArgument, in contrast, accepts such an argument as given.
std::string NoArgument(const Command& c) {
    return c.hasArgument && c.argument.find_first_not_of(' ') != std::string::npos
               ? c.verb + " takes no argument"
               : "";
}

std::string HeadlessFrontEnd::Tap(const Command& c) {
    if (std::string why = NeedArgument(c, "a control id"); !why.empty()) {
        return why;
    }
    std::optional<int> id = ParseId(c.argument);
    return id ? TapControl(*id) : "unknown id " + c.argument;
}

std::string HeadlessFrontEnd::TapItem(const Command& c) {
    if (std::string why = NeedArgument(c, "an item number"); !why.empty()) {
        return why;
    }
    int index = -1;
    auto [end, ec] = std::from_chars(c.argument.data(), c.argument.data() + c.argument.size(), index);
    // The whole argument must be the number: "3x" stops at the x and is refused. "-1" does parse,
    // so the range is left to TapListItem.
    if (ec != std::errc() || end != c.argument.data() + c.argument.size()) {
        return "tapitem needs an item number from 0, not " + c.argument;
    }
    return TapListItem(index);
}

std::string HeadlessFrontEnd::Sip(const Command& c) {
    std::string why = NoArgument(c);
    return why.empty() ? TapSipButton() : why;
}

std::string HeadlessFrontEnd::Toolbar(const Command& c) {
    if (std::string why = NeedArgument(c, "a command id"); !why.empty()) {
        return why;
    }
    std::optional<int> id = ParseId(c.argument);
    return id ? TapToolbar(*id) : "unknown id " + c.argument;
}

// Unlike its neighbours this makes no check for an argument, so an empty text goes on to TypeText.
std::string HeadlessFrontEnd::Type(const Command& c) {
    return TypeText(vnr::Utf8ToUtf16(c.argument));
}

std::string HeadlessFrontEnd::Key(const Command& c) {
    if (std::string why = NeedArgument(c, "a key name"); !why.empty()) {
        return why;
    }
    return PressKey(c.argument);
}

std::string HeadlessFrontEnd::Choose(const Command& c) {
    if (std::string why = NeedArgument(c, "an item's text"); !why.empty()) {
        return why;
    }
    return ChooseItem(vnr::Utf8ToUtf16(c.argument));
}

std::string HeadlessFrontEnd::Done(const Command& c) {
    std::string why = NoArgument(c);
    return why.empty() ? PressDone() : why;
}

std::string HeadlessFrontEnd::Close(const Command& c) {
    std::string why = NoArgument(c);
    return why.empty() ? PressClose() : why;
}

std::string HeadlessFrontEnd::Answer(const Command& c) {
    if (std::string why = NeedArgument(c, "ok, yes, no or cancel"); !why.empty()) {
        return why;
    }
    return AnswerMessageBox(c.argument);
}

std::string HeadlessFrontEnd::Dump(const Command& c) {
    if (std::string why = NoArgument(c); !why.empty()) {
        return why;
    }
    std::string line = DumpJson(Capture()) + "\n";
    // The flush after each dump lets a program reading the output see the line before the next
    // command runs. It also brings write errors to light here, where they can still be reported
    // for this script line.
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
        return std::string("cannot write the dump to standard output: ") + std::strerror(errno);
    }
    return "";
}

// Does not block: it only sets the deadline, and Step holds back the next line until then while
// the program keeps running. The steady clock is not moved by changes to the system time. A wait
// of 0 is over at the next Step that gets as far as checking it.
std::string HeadlessFrontEnd::Wait(const Command& c) {
    if (std::string why = NeedArgument(c, "milliseconds"); !why.empty()) {
        return why;
    }
    const std::optional<long long> ms = ParseWaitMilliseconds(c.argument);
    if (!ms) {
        return "wait needs milliseconds from 0 to " + std::to_string(kMaxWaitMilliseconds) + ", not " +
               c.argument;
    }
    m_waitUntil = Clock::now() + std::chrono::milliseconds(*ms);
    return "";
}

std::string HeadlessFrontEnd::Screenshot(const Command& c) {
    if (std::string why = NeedArgument(c, "a file name"); !why.empty()) {
        return why;
    }
    std::string error;
    return WriteScreenshot(c.argument, &error) ? "" : error;
}

}  // namespace

// Stores a copy of the arguments and opens nothing yet; a script that cannot be read shows up in
// Prepare.
std::unique_ptr<FrontEnd> Create(const FrontEndArgs& args) {
    return std::make_unique<HeadlessFrontEnd>(args);
}

}  // namespace vnr::screen::headless
