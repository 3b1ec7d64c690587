// vnr-card: the cards of a device from the command line, in and out as
// vCards and as a QR code, and kept in step with a CardDAV address book.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/CommandLine.h"
#include "platform/base/Folders.h"
#include "platform/base/TerminalText.h"
#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"
#include "store/CardFaceLines.h"
#include "store/CardStore.h"
#include "tools/vnr-card/CardImport.h"
#include "tools/vnr-card/CardOutbox.h"
#include "tools/vnr-card/CardReceiver.h"
#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/CharacterSet.h"
#include "tools/vnr-card/QrCode.h"
#include "tools/vnr-card/SyncCommand.h"
#include "tools/vnr-card/VCardReader.h"
#include "tools/vnr-card/VCardWriter.h"

namespace {

// Names and values come from files anyone may have sent: they are written as
// stored into files and pipes, and escaped on a terminal, where control
// characters would act (ESC [, OSC 52).
std::string Shown(std::FILE* stream, const std::string& text) {
    // The stream passed must be the one the text is then written to, since it decides whether
    // anything is escaped.
    return vnr::ForStream(stream, text);
}

// The same for a card line, whose line breaks (the Street Addr line has five)
// stay line breaks on a terminal too.
std::string ShownLines(std::FILE* stream, const std::string& text) {
    return vnr::IsTerminal(stream) ? vnr::EscapedLinesForTerminal(text) : text;
}

using namespace vnr::cardtool;

// Doubles as "go on" in RequireRegistry and ChooseCardArgument: their callers return any other
// value as the exit code of the command.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageLine =
    "usage: vnr-card [--device DIR] COMMAND ...\n"
    "       commands: list, show, export, import, qr, sync, receive, outbox; see vnr-card --help\n";

// The delimiter "help" is needed because the text itself holds a parenthesis followed by a quote,
// as in " (2)", which would end a plain raw string. Backslashes stand as typed, so \x1b is printed
// as four characters.
constexpr const char* kHelp = R"help(usage: vnr-card [--device DIR] COMMAND ...

Shows the business cards of a device folder and takes them in and out as
vCards (.vcf) and as a QR code. CARD is a card name, compared without regard
to case, or --default for the default card (the values of the card root).

Commands:
  list
      The card names, sorted as the card picker sorts them, then the
      default card, marked with '*'.
  show CARD
      The thirteen lines of the card face, as the card window composes
      them (the Street Addr line holds five line breaks).
  export CARD|--all [--format 2.1|3.0|4.0] [FILE|-]
      Writes one card, or every card, as vCards into one file, or to
      standard output (the default). --all writes the named cards in list
      order, then the default card when it holds any value, as --default
      writes it: without X-VELNORA-CARD, so that an import names it by its
      FN (its name parts), else its company, e-mail address or number. 3.0 (the default) and 4.0 are UTF-8
      with ',' ';' '\' and line breaks escaped; 2.1 is written as a beam
      writes it (quoted-printable UTF-8 where needed). On a terminal,
      control characters are shown escaped (\x1b), as show does.
  import FILE|- [--as NAME] [--replace|--skip-existing] [--charset NAME]
         [--quiet]
      Reads a vCard 2.1, 3.0 or 4.0 file (or standard input; UTF-8, or
      UTF-16 with a byte order mark) into new cards: N, FN, ORG, TITLE, TEL
      by type, EMAIL, URL, ADR and NOTE become the 24 values of a card; of
      several values of one kind the PREF one, then the work one, then the
      first is taken, and the others are listed as left out (--quiet
      silences that list). Texts longer than a card value holds are cut,
      with a warning. A card a Velnora beam sent comes back as it went out.
      The card's name is NAME, else the one a vnr-card export wrote, else
      its FN, else its name parts, else its company, e-mail address or
      number. A name that comes twice, or that is a card already, gets
      " (2)", " (3)"...; --replace replaces the card instead, and
      --skip-existing keeps it. Text that names no character set and is
      not UTF-8 is read as --charset NAME (any name iconv knows), else as
      Windows-1252 with a warning. A malformed file is refused with its
      line and nothing is written; a card that cannot be taken is skipped
      with a line saying why, and the others are imported.
  qr CARD [FILE.png]
      The card as a vCard 3.0 in a QR code: written as a PNG (- for
      standard output, a file or a pipe), or drawn in the terminal with
      block characters.
  sync [--server URL] [--book NAME] [--user NAME] [--password-command CMD]
       [--ca FILE] [--allow-http] [--prefer server|device] [--dry-run]
      One two-way sync of the named cards with a CardDAV address book. URL
      is the address book itself or the server's base, from which the book
      is found (--book NAME picks one by name, else the first). The settings
      are kept in DIR/sync/profile, so that a plain "vnr-card sync" repeats
      the last one. The password comes from the first line that CMD prints
      (run by /bin/sh), else the Secret Service, else a prompt on the
      terminal; it is never kept. HTTPS is verified (--ca FILE for a
      private CA); plain HTTP goes only to this machine unless --allow-http
      is given. A card changed on both sides stays as it is here, and the
      server's version comes in beside it as "NAME (from server)";
      --prefer server|device takes one side instead. --dry-run says what
      would be done and changes nothing.
  receive [--listen HOST:PORT | --bluetooth] [--once] [--import]
      Takes cards that another device beams (OBEX Object Push of
      text/x-vcard, or a .vcf name, up to 1 MiB) over TCP on HOST:PORT
      (default 127.0.0.1:650; port 0 takes a free one, said on standard
      error), or with --bluetooth through BlueZ's OBEX service. Each card
      is written whole into DEVICE/inbox (no file replaced) and named on
      one line; --import takes it in as import does; --once ends after the
      first card. A connection has 30 seconds.
  outbox [--send [--beam-to TARGET]]
      The cards whose beam did not reach the device, waiting in
      DEVICE/infrared/unsent; --send sends each again, to TARGET or where
      vnr would beam (VELNORA_BEAM_TO, else the device's setting, else the
      outbox folder), and removes what was sent.

Options:
  --device DIR    the device folder whose registry.db is used (default:
                  VELNORA_DEVICE, else $XDG_DATA_HOME/velnora/device, that is
                  ~/.local/share/velnora/device)
  --help          this text
  --version       the version

Commands that only read (list, show, export, qr) never create a registry;
on a folder that holds none they say so and fail.
Exit status: 0 done, 1 failed (an import that skipped a card, after the line
"imported N cards, skipped M"), 2 wrong usage, 3 (sync) done with conflicts.
)help";

