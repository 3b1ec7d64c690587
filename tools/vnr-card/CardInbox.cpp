#include "tools/vnr-card/CardInbox.h"

#include "platform/base/AsciiCase.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/pim/OutboxFileName.h"

namespace vnr::cardtool {

std::filesystem::path InboxFolder(const std::filesystem::path& deviceFolder) {
    return deviceFolder / "inbox";
}

std::string KeepInInbox(const std::filesystem::path& inbox, std::u16string_view offeredName,
                        std::string_view body) {
    // The peer's name is a suggestion: no folder of its own, no way out of
    // the inbox, and the .vcf that every file here has is added back.
    std::u16string_view name = offeredName;
    if (const std::size_t slash = name.find_last_of(u"/\\"); slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    if (EndsWithNoCaseAscii(name, u".vcf")) {
        name.remove_suffix(4);
    }
    return vnr::pim::WriteOutboxFile(inbox, vnr::pim::OutboxFileStem(name), body);
}

}  // namespace vnr::cardtool
