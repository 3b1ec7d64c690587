// LoadIconW and LoadStringW, from the program's resources.
#include <algorithm>
#include <cstdint>
#include <map>

#include "platform/window/Icons.h"
#include "platform/window/Resources.h"
#include "platform/window/Window.h"

namespace {

// Icon handles carry their resource id; icons are never released.
constexpr std::uintptr_t kIconTag = 0x1C0000;

}  // namespace

namespace vnr::win {

std::optional<int> IconResourceId(HICON icon) {
    auto value = reinterpret_cast<std::uintptr_t>(icon);
    if ((value & ~std::uintptr_t{0xFFFF}) != kIconTag) {
        return std::nullopt;
    }
    return static_cast<int>(value & 0xFFFF);
}

}  // namespace vnr::win

HICON LoadIconW(HINSTANCE, LPCWSTR lpIconName) {
    if (lpIconName == nullptr || !IS_INTRESOURCE(lpIconName)) {
        return nullptr;
    }
    auto id = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(lpIconName));
    const vnr::res::ResourceFile* resources = vnr::res::ProgramResources();
    if (resources == nullptr || !resources->LoadIconGroup(id)) {
        return nullptr;
    }
    return reinterpret_cast<HICON>(kIconTag | id);
}

int LoadStringW(HINSTANCE, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    // Strings stay loaded for the life of the process, so that a caller asking
    // for a pointer (cchBufferMax 0) gets one that stays valid.
    static std::map<UINT, std::u16string> loaded;
    if (lpBuffer == nullptr || uID > 0xFFFF) {
        return 0;
    }
    auto it = loaded.find(uID);
    if (it == loaded.end()) {
        const vnr::res::ResourceFile* resources = vnr::res::ProgramResources();
        std::optional<std::u16string> text =
            resources != nullptr ? resources->LoadString(static_cast<std::uint16_t>(uID)) : std::nullopt;
        if (!text) {
            if (cchBufferMax > 0) {
                lpBuffer[0] = 0;
            }
            return 0;
        }
        it = loaded.emplace(uID, *text).first;
    }
    const std::u16string& text = it->second;
    if (cchBufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(lpBuffer) = text.c_str();
        return static_cast<int>(text.size());
    }
    int n = std::min(static_cast<int>(text.size()), cchBufferMax - 1);
    std::copy_n(text.begin(), n, lpBuffer);
    lpBuffer[n] = 0;
    return n;
}