// Prints the problem and the short usage to standard error, which keeps the output of a command
// free of messages, and returns the exit code so that a caller can report and leave in one
// statement.
int Usage(const std::string& problem) {
    std::cerr << "vnr-card: " << Shown(stderr, problem) << "\n" << kUsageLine;
    return kUsage;
}

// For a command that was well formed but could not be carried out; unlike Usage it does not print
// the usage line.
int Failed(const std::string& problem) {
    std::cerr << "vnr-card: " << Shown(stderr, problem) << "\n";
    return kFailed;
}

std::optional<CString> Utf16Argument(const std::string& argument) {
    // Checked before the conversion, so that a card name from the command line is either taken
    // whole or refused; callers report nullopt as wrong usage.
    if (!vnr::IsValidUtf8(argument)) {
        return std::nullopt;
    }
    return CString(vnr::Utf8ToUtf16(argument));
}

// A command's words after its name: its options and its arguments.
using Arguments = vnr::ParsedOptions;

bool ParseArguments(const std::vector<std::string>& words, std::initializer_list<vnr::OptionSpec> specs,
                    Arguments& arguments, std::string& problem) {
    // Options may follow a command's arguments, as in "export Work --format 2.1 out.vcf", whereas
    // main stops its own parse at the command. On false, problem holds the text for Usage.
    return vnr::ParseOptions(words, specs, vnr::ArgumentsEnd::AtLastWord, arguments, problem);
}

constexpr vnr::OptionValue kValue = vnr::OptionValue::Required;

// The card that CARD (a name, or --default) names.
struct CardChoice {
    // CARD_ROOT itself for the default card, a key below it for a named one.
    CString key;
    CString name;  // empty for the default card
};

// A command that reads cards on a folder without a registry was most likely
// given the wrong --device: it says so rather than showing no cards.
int RequireRegistry() {
    // The folder that main has set with UseFolder, so this must not run before that call.
    const std::filesystem::path folder = vnr::registry::CurrentFolder();
    if (std::filesystem::exists(folder / "registry.db")) {
        return kDone;
    }
    return Failed(folder.string() +
                  " holds no registry (registry.db), so no cards; is it the device folder?");
}

