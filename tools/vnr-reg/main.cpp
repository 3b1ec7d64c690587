// vnr-reg: the registry of a device (or of the desktop) from the command line.

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/CommandLine.h"
#include "platform/base/Folders.h"
#include "platform/base/NameRule.h"
#include "platform/base/TerminalText.h"
#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "platform/registry/Backup.h"
#include "platform/registry/Diagnostics.h"
#include "platform/registry/Registry.h"
#include "platform/registry/WriteCheck.h"
#include "tools/vnr-reg/KeyPath.h"
#include "tools/vnr-reg/RegFile.h"
#include "tools/vnr-reg/RegistryTree.h"
#include "tools/vnr-reg/ValueText.h"

namespace {

using vnr::regtool::KeyPath;

// These are the exit statuses the help text promises. Commands return them and main passes them
// on; EnsureWritable also uses kDone to mean that the command may go on.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Follows each usage error on standard error, while the full help goes to standard output. The
// command names are repeated here by hand, so a change to kCommands needs one here too.
constexpr const char* kUsageLine =
    "usage: vnr-reg [--device DIR | --desktop [DIR]] COMMAND ...\n"
    "       commands: query, set, delete, export, import, backup, check; see vnr-reg --help\n";

// A raw string, so the backslashes in key paths and in \x1b are printed as they stand. The text
// decides nothing: what is accepted is set by kCommands, the option table in main and the checks
// in each command.
constexpr const char* kHelp = R"(usage: vnr-reg [--device DIR | --desktop [DIR]] COMMAND ...

Reads and changes the registry of a device folder (or of the desktop folder).
KEY is a full path such as HKEY_CURRENT_USER\Software\VNR\Home; the roots are
HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (HKCU and HKLM for short). An empty
VALUE ("") names the key's default value, shown as (default).

Commands:
  query KEY [VALUE]
      Prints the key's values, one line each as NAME<TAB>TYPE<TAB>DATA
      (strings as text up to the first null, dwords in decimal, other data as
      hex pairs), then the full path of each sub-key. With VALUE, prints that
      value only. On a terminal, control characters in names and data are
      shown escaped (\x1b, \t); a file or a pipe gets them as stored.
  set KEY VALUE (--sz TEXT | --expand-sz TEXT | --dword N | --binary HEX)
      Writes one value, creating KEY and its parents when they are missing.
      --sz and --expand-sz write the text and one terminator; --dword takes
      decimal or 0x hex; --binary takes hex pairs, with optional commas or
      spaces between them.
  delete KEY [VALUE]
      Deletes the key with all its values and sub-keys (a root cannot be
      deleted), or only the value VALUE.
  export [KEY] FILE|-
      Writes KEY and everything below it (without KEY: both roots) as a .reg
      file ("Windows Registry Editor Version 5.00", UTF-16LE, CRLF), to FILE or
      to standard output; a terminal is shown it as text, control
      characters escaped as query shows them. Strings that are exactly one
      text and its terminator are written as text, all other data in hex,
      so that every byte comes back on import. A name with a line break of
      any kind (LF, VT, FF, CR, U+0085, U+2028, U+2029) or of blanks only,
      which set and import refuse and another program may have made, is
      left out, said on standard error, and the rest written.
  import FILE|-
      Merges a .reg file (UTF-16LE with a byte order mark, or UTF-8) into the
      registry: [KEY] creates a key, [-KEY] deletes one, "name"=- deletes a
      value. The whole file is checked first; a malformed file is refused
      with its line number and nothing is imported. REGEDIT4 files, files
      cut short (a last line without its line end, hex data ending on a
      comma) and lines of more than 4194304 characters are refused.
  check
      Runs SQLite's full check over the registry: every page, every row
      and every index against its table (opening the registry reads each
      page's checksum, which finds damage to a page, but not rows that
      disagree with their index). Prints "ok", or what it found; exit
      status 1 when it found anything or the registry cannot be opened.
  backup [--replace] FILE
      Writes a whole copy of the registry to FILE: every key and value in
      one consistent state, even while programs write to it. The copy is a
      registry.db that needs no other file. FILE must not exist yet;
      --replace replaces a file that is there, once the copy is complete.
      To restore it, while no program runs on the device: remove the
      device's registry.db-wal and registry.db-shm if they are there, and
      copy FILE to the device folder as registry.db.

Options:
  --device DIR    the device folder whose registry.db is used (default:
                  VELNORA_DEVICE, else $XDG_DATA_HOME/velnora/device, that is
                  ~/.local/share/velnora/device)
  --desktop [DIR] the desktop folder instead; without DIR, VELNORA_DESKTOP,
                  else $XDG_DATA_HOME/velnora/desktop (a folder named like a
                  command is written with a slash: ./query)
  --help          this text
  --version       the version

Commands that only read (query, export, backup, check) never create a registry.
A command that changes the registry first checks that it can be written;
if not, it says which folder or file and why, and changes nothing.
Exit status: 0 done, 1 failed, 2 wrong usage.
)";

