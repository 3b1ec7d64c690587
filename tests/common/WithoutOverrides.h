// File modes stop root too once it has given up the two capabilities that
// override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH). Tests of unreadable
// or unwritable files do their work without them, so that the tests mean the
// same when they run as root (as CI does) as for an owner without privileges.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vnr::test {

// Drops the overrides from this process and from every program it starts
// (the bounding set keeps them from coming back with an exec). Nothing to do
// for a process that has no capabilities.
inline bool DropFileModeOverrides() {
    if (::geteuid() != 0) return true;
    const int overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    for (int cap : overrides) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : overrides) {
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `work` in a child process without the overrides; its result (0 to
// 125) is the child's exit code, 126 when the overrides could not be
// dropped, -1 when the child did not end normally.
template <class Work>
int WithoutFileModeOverrides(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(DropFileModeOverrides() ? work() : 126);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The command line that runs `argv` without the overrides, for tests that
// start programs.
inline std::vector<std::string> WithoutFileModeOverrides(std::vector<std::string> argv) {
    if (::geteuid() != 0) return argv;
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                               "--bounding-set=-dac_override,-dac_read_search", "--"});
    return argv;
}

}  // namespace vnr::test
