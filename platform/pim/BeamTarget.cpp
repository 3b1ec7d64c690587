/*
 * Decides where a beam goes by asking the possible sources in a fixed order and parsing the text
 * of the first one that is set. SettleBeamTarget drives this: ParseBeamTarget turns text into a
 * target, and Settled adds the source's name to a parse failure. The command-line text is the only
 * state kept between calls; the environment and registry are read again each time they are
 * reached.
 */
#include "platform/pim/BeamTarget.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/registry/Registry.h"

namespace vnr::pim {
namespace {

constexpr std::string_view kObexScheme = "obex://";
constexpr std::string_view kBluetoothScheme = "bluetooth://";

// Guards g_commandLineTarget, which SetBeamTarget writes and SettleBeamTarget reads.
std::mutex g_targetMutex;
std::string g_commandLineTarget;

// Six pairs of hex digits and five colons make 17 characters, so the colons fall at indexes 2, 5,
// 8, 11 and 14, where i % 3 is 2.
bool IsBluetoothAddress(std::string_view text) {
    if (text.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2 ? c != ':' : std::isxdigit(c) == 0) {
            return false;
        }
    }
    return true;
}

// An unset variable and an empty one both give an empty string, so the caller passes over either.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The device's own setting, or empty.
std::string DeviceSetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBeamSettingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    DWORD type = 0;
    DWORD size = 0;
    std::string text;
    // The first query passes no buffer and only learns the type and the size in bytes; the second
    // fetches the data.
    if (RegQueryValueExW(key, kBeamSettingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(char16_t)) {
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key, kBeamSettingValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            // The division drops an odd last byte: 7 bytes give 3 characters.
            std::u16string value(size / sizeof(char16_t), u'\0');
            std::memcpy(value.data(), data.data(), value.size() * sizeof(char16_t));
            // Cuts the text at its first null. A value stored without a terminator works too,
            // since c_str() supplies one.
            value.resize(std::char_traits<char16_t>::length(value.c_str()));
            text = Utf16ToUtf8(value);
        }
    }
    RegCloseKey(key);
    return text;
}

SettledBeamTarget Settled(const std::string& text, const char* from) {
    SettledBeamTarget settled;
    std::string problem;
    settled.target = ParseBeamTarget(text, &problem);
    if (!settled.target) {
        settled.problem = std::string(from) + " names no beam target: " + problem;
    }
    return settled;
}

}  // namespace

std::string BeamTarget::Where() const {
    switch (kind) {
        case Kind::Obex:
            return endpoint.host;
        case Kind::Bluetooth:
            return address;
        case Kind::Folder:
            break;
    }
    return folder.string();
}

// Schemes are matched exactly, in lower case. problem is written on failure without a check, so it
// must not be null.
std::optional<BeamTarget> ParseBeamTarget(std::string_view text, std::string* problem) {
    BeamTarget target;
    if (text.starts_with(kObexScheme)) {
        std::string_view rest = text.substr(kObexScheme.size());
        if (rest.ends_with('/')) {
            rest.remove_suffix(1);
        }
        const std::optional<obex::TcpEndpoint> endpoint = obex::ParseTcpEndpoint(rest);
        if (!endpoint) {
            *problem = "\"" + std::string(text) + "\" is not obex://HOST[:PORT]";
            return std::nullopt;
        }
        target.kind = BeamTarget::Kind::Obex;
        target.endpoint = *endpoint;
        return target;
    }
    if (text.starts_with(kBluetoothScheme)) {
        const std::string_view address = text.substr(kBluetoothScheme.size());
        if (!IsBluetoothAddress(address)) {
            *problem = "\"" + std::string(text) + "\" is not bluetooth://AA:BB:CC:DD:EE:FF";
            return std::nullopt;
        }
        target.kind = BeamTarget::Kind::Bluetooth;
        for (char c : address) {
            target.address += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return target;
    }
    // Comes after the two known schemes, so that a mistyped one is reported rather than taken for
    // a folder name.
    if (text.find("://") != std::string_view::npos) {
        *problem = "\"" + std::string(text) + "\": a beam goes to obex://, bluetooth:// or a folder";
        return std::nullopt;
    }
    if (text.empty()) {
        *problem = "the folder name is empty";
        return std::nullopt;
    }
    // A relative folder is resolved against the current directory at the time of parsing.
    target.folder = std::filesystem::absolute(std::filesystem::path(text));
    return target;
}

void SetBeamTarget(std::string text) {
    std::lock_guard lock(g_targetMutex);
    g_commandLineTarget = std::move(text);
}

// The first source that is set decides, even when its text is wrong: the caller then gets the
// problem and no later source is tried.
SettledBeamTarget SettleBeamTarget(const std::filesystem::path& deviceFolder) {
    {
        // The lock is held while the text is parsed, because Settled takes it by reference; the
        // other sources are read after it is released.
        std::lock_guard lock(g_targetMutex);
        if (!g_commandLineTarget.empty()) {
            return Settled(g_commandLineTarget, "--beam-to");
        }
    }
    if (const std::filesystem::path outbox = CommandLineOutbox(); !outbox.empty()) {
        return SettledBeamTarget{BeamTarget{BeamTarget::Kind::Folder, outbox, {}, {}}, {}};
    }
    if (const std::string text = Variable("VELNORA_BEAM_TO"); !text.empty()) {
        return Settled(text, "VELNORA_BEAM_TO");
    }
    if (const std::string text = DeviceSetting(); !text.empty()) {
        return Settled(text, "the device's beam setting");
    }
    // VELNORA_IR, else <device>/infrared.
    return SettledBeamTarget{BeamTarget{BeamTarget::Kind::Folder, InfraredOutboxFolder(deviceFolder), {}, {}},
                             {}};
}

std::filesystem::path UnsentFolder(const std::filesystem::path& deviceFolder) {
    return deviceFolder / "infrared" / "unsent";
}

}  // namespace vnr::pim