// Messages name keys and values as stored; on a terminal they are escaped.
int Usage(const std::string& problem) {
    std::cerr << "vnr-reg: " << vnr::ForStream(stderr, problem) << "\n" << kUsageLine;
    return kUsage;
}

// What the registry itself says of a failure, held back so that it joins
// the command's own line instead of coming as a line of its own.
vnr::registry::HeldDiagnostics* g_registrySaid = nullptr;
// Set once the registry's own words have been added to a failure line. Failed then does not add
// them again, and main does not print them a second time at the end.
bool g_registrySaidShown = false;

// Prints one line and returns kFailed, so a command can end with it directly. When the registry
// reported something, its summary follows in parentheses, as in "vnr-reg: KEY: access denied
// (summary)". The pointer is null until main sets it, hence the test.
int Failed(const std::string& problem) {
    std::cerr << "vnr-reg: " << vnr::ForStream(stderr, problem);
    if (g_registrySaid != nullptr && !g_registrySaid->Empty() && !g_registrySaidShown) {
        std::cerr << " (" << vnr::ForStream(stderr, g_registrySaid->Summary()) << ")";
        g_registrySaidShown = true;
    }
    std::cerr << "\n";
    return kFailed;
}

// Before a command changes anything. kDone when it can go on.
int EnsureWritable(vnr::registry::MakeRegistry make) {
    const std::string problem = vnr::registry::CheckWritable(make);
    return problem.empty() ? kDone : Failed(problem);
}

// One field of query's output: exactly as stored into a file or a pipe,
// escaped on a terminal.
std::string Shown(const std::string& text) {
    return vnr::ForStream(stdout, text);
}

// No result means that the bytes are not valid UTF-8. An empty argument is different: it gives an
// empty string, which names a key's default value.
std::optional<std::u16string> Utf16Argument(const std::string& argument) {
    if (!vnr::IsValidUtf8(argument)) {
        return std::nullopt;
    }
    return vnr::Utf8ToUtf16(argument);
}

// Turns a command-line word into a key path. Callers that look up or delete keep the default Find;
// set passes Make, because it may create the key and so needs the rules for new names.
std::optional<KeyPath> KeyArgument(const std::string& argument, std::string& error,
                                   vnr::regtool::NameUse use = vnr::regtool::NameUse::Find) {
    const std::optional<std::u16string> text = Utf16Argument(argument);
    if (!text) {
        error = "the key is not valid UTF-8";
        return std::nullopt;
    }
    std::optional<KeyPath> path = vnr::regtool::ParseKeyPath(*text, error, use);
    if (!path) {
        // ParseKeyPath leaves only the reason in error, so the word the user typed is put in front
        // of it.
        error = argument + ": " + error;
    }
    return path;
}

// KEY and an optional VALUE, as query and delete take them.
bool KeyAndValueArguments(const std::string& command, const std::vector<std::string>& arguments,
                          std::optional<KeyPath>& path, std::optional<std::u16string>& valueName,
                          std::string& problem) {
    if (arguments.empty() || arguments.size() > 2) {
        problem = command + " takes KEY and an optional VALUE";
        return false;
    }
    path = KeyArgument(arguments[0], problem);
    if (!path) {
        return false;
    }
    // The assignment inside the condition is intended. With KEY alone, valueName stays unset,
    // which callers read as the whole key. With "" it holds an empty string and passes, so only
    // invalid UTF-8 gets to the error.
    if (arguments.size() == 2 && !(valueName = Utf16Argument(arguments[1]))) {
        problem = "the value name is not valid UTF-8";
        return false;
    }
    return true;
}