// Takes the card from --default or the first positional argument.
int ChooseCardArgument(Arguments& arguments, const std::string& command, CardChoice& choice) {
    // Comes before the card is looked at, so a wrong folder is reported as such and not as an
    // unknown card.
    if (const int result = RequireRegistry(); result != kDone) {
        return result;
    }
    // No word is taken from the arguments here: in "export --default out.vcf" the file name is
    // still the first one left. The choice's name stays empty, which marks the default card.
    if (arguments.Has("--default")) {
        if (!CardRootExists()) {
            return Failed("there is no card root, and so no default card, on this device");
        }
        choice.key = CARD_ROOT;
        return kDone;
    }
    if (arguments.arguments.empty()) {
        return Usage(command + " needs a card name or --default");
    }
    const std::string word = arguments.arguments.front();
    // Taking the word out leaves the rest to the command: export and qr then find their FILE at
    // index 0, and show refuses whatever remains.
    arguments.arguments.erase(arguments.arguments.begin());
    const std::optional<CString> name = Utf16Argument(word);
    if (!name) {
        return Usage("the card name is not valid UTF-8");
    }
    const std::optional<CString> key = FindCardKey(*name);
    if (!key) {
        return Failed("no card named \"" + word + "\"");
    }
    choice.key = *key;
    // The name is what follows the last backslash of the key that was found, not the word as
    // typed; the lookup ignores case, so the two may differ.
    choice.name = key->Mid(key->ReverseFind(u'\\') + 1);
    return kDone;
}

int List(const std::vector<std::string>& words) {
    if (!words.empty()) {
        return Usage("list takes no arguments");
    }
    if (const int result = RequireRegistry(); result != kDone) {
        return result;
    }
    // Held until the function returns, so that the names and the line for the default card come
    // from the same state of the registry.
    vnr::registry::ReadSnapshot snapshot;
    for (const CString& name : SortedCardNames()) {
        // The two blanks line the names up with the text after "* ".
        std::cout << "  " << Shown(stdout, name.ToUtf8()) << '\n';
    }
    if (CardRootExists()) {
        std::cout << "* (default card)\n";
    }
    return kDone;
}

int Show(const std::vector<std::string>& words) {
    Arguments arguments;
    std::string problem;
    if (!ParseArguments(words, {{"--default"}}, arguments, problem)) {
        return Usage(problem);
    }
    // Every value of the card as one moment left them.
    vnr::registry::ReadSnapshot snapshot;
    // The snapshot is taken before the lookup, so the key found here and the values read under it
    // belong to the same state.
    CardChoice card;
    if (const int result = ChooseCardArgument(arguments, "show", card); result != kDone) {
        return result;
    }
    // The card's own word is gone by now, so anything left is one too many; with --default even a
    // single word is.
    if (!arguments.arguments.empty()) {
        return Usage("show takes one card");
    }
    CRegistry reg;
    for (const CardFaceLine& line : g_aCardFaceLines) {
        std::cout << ShownLines(stdout, ComposeCardFaceLine(line, reg, card.key).ToUtf8()) << '\n';
    }
    return kDone;
}

// An absent option means 3.0, while nullopt means a format that is not known; the caller must tell
// the two apart and refuse the second.
std::optional<VCardVersion> FormatArgument(const Arguments& arguments) {
    if (!arguments.Has("--format")) {
        return VCardVersion::V30;
    }
    // Has was true and the option requires a value, so there is one to dereference.
    const std::string format = *arguments.Value("--format");
    if (format == "2.1") {
        return VCardVersion::V21;
    }
    if (format == "3.0") {
        return VCardVersion::V30;
    }
    if (format == "4.0") {
        return VCardVersion::V40;
    }
    return std::nullopt;
}

