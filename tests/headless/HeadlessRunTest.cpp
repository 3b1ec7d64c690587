// The probe program run headless, end to end: what its dumps show after taps,
// typing, choices and answers, how a failing line stops the run, and how the
// end of the script closes what is still open.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProbeRun.h"

// Declared at global scope because inside vnr::test the name would mean another variable than the
// C library's. The tests that spawn the probe themselves pass it on as the child's environment.
extern char** environ;

namespace vnr::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Returns a reference into the dump, so the ProbeRun must outlive it. A missing id fails the test
// and prints the whole window; the static null value gives the reference something to refer to
// after the return.
const json& Control(const json& window, int id) {
    for (const json& c : window["controls"]) {
        if (c["id"] == id) {
            return c;
        }
    }
    static const json none;
    ADD_FAILURE() << "no control " << id << " in " << window.dump();
    return none;
}

// Dumps carry numbers where scripts use names: the control reached by "tap IDC_WORD" appears as
// 1110. The values are repeated by hand and must change together with the probe's resources.
constexpr int kGreeting = 1100;
constexpr int kPaints = 1101;
constexpr int kWord = 1110;
constexpr int kPick = 1111;
constexpr int kPickNone = 1112;

TEST(HeadlessRun, TheFirstDumpShowsTheMainWindowFullScreenWithItsMenuBar) {
    // The script's first line is a comment; it must produce neither a dump nor an error.
    ProbeRun run = RunProbe("# the window as it opens\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 1u) << run.out;
    // The whole dump is compared, so an added or missing field fails here too. The menu bar
    // entries adjoin: the first button covers x 0 to 23, the entry with id 0 is 6 wide, and the
    // next button therefore starts at 23 + 6 = 29.
    const json expected =
        json::parse(R"({"windows": [{"template": 200, "caption": "Probe", "fullscreen": true,
        "done": true, "active": true, "focus": null, "controls": [
          {"id": 1100, "class": "Static", "text": "Greeting", "visible": true, "rect": [8, 34, 195, 13], "enabled": true},
          {"id": 1101, "class": "Static", "text": "Paints: 1", "visible": true, "rect": [8, 50, 195, 13], "enabled": true}],
        "menubar": {"buttons": [{"id": 40001, "rect": [0, 296, 23, 22]}, {"id": 0, "rect": [23, 296, 6, 22]},
                                {"id": 40002, "rect": [29, 296, 23, 22]}],
                    "button_size": [23, 22], "image_size": [16, 15]}}],
      "sip": "down", "notice": null, "sipbutton": [214, 296, 24, 22]})");
    EXPECT_EQ(run.dumps[0], expected);
}

TEST(HeadlessRun, AFormOverTheWindowIsFilledInAndEndedWithEnter) {
    // The typed word holds a two-byte UTF-8 character, a quote and a backslash, so it must survive
    // both the script reader and the JSON escaping. When changing it, note that a hex escape
    // swallows following hex digits: it ends here only because l is not one.
    ProbeRun run = RunProbe(
        "tap IDC_GREETING\n"
        "dump\n"
        "tap IDC_WORD\n"
        "type h\xC3\xA9llo \"w\\\n"
        "choose zeta\n"
        "dump\n"
        "key Enter\n"
        "dump\n",
        ScriptFrom::StandardInput);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 3u) << run.out;

    // Windows are listed from front to back, so index 0 is the form and index 1 the main window
    // behind it.
    const json& opened = run.dumps[0];
    ASSERT_EQ(opened["windows"].size(), 2u);
    const json& form = opened["windows"][0];
    EXPECT_EQ(form["template"], 201);
    EXPECT_EQ(form["fullscreen"], false);
    EXPECT_EQ(form["done"], false);
    EXPECT_EQ(form["focus"], 1) << "the OK button, first in tab order";
    EXPECT_EQ(Control(form, kPick)["items"], json::parse(R"(["Alpha", "mid", "zeta"])"));
    EXPECT_EQ(Control(form, kPick)["text"], "Alpha");
    EXPECT_EQ(Control(form, kWord)["rect"], json::parse("[92, 129, 120, 23]"));
    EXPECT_EQ(Control(opened["windows"][1], kPaints)["text"], "Paints: 1") << "not repainted under the form";

    const json& filled = run.dumps[1]["windows"][0];
    EXPECT_EQ(Control(filled, kWord)["text"], "h\xC3\xA9llo \"w\\");
    EXPECT_EQ(Control(filled, kPick)["text"], "zeta");
    EXPECT_EQ(run.dumps[1]["sip"], "up") << "the form raises the panel when its box takes the focus";

    // Enter has closed the form by now, which leaves the main window as the only entry, at index
    // 0.
    const json& after = run.dumps[2];
    ASSERT_EQ(after["windows"].size(), 1u);
    EXPECT_EQ(Control(after["windows"][0], kGreeting)["text"], "Hello, h\xC3\xA9llo \"w\\ / zeta / 1");
    EXPECT_EQ(Control(after["windows"][0], kPaints)["text"], "Paints: 2") << "repainted once the form closed";
}

