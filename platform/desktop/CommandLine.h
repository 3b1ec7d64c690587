// The platform's command-line rules, shared by ShellExecuteA (splitting) and
// the entry point of desktop programs (joining).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnr::desktop {

// Splits a parameter string into arguments: spaces and tabs separate them;
// double quotes group; 2n backslashes before a quote give n backslashes and
// the quote opens or closes a group; 2n+1 give n and a literal quote;
// backslashes elsewhere are literal; inside a group "" is a literal quote and
// the group goes on; an unclosed group runs to the end.
std::vector<std::string> SplitCommandLine(std::string_view parameters);

// The inverse: each argument quoted where needed, so that SplitCommandLine of
// the result gives the arguments back.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace vnr::desktop
