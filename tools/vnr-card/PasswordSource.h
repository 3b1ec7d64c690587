// Where the sync's password comes from, in this order: the first line that
// --password-command prints, the desktop's Secret Service when one runs, a
// prompt on the terminal. It is never taken from the command line or kept.
#pragma once

#include <string>

namespace vnr::cardtool {

struct PasswordQuery {
    std::string command;  // run by /bin/sh; empty: none
    std::string server;   // for the Secret Service's lookup and the prompt
    std::string user;
};

bool ObtainPassword(const PasswordQuery& query, std::string& password, std::string& problem);

}  // namespace vnr::cardtool
