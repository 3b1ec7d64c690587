// The thread calls of the single-copy wait: the thread's priority, which is
// modelled (lowering and restoring a thread's priority needs a privilege that
// users lack), and Sleep, which really sleeps.
#pragma once

#include "platform/base/WinTypes.h"

// The device's priority levels, 0 the highest.
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 1;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
constexpr int THREAD_PRIORITY_NORMAL = 3;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
constexpr int THREAD_PRIORITY_LOWEST = 5;
constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
constexpr int THREAD_PRIORITY_IDLE = 7;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// A pseudo-handle that stands for the calling thread.
HANDLE GetCurrentThread();
// FALSE for a handle other than the calling thread's or a level out of range.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// THREAD_PRIORITY_ERROR_RETURN for a handle other than the calling thread's.
int GetThreadPriority(HANDLE hThread);
void Sleep(DWORD dwMilliseconds);