// Name and data go through Shown but the separators do not. On a terminal a tab inside a name
// therefore appears as \t, while the tabs between the three fields remain real ones.
void PrintValue(const vnr::regfile::Value& value) {
    std::cout << (value.name.empty() ? std::string("(default)") : Shown(vnr::Utf16ToUtf8(value.name))) << '\t'
              << vnr::regtool::TypeName(value.type) << '\t' << Shown(vnr::regtool::DataText(value)) << '\n';
}

// Reads the values and the sub-key names before it prints anything, so a read that fails leaves
// standard output empty instead of cut off halfway.
int Query(const std::vector<std::string>& arguments) {
    std::optional<KeyPath> path;
    std::optional<std::u16string> valueName;
    if (std::string problem; !KeyAndValueArguments("query", arguments, path, valueName, problem)) {
        return Usage(problem);
    }
    // The key's values and sub-keys as one moment left them.
    vnr::registry::ReadSnapshot snapshot;
    KeyPath stored;
    vnr::regtool::OpenKey key;
    // Resolving the path first lets the sub-key lines below show the stored spelling, whatever
    // case was typed. For a root this step succeeds without looking, and a missing registry is
    // noticed by Open instead.
    LONG result = vnr::regtool::StoredPath(*path, stored);
    if (result == ERROR_SUCCESS) {
        result = vnr::regtool::Open(stored, KEY_READ, key);
    }
    if (result == ERROR_FILE_NOT_FOUND) {
        return Failed(arguments[0] + ": no such key");
    }
    if (result != ERROR_SUCCESS) {
        return Failed(arguments[0] + ": " + vnr::regtool::ErrorText(result));
    }
    std::vector<vnr::regfile::Value> values;
    std::vector<std::u16string> names;
    result = vnr::regtool::ReadValues(key.Get(), values);
    if (result == ERROR_SUCCESS) {
        result = vnr::regtool::ReadSubKeyNames(key.Get(), names);
    }
    if (result != ERROR_SUCCESS) {
        return Failed(arguments[0] + ": " + vnr::regtool::ErrorText(result));
    }
    if (valueName) {
        // Shown with the name as it is stored, whatever case was typed.
        const std::u16string wanted = vnr::FoldCase(*valueName);
        // An empty VALUE finds the default value here: valueName is set but empty, wanted is
        // empty, and the default value is the one whose name is empty.
        for (const vnr::regfile::Value& value : values) {
            if (vnr::FoldCase(value.name) == wanted) {
                PrintValue(value);
                return kDone;
            }
        }
        return Failed(arguments[0] + ": no value named \"" + arguments[1] + "\"");
    }
    for (const vnr::regfile::Value& value : values) {
        PrintValue(value);
    }
    for (const std::u16string& name : names) {
        std::cout << Shown(vnr::Utf16ToUtf8(stored.Child(name).Full())) << '\n';
    }
    return kDone;
}

// Checks all four arguments before EnsureWritable, which is called with IfMissing and may have to
// make a registry. A mistyped command thus ends with status 2 and leaves the disk alone.
int Set(const std::vector<std::string>& arguments) {
    if (arguments.size() != 4) {
        return Usage("set takes KEY VALUE and one of --sz TEXT, --expand-sz TEXT, --dword N, --binary HEX");
    }
    std::string error;
    const std::optional<KeyPath> path = KeyArgument(arguments[0], error, vnr::regtool::NameUse::Make);
    if (!path) {
        return Usage(error);
    }
    const std::optional<std::u16string> name = Utf16Argument(arguments[1]);
    if (!name) {
        return Usage("the value name is not valid UTF-8");
    }
    // The length is in UTF-16 units, so a character outside the Basic Multilingual Plane, such as
    // an emoji, counts as two.
    if (name->size() > vnr::regtool::kMaxValueNameUnits) {
        return Usage("the value name is too long");
    }
    // Export has to leave out names with a line break, so refusing them here keeps what set writes
    // exportable.
    if (!vnr::regtool::FitsOneLine(*name)) {
        return Usage("a value name cannot hold a line break");
    }
    if (vnr::IsBlanksOnly(*name)) {
        return Usage("a value name cannot be blanks only");
    }
    vnr::regfile::Value value;
    value.name = *name;
    if (!vnr::regtool::ParseDataArgument(arguments[2], arguments[3], value, error)) {
        return Usage(error);
    }
    // EnsureWritable has already printed the reason through Failed, so only the status is passed
    // on.
    if (EnsureWritable(vnr::registry::MakeRegistry::IfMissing) != kDone) {
        return kFailed;
    }
    vnr::regtool::OpenKey key;
    LONG result = vnr::regtool::Create(*path, key);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExW(key.Get(), value.name.c_str(), 0, value.type, value.data.data(),
                                static_cast<DWORD>(value.data.size()));
    }
    if (result != ERROR_SUCCESS) {
        return Failed(arguments[0] + ": " + vnr::regtool::ErrorText(result));
    }
    return kDone;
}

