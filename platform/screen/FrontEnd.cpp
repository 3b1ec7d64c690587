/*
 * Maps names to front-end factories in one process-wide table; registering a name again replaces
 * its factory.
 */
#include "platform/screen/FrontEnd.h"

#include <map>

namespace vnr::screen {
namespace {

std::map<std::string, FrontEndFactory, std::less<>>& Factories() {
    // Built on first call, so static initialisers in other files may register in any order.
    static std::map<std::string, FrontEndFactory, std::less<>> factories;
    return factories;
}

}  // namespace

void RegisterFrontEnd(std::string_view name, FrontEndFactory factory) {
    Factories()[std::string(name)] = factory;
}

FrontEndFactory FindFrontEnd(std::string_view name) {
    auto it = Factories().find(name);
    return it == Factories().end() ? nullptr : it->second;
}

}  // namespace vnr::screen