TEST(HeadlessRun, AMessageBoxIsAWindowOfItsOwnUntilAnswered) {
    // The first dump is taken while the box waits for its answer, the second after the answer has
    // reached the program.
    ProbeRun run = RunProbe("toolbar ID_PROBE_ASK\ndump\nanswer yes\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 2u) << run.out;
    const json& box = run.dumps[0]["windows"][0];
    // A null template tells a message box from the probe's dialogs, which show 200 or 201 here.
    EXPECT_EQ(box["template"], nullptr);
    EXPECT_EQ(box["caption"], "Question");
    // 6 and 7 are the Windows ids IDYES and IDNO, so the focus starts on Yes.
    EXPECT_EQ(box["focus"], 6);
    ASSERT_EQ(box["controls"].size(), 3u);
    EXPECT_EQ(box["controls"][0]["id"], -1);
    EXPECT_EQ(box["controls"][0]["text"], "Keep going?");
    EXPECT_EQ(box["controls"][1]["id"], 6);
    EXPECT_EQ(box["controls"][1]["text"], "Yes");
    EXPECT_EQ(box["controls"][2]["id"], 7);
    EXPECT_FALSE(box.contains("menubar"));
    EXPECT_TRUE(run.dumps[0]["windows"][1].contains("menubar")) << "the frontmost full-screen window's";
    EXPECT_EQ(box["active"], true);
    EXPECT_EQ(run.dumps[0]["windows"][1]["active"], false) << "the window behind the box";
    EXPECT_EQ(Control(run.dumps[1]["windows"][0], kGreeting)["text"], "yes");
    EXPECT_EQ(run.dumps[1]["windows"][0]["active"], true) << "active again once the box is answered";
}

TEST(HeadlessRun, AnOkBoxOverTheFormLeavesTheFormOpenWithItsText) {
    // No word has been typed when OK is tapped, so the form answers with a box instead of closing.
    // Once that is answered, window 0 must be the form again.
    ProbeRun run = RunProbe("tap IDC_GREETING\ntap IDOK\ndump\nanswer ok\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 2u) << run.out;
    const json& box = run.dumps[0]["windows"][0];
    EXPECT_EQ(box["caption"], "Form");
    EXPECT_EQ(box["controls"][0]["text"], "Type a word first.");
    EXPECT_EQ(box["controls"][1]["id"], 1);
    const json& form = run.dumps[1]["windows"][0];
    EXPECT_EQ(form["template"], 201);
    EXPECT_EQ(form["focus"], 1) << "the focus goes back where it was";
}

TEST(HeadlessRun, TypeTakesTheRestOfTheLineAfterOneSpaceExactly) {
    // The first space after the verb is the separator and is dropped. What follows, one leading
    // space, two in the middle and one at the end, must all arrive.
    ProbeRun run = RunProbe("tap IDC_GREETING\ntap IDC_WORD\ntype  two  spaces \ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(Control(run.dumps[0]["windows"][0], kWord)["text"], " two  spaces ");
}

TEST(HeadlessRun, TheCaretKeysEditInsideTheText) {
    // Traced through: "card", then "a " typed at Home gives "a card"; End and Left put the caret
    // before the d, Delete leaves "a car", and t makes "a cart". The blank at the end of the "type
    // a " line is part of the text.
    ProbeRun run = RunProbe(
        "tap IDC_GREETING\ntap IDC_WORD\ntype card\nkey Home\ntype a \nkey End\nkey Left\n"
        "key Delete\ntype t\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 1u) << run.out;
    EXPECT_EQ(Control(run.dumps[0]["windows"][0], kWord)["text"], "a cart");
}

TEST(HeadlessRun, KeysMoveTheFocusAndTabSelectsTheWholeText) {
    // Three Tabs lead from the edit box back to it. Arriving by Tab selects "first", so typing
    // replaces it; without the selection the box would hold both words.
    ProbeRun run = RunProbe(
        "tap IDC_GREETING\ntap IDC_WORD\ntype first\nkey Tab\nkey Tab\nkey Tab\ndump\ntype second\nkey Down\n"
        "dump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 2u) << run.out;
    const json& form = run.dumps[0]["windows"][0];
    EXPECT_EQ(form["focus"], kWord) << "edit, combo, OK, edit";
    const json& retyped = run.dumps[1]["windows"][0];
    EXPECT_EQ(Control(retyped, kWord)["text"], "second");
    EXPECT_EQ(Control(retyped, kPick)["text"], "Alpha") << "Down in the edit box leaves the list alone";
}

// The selection changes the form reported on stderr, in order.
std::vector<std::string> PickChanges(const std::string& err) {
    std::vector<std::string> changes;
    std::istringstream lines(err);
    const std::string prefix = "pick changed to ";
    for (std::string line; std::getline(lines, line);) {
        // A search from position 0 can match only at the start of the line, so other output on
        // stderr is passed over.
        if (line.rfind(prefix, 0) == 0) {
            // The rest of the line is kept with its quotes, which is why the expected changes are
            // written as "\"mid\"".
            changes.push_back(line.substr(prefix.size()));
        }
    }
    return changes;
}

struct ListKeysCase {
    const char* what;
    const char* keys;  // script lines once the list has the focus
    const char* shown;
    std::vector<std::string> changes;
};

// The selection stops at both ends without wrapping, and a key that moves nothing reports nothing:
// three Downs from Alpha pass mid and zeta and then stay, so two changes are expected, not three.
TEST(HeadlessRun, UpAndDownInAFocusedListMoveItsSelectionAndTellTheDialog) {
    // The list holds Alpha, mid, zeta, Alpha selected.
    const ListKeysCase cases[] = {
        {"Down", "key Down\n", "mid", {"\"mid\""}},
        {"Down twice and Up", "key Down\nkey Down\nkey Up\n", "mid", {"\"mid\"", "\"zeta\"", "\"mid\""}},
        {"Up on the first item", "key Up\n", "Alpha", {}},
        {"Down past the last item", "key Down\nkey Down\nkey Down\n", "zeta", {"\"mid\"", "\"zeta\""}},
    };
    // The keys must work the same however the list got the focus, so each of the four cases runs
    // once per way, eight runs in all. Each run starts the probe anew, with Alpha selected.
    const struct {
        const char* what;
        const char* script;
    } focusings[] = {
        {"tapped", "tap IDC_GREETING\ntap IDC_PICK\n"},
        {"reached with Tab", "tap IDC_GREETING\ntap IDC_WORD\nkey Tab\n"},
    };
    for (const auto& focusing : focusings) {
        for (const ListKeysCase& c : cases) {
            // The checks below are shared by all combinations; the trace tells which one failed.
            SCOPED_TRACE(std::string(c.what) + ", the list " + focusing.what);
            ProbeRun run = RunProbe(std::string(focusing.script) + c.keys + "dump\n");
            ASSERT_EQ(run.exitCode, 0) << run.err;
            ASSERT_EQ(run.dumps.size(), 1u) << run.out;
            const json& form = run.dumps[0]["windows"][0];
            EXPECT_EQ(form["focus"], kPick);
            EXPECT_EQ(Control(form, kPick)["text"], c.shown);
            EXPECT_EQ(PickChanges(run.err), c.changes);
        }
    }
}

TEST(HeadlessRun, EscapeAfterTheArrowsInAListOpenedWithNoSelectionLeavesNoneSelected) {
    // Two dumps are needed because the arrow changes the selection at once. Escape must then both
    // close the list and undo that change, not merely close it.
    ProbeRun run = RunProbe("tap IDC_GREETING\ntap IDC_PICK_NONE\nkey Down\ndump\nkey Escape\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 2u) << run.out;
    const json& moved = Control(run.dumps[0]["windows"][0], kPickNone);
    EXPECT_EQ(moved["dropped"], true);
    EXPECT_EQ(moved["text"], "one") << "the arrow selects as it moves";
    const json& escaped = Control(run.dumps[1]["windows"][0], kPickNone);
    EXPECT_EQ(escaped["dropped"], false);
    EXPECT_EQ(escaped["text"], "") << "back to no selection";
}

TEST(HeadlessRun, TheEndOfTheScriptCancelsWhatIsOpenFromTheTop) {
    // The script stops with the form still open and never asks for a dump, so the evidence is the
    // line the form writes to stderr when it is destroyed.
    ProbeRun form = RunProbe("tap IDC_GREETING\ntap IDC_WORD\ntype left open\n");
    EXPECT_EQ(form.exitCode, 0) << form.err;
    EXPECT_THAT(form.err, HasSubstr("form destroyed with 2, word \"left open\""))
        << "IDCANCEL, WM_DESTROY as usual";
    EXPECT_TRUE(form.out.empty()) << "standard output carries dumps only";
    // A message box left unanswered must be closed as well, or the probe would not come to an end
    // with 0.
    ProbeRun question = RunProbe("toolbar ID_PROBE_ASK\n");
    EXPECT_EQ(question.exitCode, 0) << question.err;
}

// The line number starts at 1 and counts blank and comment lines too. dumpsBefore is how many
// dumps the lines ahead of the failing one must still have delivered.
struct FailingCase {
    const char* what;
    const char* script;
    int line;
    const char* says;
    size_t dumpsBefore;
};

TEST(HeadlessRun, ALineThatCannotBeCarriedOutStopsTheRunAndNamesItsLine) {
    const FailingCase cases[] = {
        {"an unknown verb", "dump\nfrobnicate\n", 2, "unknown verb frobnicate", 1},
        {"no such control", "tap 4242\n", 1, "no control 4242", 0},
        {"an unknown name", "# names come from the resource header\ntap IDC_NOPE\n", 2, "unknown id IDC_NOPE",
         0},
        {"no close box", "close\n", 1, "no close box", 0},
        {"no Done button", "tap IDC_GREETING\ndone\n", 2, "no Done button", 0},
        {"no message box", "answer yes\n", 1, "no message box", 0},
        {"no button of that answer", "toolbar ID_PROBE_ASK\nanswer ok\n", 2, "no ok button", 0},
        {"no focus to type into", "type words\n", 1, "no control has the focus", 0},
        {"no such key", "key Hyper\n", 1, "unknown key Hyper", 0},
        {"no such item", "tap IDC_GREETING\nchoose omega\n", 2, "no such item", 0},
        {"no such toolbar button", "toolbar 1\n", 1, "no button 1", 0},
        {"no open list to tap an item of", "tap IDC_GREETING\ntapitem 0\n", 2, "no drop-down list is open",
         0},
        {"an item number that is none", "tap IDC_GREETING\ntap IDC_PICK\ntapitem two\n", 3, "item number", 0},
        {"an item past the list", "tap IDC_GREETING\ntap IDC_PICK\ndump\ntapitem 3\n", 4,
         "no item 3 (it has 3)", 1},
        {"the input-panel button takes no argument", "sip up\n", 1, "sip takes no argument", 0},
        {"a bad wait", "wait soon\n", 1, "milliseconds", 0},
        {"a wait past any clock", "wait 99999999999999999999\n", 1, "milliseconds from 0 to 86400000", 0},
        {"a wait longer than a day", "dump\nwait 86400001\n", 2, "milliseconds", 1},
        {"a negative wait", "wait -5\n", 1, "milliseconds", 0},
        {"no pixel front end", "screenshot shot.png\n", 1, "pixel front end", 0},
        {"a line after the program ended", "done\n\n# fine\ndump\n", 4, "the program has ended", 0},
    };
    for (const FailingCase& c : cases) {
        ProbeRun run = RunProbe(c.script);
        EXPECT_EQ(run.exitCode, 3) << c.what;
        EXPECT_THAT(run.err, HasSubstr("script line " + std::to_string(c.line) + ": ")) << c.what;
        EXPECT_THAT(run.err, HasSubstr(c.says)) << c.what;
        EXPECT_EQ(run.dumps.size(), c.dumpsBefore) << c.what;
    }
}

TEST(HeadlessRun, ALineLongerThanTheCapStopsTheRunAndNamesItsLine) {
    // Three MiB of x make 3145728 bytes, well past the limit of 1048576.
    const std::string longLine = "type " + std::string(3 * 1024 * 1024, 'x');
    // A script can come from a file or from standard input, and the limit must hold for both.
    for (ScriptFrom from : {ScriptFrom::File, ScriptFrom::StandardInput}) {
        ProbeRun run = RunProbe("dump\n" + longLine + "\ndump\n", from);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_THAT(run.err, HasSubstr("script line 2: the line is longer than 1048576 bytes"));
        EXPECT_EQ(run.dumps.size(), 1u) << "nothing after the over-long line runs";
    }
    // After the end, an over-long line is a line like any other.
    ProbeRun after = RunProbe("done\n" + longLine);
    EXPECT_EQ(after.exitCode, 3);
    EXPECT_THAT(after.err, HasSubstr("script line 2: the program has ended"));
}

TEST(HeadlessRun, AProgramWithThePixelFrontEndWritesScreenshots) {
    std::filesystem::path folder = FreshFolder();
    std::filesystem::path shot = folder / "form.png";
    // Screenshots need the program built with pixels; the default probe refuses the same verb, as
    // the table of failing lines shows.
    ProbeRun run = RunProbe("tap IDC_GREETING\nscreenshot " + shot.string() + "\n", ScriptFrom::File, "",
                            VNR_PROBE_PIXELS);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream png(shot, std::ios::binary);
    // Zeroed so that a missing or short file compares as a mismatch instead of reading unset
    // bytes.
    char signature[8] = {};
    png.read(signature, 8);
    // Only the eight signature bytes are compared. Both strings are given their length, since the
    // buffer has no terminating zero.
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::filesystem::remove_all(folder);
}

TEST(HeadlessRun, DoneEndsTheProgramWithItsOwnExitCode) {
    // The wait before "done" shows that a script goes on after a wait that runs out.
    ProbeRun run = RunProbe("wait 1\ndone\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(HeadlessRun, AProgramThatEndsThroughItsMessageLoopExitsWithTheCodeItQuitWith) {
    ProbeRun run = RunProbe("", ScriptFrom::File, "", VNR_QUIT_PROBE);
    // 3 is also the code of a failed script line, so the empty stderr below is what proves that
    // the program quit with it by itself.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "");
}

// The probe is spawned by hand here because its standard output must be a pipe that has no reader.
TEST(HeadlessRun, AClosedStandardOutputFailsTheDumpLineInsteadOfKillingTheProgram) {
    std::filesystem::path folder = FreshFolder();
    std::filesystem::path script = folder / "script.txt";
    std::filesystem::path err = folder / "err.txt";
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the probe starts.
    std::ofstream(script) << "dump\n";
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that adddup2 makes
    // on standard output does not carry the flag.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    close(out[0]);  // nobody reads the dumps
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // SIGPIPE as a shell would leave it, whatever this test process does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set of default signals above is ignored, and the child could inherit
    // an ignored SIGPIPE, which would hide the very death this test looks for.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = {VNR_PROBE,    "--device", (folder / "device").string(),
                                     "--headless", "--script", script.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    // The list ends with a null pointer.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, 0 on success, and does not report through
    // errno.
    ASSERT_EQ(posix_spawn(&pid, VNR_PROBE, &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A program killed by SIGPIPE fails here. The write has to come back as an error, which then
    // ends the run with 3 like any other failing line.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream errFile(err);
    std::stringstream errText;
    errText << errFile.rdbuf();
    EXPECT_THAT(errText.str(), HasSubstr("script line 1: cannot write the dump to standard output"));
    std::filesystem::remove_all(folder);
}

struct ArgsCase {
    const char* what;
    const char* args;
    int exitCode;
    const char* out;
    const char* err;
};

// The exit codes tell the stages apart: 2 for a command line or script file that cannot be used, 1
// when start-up fails as in the next test, and 3 for a script line that fails.
TEST(ProgramStart, TheCommandLineIsReadBeforeAnythingStarts) {
    const ArgsCase cases[] = {
        {"help", "--help", 0, "--script FILE", ""},
        {"version", "--version", 0, "Velnora", ""},
        {"an unknown option", "--colour", 2, "", "usage: vnr_probe"},
        {"a script that cannot be read", "--headless --script /nonexistent/script", 2, "",
         "cannot read the script"},
    };
    for (const ArgsCase& c : cases) {
        ProbeRun run = RunProbeWith(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_THAT(run.out, HasSubstr(c.out)) << c.what;
        EXPECT_THAT(run.err, HasSubstr(c.err)) << c.what;
    }
}

TEST(ProgramStart, ARegistryThatCannotBeUsedEndsStartUpBeforeAnyWindow) {
    std::filesystem::path device = FreshFolder();
    // The probe is given this folder as its device, so it finds a file that exists but is no
    // database.
    std::ofstream(device / "registry.db", std::ios::binary)
        << "this is not a database, just some text long enough";
    ProbeRun run = RunProbe("dump\n", ScriptFrom::File, device.string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr("registry.db"));
    EXPECT_TRUE(run.dumps.empty());
    std::filesystem::remove_all(device);
}

}  // namespace
}  // namespace vnr::test

namespace vnr::test {
namespace {

using ::testing::HasSubstr;

// An end signal while the script waits ends the program from the top, as
// the end of the script does (the form's IDCANCEL and WM_DESTROY run), and
// the exit status says which signal it was.
TEST(HeadlessRun, AnEndSignalCancelsWhatIsOpenFromTheTopAndSaysWhichSignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::filesystem::path folder = FreshFolder();
        const std::filesystem::path script = folder / "script.txt";
        const std::filesystem::path err = folder / "err.txt";
        // The long wait keeps the probe alive until the signal arrives. The dump after it must
        // never appear, and the one before it tells the test how far the script has got.
        std::ofstream(script) << "tap IDC_GREETING\ntap IDC_WORD\ntype left open\ndump\nwait 60000\ndump\n";
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> args = {VNR_PROBE,    "--device", (folder / "device").string(),
                                         "--headless", "--script", script.string()};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, VNR_PROBE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end has to go, or the loop that reads the rest would
        // never see the end of the pipe.
        close(out[1]);
        // The first dump comes just before the wait.
        std::string dumped;
        char c = 0;
        while (dumped.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) dumped += c;
        ASSERT_NE(dumped.find("left open"), std::string::npos) << dumped;
        // Sent only after the dump has been read, so the form is known to be open with its text in
        // place.
        ASSERT_EQ(kill(pid, signal), 0);
        std::string rest;
        // Reads until the probe has closed its output, before waiting for it, so that it cannot
        // block on a full pipe.
        for (ssize_t n; (n = read(out[0], &c, 1)) > 0;) rest += c;
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // The probe must exit by itself and not die of the signal. It reports as shells do: SIGHUP
        // gives 129, SIGINT 130 and SIGTERM 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(rest, "") << "no line after the wait ran";
        std::ifstream errFile(err);
        std::stringstream errText;
        errText << errFile.rdbuf();
        EXPECT_THAT(errText.str(), HasSubstr("form destroyed with 2, word \"left open\""));
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace vnr::test