// Removes one value or a whole key. Unlike an import, which counts something already gone as
// deleted, this reports it as a failure, since the user named it.
int Delete(const std::vector<std::string>& arguments) {
    std::optional<KeyPath> path;
    std::optional<std::u16string> valueName;
    if (std::string problem; !KeyAndValueArguments("delete", arguments, path, valueName, problem)) {
        return Usage(problem);
    }
    // A key is deleted by name through its parent, and a root has none. With VALUE a root is
    // allowed, because then only one of its values goes.
    if (!valueName && path->IsRoot()) {
        return Failed(arguments[0] + ": a root cannot be deleted");
    }
    // Never, where set and import pass IfMissing: a registry that does not exist holds nothing to
    // delete, so there is no reason to make one.
    if (EnsureWritable(vnr::registry::MakeRegistry::Never) != kDone) {
        return kFailed;
    }
    vnr::regtool::OpenKey key;
    LONG result = ERROR_SUCCESS;
    if (valueName) {
        result = vnr::regtool::Open(*path, KEY_ALL_ACCESS, key);
        if (result == ERROR_SUCCESS) {
            result = RegDeleteValueW(key.Get(), valueName->c_str());
        }
    } else {
        // Opens the parent, not the key itself, because RegDeleteKeyW takes a name below an open
        // key. For HKEY_CURRENT_USER\Software\VNR it opens ...\Software and deletes "VNR".
        result = vnr::regtool::Open(path->Parent(), KEY_ALL_ACCESS, key);
        if (result == ERROR_SUCCESS) {
            result = RegDeleteKeyW(key.Get(), path->Leaf().c_str());
        }
    }
    if (result == ERROR_FILE_NOT_FOUND) {
        return Failed(arguments[0] +
                      (valueName ? ": no value named \"" + arguments[1] + "\"" : ": no such key"));
    }
    if (result != ERROR_SUCCESS) {
        return Failed(arguments[0] + ": " + vnr::regtool::ErrorText(result));
    }
    return kDone;
}

