// Processes: the one bounded wait for a lock, a dead holder, a request to stop.
#pragma once

// flock's aKind (LOCK_SH, LOCK_EX) on aHandle, waited for 5 s at most, as every
// wait is bounded (else EBUSY).
bool OS_WaitForLock(int aHandle, int aKind);
// Whether no process has the id aProcessId, or only a zombie: a dead holder of a lock or temporary name.
bool OS_ProcessGone(long aProcessId);

// A request that the program end (async-signal-safe): long loads and compiles
// give up, so that they do not hold the end up.
void OS_RequestStop();
bool OS_IsStopRequested();
void OS_ClearStopRequest();
