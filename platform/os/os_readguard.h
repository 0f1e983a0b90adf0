// Readers of files that an in-place save (OS_SaveFile) may be rewriting: an open
// or a mapping waits for such a save under a shared lock against its exclusive
// one, and a read of a file rewritten since its open fails instead of mixing.
#pragma once

#include <cstdint>
#include <functional>

// flock's aKind (LOCK_SH, LOCK_EX) within the bounded wait for a save; false
// (EBUSY) when it goes on.
bool OS_WaitForLock(int aHandle, int aKind);
// At an open for reading: waits a bounded time for a save under way, then notes
// what the file holds; false (EBUSY, a console line naming aPath) when the save goes on.
bool OS_GuardRead(int aHandle, const char* aPath);
// aRead run for a handle OS_GuardRead took; -1 with ESTALE (a console line)
// when the file was rewritten since its open, before or while it ran.
int64_t OS_GuardedRead(int aHandle, const std::function<int64_t()>& aRead);
// The handle closes.
void OS_ForgetRead(int aHandle);
// A mapping is read under a shared lock held on a handle of its own (-1,
// errno set, when the file was rewritten since its open or a save goes on) ...
int OS_GuardMap(int aHandle);
// ... kept while the mapping at anAddress lives; at its end (aLock -1) closed.
void OS_KeepMapLock(const void* anAddress, int aLock);