// Collects all the trees in memory, turns them into one text and only then writes it. A registry
// error therefore returns before FILE is touched.
int Export(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        return Usage("export takes an optional KEY and FILE (or - for standard output)");
    }
    std::vector<KeyPath> tops;
    if (arguments.size() == 2) {
        std::string error;
        const std::optional<KeyPath> path = KeyArgument(arguments[0], error);
        if (!path) {
            return Usage(error);
        }
        tops.push_back(*path);
    } else {
        // An empty subKey stands for the root itself, so these two entries cover everything below
        // both roots. FILE is the last argument in either form, which is why the code below uses
        // arguments.back().
        tops.push_back(KeyPath{HKEY_CURRENT_USER, u"HKEY_CURRENT_USER", {}});
        tops.push_back(KeyPath{HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE", {}});
    }
    // Every key of one moment, whatever another program writes meanwhile.
    vnr::registry::ReadSnapshot snapshot;
    std::vector<vnr::regfile::Key> keys;
    for (const KeyPath& top : tops) {
        // ReadTree appends only when the whole tree was read, so a root that is skipped below adds
        // nothing to keys.
        const LONG result = vnr::regtool::ReadTree(top, keys);
        // A registry that does not exist yet exports as empty roots.
        if (result == ERROR_FILE_NOT_FOUND && top.IsRoot()) {
            continue;
        }
        if (result != ERROR_SUCCESS) {
            return Failed(vnr::Utf16ToUtf8(top.Full()) + ": " + vnr::regtool::ErrorText(result));
        }
    }
    std::string bytes;
    std::vector<std::string> leftOut;
    vnr::regfile::Write(keys, bytes, leftOut);
    // A terminal is shown the file as text, with control characters escaped
    // as query shows them; a file or a pipe gets the UTF-16 bytes exactly.
    if (arguments.back() == "-" && vnr::IsTerminal(stdout)) {
        // The steps must run in this order: TextOf drops the byte order mark and gives UTF-16
        // text, that becomes UTF-8, and the escaping for the terminal comes last.
        bytes = vnr::EscapedLinesForTerminal(vnr::Utf16ToUtf8(vnr::regfile::TextOf(bytes)));
    }
    if (std::string error; !vnr::WriteWholeFile(arguments.back(), bytes, error)) {
        return Failed(error);
    }
    // A name no .reg line can hold was made by another program; the rest of
    // the backup is worth more than stopping for it.
    for (const std::string& name : leftOut) {
        std::cerr << "vnr-reg: left out of the export: " << vnr::ForStream(stderr, name) << "\n";
    }
    // Names that were left out are reported but do not count as a failure; the status stays 0 on
    // their account.
    return kDone;
}

// Works in stages: parse the whole file, check that the registry can be written, open a
// transaction, apply each operation, commit. Parsing comes first so that a malformed file is
// refused before a registry is made or locked.
int Import(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return Usage("import takes FILE (or - for standard input)");
    }
    const std::string& file = arguments[0];
    const std::string shownName = file == "-" ? std::string("standard input") : file;
    std::string error;
    vnr::PieceReader reader;
    if (!reader.Open(file, error)) {
        return Failed(error);
    }
    // Parse pulls the file through this callback piece by piece, so the bytes need not be in
    // memory at once. A failed read comes back the same way as a syntax error, through
    // parsed.error.
    const vnr::regfile::ParseResult parsed = vnr::regfile::Parse(
        [&reader](std::string& piece, std::string& why) { return reader.Read(piece, why); });
    if (!parsed.Ok()) {
        return Failed(shownName + ": line " + std::to_string(parsed.errorLine) + ": " + parsed.error +
                      "\nvnr-reg: nothing was imported");
    }
    if (EnsureWritable(vnr::registry::MakeRegistry::IfMissing) != kDone) {
        return kFailed;
    }
    // The whole file reaches the registry in one commit or not at all: a
    // kill, a full disk or a line that cannot be taken leaves every value as
    // it was, and no other program writes in between.
    vnr::registry::Transaction transaction(vnr::registry::TransactionReads::Locked);
    if (transaction.Status() != ERROR_SUCCESS) {
        return Failed(vnr::regtool::ErrorText(transaction.Status()) + "\nvnr-reg: nothing was imported");
    }
    // Declared after the transaction and so destroyed before it: on an early return the importer
    // closes its open key first, and the transaction ends after that.
    vnr::regtool::Importer importer;
    for (const vnr::regfile::Operation& operation : parsed.operations) {
        const LONG result = importer.Apply(operation);
        // Returning without Commit abandons the operations already applied. If the third of five
        // fails, the first two are not kept either, which is what the message tells the user.
        if (result != ERROR_SUCCESS) {
            return Failed(shownName + ": line " + std::to_string(operation.line) + ": " +
                          vnr::regtool::ErrorText(result) + "\nvnr-reg: nothing was imported");
        }
    }
    if (const LONG result = transaction.Commit(); result != ERROR_SUCCESS) {
        return Failed(shownName + ": " + vnr::regtool::ErrorText(result) + "\nvnr-reg: nothing was imported");
    }
    return kDone;
}

// Does not call EnsureWritable, because the registry is only read; the file that gets written is
// the copy.
int Backup(const std::vector<std::string>& arguments) {
    vnr::ParsedOptions parsed;
    std::string error;
    if (!vnr::ParseOptions(arguments, {{"--replace"}}, vnr::ArgumentsEnd::AtLastWord, parsed, error)) {
        return Usage(error);
    }
    const std::vector<std::string>& files = parsed.arguments;
    const bool replace = parsed.Has("--replace");
    // "-" is refused although export and import accept it: the copy is a database file that needs
    // a real path, not a stream. An empty name is refused as well.
    if (files.size() != 1 || files[0].empty() || files[0] == "-") {
        return Usage("backup takes FILE and, to replace a file that is there, --replace");
    }
    const std::string problem = vnr::registry::BackUpRegistry(
        files[0], replace ? vnr::registry::ExistingTarget::Replace : vnr::registry::ExistingTarget::Keep);
    return problem.empty() ? kDone : Failed(problem);
}

