// Processes: the one bounded wait for a lock, a dead holder, a request to stop.
#pragma once

// flock's aKind (LOCK_SH, LOCK_EX) on aHandle, waited for a bounded time (5 s),
// as every wait of a program is bounded; false with errno EBUSY when another
// program holds it longer, else flock's errno.
bool OS_WaitForLock(int aHandle, int aKind);
// Whether no process of this computer has the id aProcessId, or only a zombie
// (ended, not yet reaped): what a dead holder of a lock or a temporary name is.
bool OS_ProcessGone(long aProcessId);

// A request that the program end (a termination signal): long loads and
// compiles look at it in their loops and give up, so that the program's end is
// not held up by them. Setting it is async-signal-safe.
void OS_RequestStop();
bool OS_IsStopRequested();
void OS_ClearStopRequest();
