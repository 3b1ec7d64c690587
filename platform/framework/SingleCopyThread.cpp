/*
 * Keeps a priority number per thread and accepts one fixed pseudo-handle, which means whichever
 * thread passes it.
 */
#include "platform/framework/SingleCopyThread.h"

#include <cstdint>
#include <thread>

namespace {

// Each thread starts at normal priority, as on the device.
thread_local int t_priority = THREAD_PRIORITY_NORMAL;

HANDLE CurrentThreadPseudoHandle() {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));
}

}  // namespace

HANDLE GetCurrentThread() {
    return CurrentThreadPseudoHandle();
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    if (hThread != CurrentThreadPseudoHandle()) return FALSE;
    // Level 0 is the highest, so the lower bound is TIME_CRITICAL and the upper one IDLE; -1 or 8
    // is refused and the old level stays.
    if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) return FALSE;
    t_priority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    if (hThread != CurrentThreadPseudoHandle()) return THREAD_PRIORITY_ERROR_RETURN;
    return t_priority;
}

void Sleep(DWORD dwMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