// Prints "ok" on standard output only when nothing was found. Findings go through Failed to
// standard error with status 1, so a script can rely on the status alone.
int Check(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return Usage("check takes nothing");
    }
    const std::string found = vnr::registry::CheckWholeDatabase();
    if (!found.empty()) {
        return Failed(found);
    }
    std::cout << "ok\n";
    return kDone;
}

// run receives the words after the command's name and returns the exit status.
struct CommandEntry {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

// Main picks the command to run from this table, and the option parser uses it to tell a command
// from a folder after --desktop. A new entry therefore also changes how a folder of that name must
// be written, for example ./query.
const CommandEntry kCommands[] = {
    {"query", Query},   {"set", Set},       {"delete", Delete}, {"export", Export},
    {"import", Import}, {"backup", Backup}, {"check", Check},
};

// Compares exactly, so "Query" is not a command. The pointer leads into the constant table and
// stays valid for the whole run.
const CommandEntry* FindCommand(const std::string& name) {
    for (const CommandEntry& entry : kCommands) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

bool IsCommand(const std::string& name) {
    return FindCommand(name) != nullptr;
}

}  // namespace

// Parses the global options up to the command, selects the folder, checks the database and then
// runs the command. Usage errors in the global part, --help and --version all return before a
// folder is selected, so they work whatever state the registry is in.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    vnr::ParsedOptions global;
    // --desktop without a folder (a command follows at once) is the default
    // desktop folder.
    if (std::string problem;
        !vnr::ParseOptions(arguments,
                           {{"--help", vnr::OptionValue::None, "-h"},
                            {"--version"},
                            {"--device", vnr::OptionValue::Required},
                            {"--desktop", vnr::OptionValue::UnlessCommand}},
                           vnr::ArgumentsEnd::AtCommand, global, problem,
                           [](std::string_view word) { return IsCommand(std::string(word)); })) {
        return Usage(problem);
    }
    if (global.Has("--help")) {
        std::cout << kHelp;
        return kDone;
    }
    if (global.Has("--version")) {
        std::cout << "vnr-reg " << VNR_VERSION << "\n";
        return kDone;
    }
    const std::optional<std::string> device = global.Value("--device");
    std::optional<std::filesystem::path> desktop;
    // An absent option gives no value, while --desktop alone gives an empty one. In "--desktop
    // query KEY" the word query is a command, so the folder is empty and the default is used;
    // "--desktop ./query" names a folder.
    if (const std::optional<std::string> folder = global.Value("--desktop")) {
        desktop = folder->empty() ? vnr::DefaultDesktopFolder() : std::filesystem::path(*folder);
    }
    if (device && desktop) {
        return Usage("give --device or --desktop, not both");
    }
    const std::size_t next = global.command;
    // command is an index into arguments, and it lies past the end when only options were given.
    if (next >= arguments.size()) {
        return Usage("no command given");
    }
    const std::string& command = arguments[next];
    // With the arguments --device, /d, query, HKCU, next is 2 and rest holds just HKCU.
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        arguments.end());
    const CommandEntry* entry = FindCommand(command);
    if (entry == nullptr) {
        return Usage("unknown command " + command);
    }

    // Created before the folder is selected and the database is checked, so that whatever the
    // registry reports from here on is held for Failed or for the end of main.
    vnr::registry::HeldDiagnostics registrySaid;
    g_registrySaid = &registrySaid;
    // Must come before CheckDatabase and the command, since both work on the registry in the
    // folder chosen here.
    vnr::registry::UseFolder(desktop  ? *desktop
                             : device ? std::filesystem::path(*device)
                                      : vnr::DefaultDeviceFolder());
    const std::string problem = vnr::registry::CheckDatabase();
    if (!problem.empty()) {
        return Failed(problem);
    }
    int code = entry->run(rest);
    // A failure the command got past is still a failure, and still said.
    if (!registrySaid.Empty() && !g_registrySaidShown) {
        std::cerr << "vnr-reg: " << registrySaid.Summary() << "\n";
        code = kFailed;
    }
    // registrySaid is a local of main, so the global pointer must not outlive it.
    g_registrySaid = nullptr;
    return code;
}
