/*
 * Lists the files waiting in the device's unsent folder, or sends each to a beam target and
 * deletes it once the send reports success. RunOutbox checks its words first, takes the sorted
 * list from UnsentCards, settles the target once for the whole run and then passes the files to
 * Deliver one by one. A file that fails to go out stays in the folder, so the next run tries it
 * again.
 */
#include "tools/vnr-card/CardOutbox.h"

#include <algorithm>
#include <iostream>

#include "platform/base/CommandLine.h"
#include "platform/base/TerminalText.h"
#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "platform/pim/BeamSend.h"
#include "platform/pim/BeamTarget.h"
#include "platform/pim/InfraredOutbox.h"

namespace vnr::cardtool {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage(const std::string& problem) {
    std::cerr << "vnr-card: " << problem
              << "\nusage: vnr-card [--device DIR] outbox [--send [--beam-to TARGET]]\n";
    return kUsage;
}

// A folder that cannot be opened, such as one that does not exist yet, yields no entries through
// the error code. The list is then empty and a plain listing ends with exit code 0 and no output.
std::vector<std::filesystem::path> UnsentCards(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Files being written are hidden (.vnr-...tmp) until they are whole.
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".")) {
            files.push_back(entry.path());
        }
    }
    // A directory is read in no particular order; sorting by path keeps the listing and the order
    // of sending the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// A card sent to a folder is written there as a beam writes it.
pim::BeamOutcome Deliver(const pim::BeamTarget& target, const std::filesystem::path& file) {
    if (target.kind != pim::BeamTarget::Kind::Folder) {
        return pim::SendBeamFile(target, file);
    }
    std::string bytes;
    std::string problem;
    if (!ReadWholeFile(file.string(), bytes, problem)) {
        return {false, Utf8ToUtf16(problem)};
    }
    // WriteOutboxFile takes a name without its extension, so "ann.vcf" is passed as "ann". It
    // returns the name it wrote under, and an empty one means failure.
    const std::string stem = file.stem().string();
    if (pim::WriteOutboxFile(target.folder, stem, bytes).empty()) {
        return {false, Utf8ToUtf16("cannot write into " + target.folder.string())};
    }
    return {true, u"Sent"};
}

}  // namespace

int RunOutbox(const std::vector<std::string>& words, const std::filesystem::path& deviceFolder) {
    ParsedOptions parsed;
    std::string problem;
    if (!ParseOptions(words, {{"--send"}, {"--beam-to", OptionValue::Required}}, ArgumentsEnd::AtLastWord,
                      parsed, problem)) {
        return Usage(problem);
    }
    if (!parsed.arguments.empty()) {
        return Usage("outbox takes no " + parsed.arguments.front());
    }
    const bool send = parsed.Has("--send");
    const std::string beamTo = parsed.Value("--beam-to").value_or("");
    // Parsed here just to refuse a malformed target as a usage error, before any folder is read.
    // The result is dropped; the text itself goes to SetBeamTarget below.
    if (!beamTo.empty() && !pim::ParseBeamTarget(beamTo, &problem)) {
        return Usage("--beam-to: " + problem);
    }
    if (!beamTo.empty() && !send) {
        return Usage("--beam-to goes with --send");
    }
    const std::vector<std::filesystem::path> cards = UnsentCards(pim::UnsentFolder(deviceFolder));
    if (!send) {
        for (const std::filesystem::path& card : cards) {
            std::cout << ForStream(stdout, card.filename().string()) << '\n';
        }
        return kDone;
    }
    // Must come before SettleBeamTarget, which is not handed the target given on the command line.
    pim::SetBeamTarget(beamTo);
    const pim::SettledBeamTarget settled = pim::SettleBeamTarget(deviceFolder);
    if (!settled.target) {
        std::cerr << "vnr-card: " << settled.problem << "\n";
        return kFailed;
    }
    int result = kDone;
    for (const std::filesystem::path& card : cards) {
        const pim::BeamOutcome outcome = Deliver(*settled.target, card);
        const std::string name = card.filename().string();
        if (outcome.sent) {
            std::error_code ignored;
            std::filesystem::remove(card, ignored);
            std::cout << "sent " << ForStream(stdout, name) << '\n';
        } else {
            std::cerr << "vnr-card: " << ForStream(stderr, name) << ": " << Utf16ToUtf8(outcome.notice)
                      << "; it stays in the outbox\n";
            // One failure decides the exit code but does not stop the loop: if the second of three
            // cards fails, the first and third are still sent and the result is 1.
            result = kFailed;
        }
    }
    return result;
}

}  // namespace vnr::cardtool