int Export(const std::vector<std::string>& words) {
    Arguments arguments;
    std::string problem;
    if (!ParseArguments(words, {{"--all"}, {"--default"}, {"--format", kValue}}, arguments, problem)) {
        return Usage(problem);
    }
    // Checked before the registry is touched, so a bad format is reported as wrong usage even on a
    // folder without cards.
    const std::optional<VCardVersion> version = FormatArgument(arguments);
    if (!version) {
        return Usage("--format takes 2.1, 3.0 or 4.0");
    }
    // Every card and every value of one moment, whatever another program writes meanwhile.
    vnr::registry::ReadSnapshot snapshot;
    std::vector<CardChoice> cards;
    if (arguments.Has("--all")) {
        if (arguments.Has("--default")) {
            return Usage("give --all or --default, not both");
        }
        // ChooseCardArgument makes this check for a single card; with --all it is not called, so
        // the check is repeated here.
        if (const int result = RequireRegistry(); result != kDone) {
            return result;
        }
        for (const CString& name : SortedCardNames()) {
            // The names come from the registry itself, so the key is put together directly,
            // without a lookup.
            cards.push_back({CString(CARD_ROOT) + u"\\" + name, name});
        }
        // The default card last, as list shows it, and as export --default
        // writes it: without a card name, so that an import names it by its FN.
        if (CardRootExists()) {
            const CardValues values = ReadCardValues(CARD_ROOT);
            // A card root can exist with every value empty. list still shows the default card
            // then, but here it would add a vCard that says nothing, so it is compared with a
            // fresh CardValues and left out.
            if (values != CardValues{}) {
                cards.push_back({CARD_ROOT, CString()});
            }
        }
    } else {
        CardChoice card;
        if (const int result = ChooseCardArgument(arguments, "export", card); result != kDone) {
            return result;
        }
        cards.push_back(card);
    }
    // With a single card its word has been removed, and with --all none was there, so in both
    // cases at most the FILE may remain.
    if (arguments.arguments.size() > 1) {
        return Usage("export takes one card (or --all) and one FILE");
    }
    std::string bytes;
    // All cards are composed in memory before the output is opened, and they simply follow one
    // another, each with its own BEGIN:VCARD and END:VCARD.
    for (const CardChoice& card : cards) {
        bytes += ComposeCardVCard(ReadCardValues(card.key), card.name.View(), *version);
    }
    // A missing FILE becomes "-", so that standard output takes one path whether it was named or
    // not.
    const std::string file = arguments.arguments.empty() ? std::string("-") : arguments.arguments[0];
    // A terminal shows the cards with their control characters escaped; a
    // file or a pipe gets the vCards exactly.
    if (file == "-") {
        bytes = ShownLines(stdout, bytes);
    }
    if (!vnr::WriteWholeFile(file, bytes, problem)) {
        return Failed(problem);
    }
    return kDone;
}

// What an import did, said as import says it; its exit code.
int Reported(const ImportResult& result, bool quiet) {
    // Messages go to standard error and the imported names to standard output, so a pipe gets the
    // names alone. quiet drops the LeftOut messages; warnings and skipped cards are still told.
    for (const ImportMessage& message : result.messages) {
        if (!quiet || message.kind != ImportMessage::Kind::LeftOut) {
            std::cerr << "vnr-card: " << Shown(stderr, message.text) << '\n';
        }
    }
    // Both conditions are needed: an import that wrote nothing but carries no failure text goes on
    // to its summary and its own exit code.
    if (!result.written && !result.failure.empty()) {
        return Failed(result.failure + "\nvnr-card: nothing was imported");
    }
    for (const std::u16string& name : result.imported) {
        std::cout << "imported " << Shown(stdout, vnr::Utf16ToUtf8(name)) << '\n';
    }
    if (const std::string summary = result.Summary(); !summary.empty()) {
        std::cerr << "vnr-card: " << summary << '\n';
    }
    // The result decides the code, because an import can write some cards and still count as
    // failed when it skipped others.
    return result.ExitCode();
}

