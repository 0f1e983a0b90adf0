// Machine and processor settings: the computer's name and the floating-point
// rounding mode; the one bounded wait for a lock.
#pragma once

#include <cstddef>

// The host name, or "UNKNOWN" when none can be had. Always NUL-terminated.
void OS_GetComputerName(char* aResult, size_t aResultSize);

enum OS_RoundingMode
{
    OS_ROUND_NEAREST = 0,
    OS_ROUND_DOWN = 1,       // towards minus infinity
    OS_ROUND_UP = 2,         // towards plus infinity
    OS_ROUND_TRUNCATE = 3,   // towards zero
};

// flock's aKind (LOCK_SH, LOCK_EX) on aHandle, waited for a bounded time (5 s),
// as every wait of a program is bounded; false with errno EBUSY when another
// program holds it longer, else flock's errno.
bool OS_WaitForLock(int aHandle, int aKind);
// Whether no process of this computer has the id aProcessId, or only a zombie
// (ended, not yet reaped): what a dead holder of a lock or a temporary name is.
bool OS_ProcessGone(long aProcessId);

bool OS_SetRoundingMode(OS_RoundingMode aMode);
OS_RoundingMode OS_GetRoundingMode();

// A request that the program end (a termination signal): long loads and
// compiles look at it in their loops and give up, so that the program's end is
// not held up by them. Setting it is async-signal-safe.
void OS_RequestStop();
bool OS_IsStopRequested();
void OS_ClearStopRequest();