int Import(const std::vector<std::string>& words) {
    Arguments arguments;
    std::string problem;
    if (!ParseArguments(
            words, {{"--as", kValue}, {"--replace"}, {"--skip-existing"}, {"--charset", kValue}, {"--quiet"}},
            arguments, problem)) {
        return Usage(problem);
    }
    // Unlike export, import wants its "-" spelled out: with no argument it prints the usage and
    // does not wait for standard input.
    if (arguments.arguments.size() != 1) {
        return Usage("import takes FILE (or - for standard input)");
    }
    if (arguments.Has("--replace") && arguments.Has("--skip-existing")) {
        return Usage("give --replace or --skip-existing, not both");
    }
    ImportOptions options;
    const std::string& file = arguments.arguments[0];
    // A label for the input; the reading below goes by file, where "-" keeps its meaning.
    options.source = file == "-" ? std::string("standard input") : file;
    if (arguments.Has("--as")) {
        const std::optional<CString> name = Utf16Argument(*arguments.Value("--as"));
        if (!name) {
            return Usage("the card name is not valid UTF-8");
        }
        options.name = std::u16string(name->View());
    }
    if (arguments.Has("--charset")) {
        options.charset = *arguments.Value("--charset");
        // Tested before the input is read, so a misspelt name is wrong usage and not a failure
        // halfway through an import.
        if (!KnowsCharacterSet(options.charset.c_str())) {
            return Usage("--charset: the character set " + options.charset + " is not known");
        }
    }
    // Both options together were refused above, so the order of these tests does not matter; with
    // neither, a card whose name is taken gets a new name.
    options.existing = arguments.Has("--replace")         ? ExistingCards::Replace
                       : arguments.Has("--skip-existing") ? ExistingCards::Skip
                                                          : ExistingCards::Rename;
    std::string bytes;
    // The whole input is in memory before ImportVCards starts, so a read that fails leaves the
    // cards as they were.
    if (!vnr::ReadWholeFile(file, bytes, problem)) {
        return Failed(problem);
    }
    return Reported(ImportVCards(bytes, options), arguments.Has("--quiet"));
}

int Qr(const std::vector<std::string>& words) {
    Arguments arguments;
    std::string problem;
    if (!ParseArguments(words, {{"--default"}}, arguments, problem)) {
        return Usage(problem);
    }
    // Every value of the card as one moment left them.
    vnr::registry::ReadSnapshot snapshot;
    CardChoice card;
    if (const int result = ChooseCardArgument(arguments, "qr", card); result != kDone) {
        return result;
    }
    if (arguments.arguments.size() > 1) {
        return Usage("qr takes one card and an optional FILE.png");
    }
    // The default card has an empty name here, so its code carries no card name property.
    const std::string text = ComposeCardVCard(ReadCardValues(card.key), card.name.View(), VCardVersion::V30);
    const std::optional<QrModules> code = EncodeQr(text);
    if (!code) {
        // The size is that of the finished UTF-8 text with its property names, escapes and folds,
        // so a card with far fewer than 2953 characters of its own can still be too large.
        return Failed("the card's vCard (" + std::to_string(text.size()) +
                      " bytes) is too large for a QR code (at most 2953)");
    }
    if (arguments.arguments.empty()) {
        std::cout << QrBlocks(*code, ::isatty(STDOUT_FILENO) == 1);
        // Output may wait in a buffer, and a full disk or a closed pipe shows only when it is
        // written; without the flush the test below could report success too early.
        std::cout.flush();
        return std::cout ? kDone : Failed("cannot write to standard output");
    }
    // A PNG's bytes would act on a terminal as control characters.
    if (arguments.arguments[0] == "-" && vnr::IsTerminal(stdout)) {
        return Failed("standard output is a terminal; give FILE.png, or no FILE to see the code here");
    }
    std::string png;
    // The order matters: when the PNG cannot be made, || stops before the file is written, and
    // problem holds the text of whichever step failed.
    if (!QrPng(*code, png, problem) || !vnr::WriteWholeFile(arguments.arguments[0], png, problem)) {
        return Failed(problem);
    }
    return kDone;
}

int Sync(const std::vector<std::string>& words) {
    Arguments arguments;
    std::string problem;
    if (!ParseArguments(words,
                        {{"--server", kValue},
                         {"--book", kValue},
                         {"--user", kValue},
                         {"--password-command", kValue},
                         {"--ca", kValue},
                         {"--allow-http"},
                         {"--prefer", kValue},
                         {"--dry-run"}},
                        arguments, problem)) {
        return Usage(problem);
    }
    if (!arguments.arguments.empty()) {
        return Usage("sync takes no card or file; unexpected " + arguments.arguments[0]);
    }
    SyncArguments sync;
    // Leaves the field unset when the option is absent, so that "not given" stays distinct from an
    // empty value; a plain "sync" can then fall back on the settings kept from the last one.
    auto take = [&arguments](const char* name, std::optional<std::string>& field) {
        if (arguments.Has(name)) {
            field = arguments.Value(name);
        }
    };
    take("--server", sync.server);
    take("--book", sync.bookName);
    take("--user", sync.user);
    take("--password-command", sync.passwordCommand);
    take("--ca", sync.caFile);
    sync.allowHttp = arguments.Has("--allow-http");
    sync.options.dryRun = arguments.Has("--dry-run");
    // Without the option, prefer keeps the default of the sync options; a word other than the two
    // known ones is refused before any sync starts.
    if (arguments.Has("--prefer")) {
        const std::string prefer = *arguments.Value("--prefer");
        if (prefer == "server") {
            sync.options.prefer = Prefer::Server;
        } else if (prefer == "device") {
            sync.options.prefer = Prefer::Device;
        } else {
            return Usage("--prefer takes server or device");
        }
    }
    std::string usageProblem;
    const int result = RunSyncCommand(sync, usageProblem);
    // kUsage is the one result that comes with a text still to be printed. Other codes pass
    // through unchanged, among them the 3 for conflicts, which has no constant here.
    return result == kUsage ? Usage(usageProblem) : result;
}

// The device folder the command works on, as the registry uses it.
std::filesystem::path g_deviceFolder;

// A received card is taken in by the rules of the import command; a name
// that is a card already gets " (2)", as a file imported twice does.
int ImportReceivedCard(const std::filesystem::path& file) {
    std::string bytes;
    std::string problem;
    if (!vnr::ReadWholeFile(file.string(), bytes, problem)) {
        return Failed(problem);
    }
    ImportOptions options;
    // Messages name the file without its folder. The other options stay at their defaults, so no
    // card name and no character set are forced on what was received.
    options.source = file.filename().string();
    // Not quiet: values left out of a received card are reported too.
    return Reported(ImportVCards(bytes, options), false);
}

int Receive(const std::vector<std::string>& words) {
    // The import is handed over as a function, so the receiver can take a card in without knowing
    // how this program reports an import.
    return RunReceive(words, g_deviceFolder, ImportReceivedCard);
}

int Outbox(const std::vector<std::string>& words) {
    return RunOutbox(words, g_deviceFolder);
}

// run gets the words after the command's name, and what it returns becomes the exit status of the
// program.
struct CommandEntry {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

// A new command needs its entry here as well as its place in kUsageLine and kHelp, which are not
// built from this table.
const CommandEntry kCommands[] = {
    {"list", List}, {"show", Show}, {"export", Export},   {"import", Import},
    {"qr", Qr},     {"sync", Sync}, {"receive", Receive}, {"outbox", Outbox},
};

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is left out, so indexes such as global.command count from the first
    // word after it.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vnr::ParsedOptions global;
    if (std::string problem; !vnr::ParseOptions(
            arguments, {{"--help", vnr::OptionValue::None, "-h"}, {"--version"}, {"--device", kValue}},
            vnr::ArgumentsEnd::AtCommand, global, problem)) {
        return Usage(problem);
    }
    // Answered before a command is asked for and before the device folder is touched, so --help
    // and --version work without either.
    if (global.Has("--help")) {
        std::cout << kHelp;
        return kDone;
    }
    if (global.Has("--version")) {
        std::cout << "vnr-card " << VNR_VERSION << "\n";
        return kDone;
    }
    const std::optional<std::string> device = global.Value("--device");
    const std::size_t next = global.command;
    // The index equals the size when nothing but options was given.
    if (next >= arguments.size()) {
        return Usage("no command given");
    }
    const CommandEntry* entry = nullptr;
    for (const CommandEntry& candidate : kCommands) {
        // The names must match exactly, in lower case and in full. They are all different, so at
        // most one entry matches and the loop needs no break.
        if (arguments[next] == candidate.name) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        return Usage("unknown command " + arguments[next]);
    }
    // For "--device D show Work" next is 2, so rest holds just "Work".
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        arguments.end());

    // Set before any command runs because Receive and Outbox read it; --device wins over the
    // default folder.
    g_deviceFolder = device ? std::filesystem::path(*device) : vnr::DefaultDeviceFolder();
    // Must precede CheckDatabase and the command, since both work on the folder chosen here.
    vnr::registry::UseFolder(g_deviceFolder);
    const std::string problem = vnr::registry::CheckDatabase();
    // An empty text means that the registry can be used; otherwise no command is started.
    if (!problem.empty()) {
        return Failed(problem);
    }
    return entry->run(rest);
}
