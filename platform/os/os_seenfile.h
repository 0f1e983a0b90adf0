// Opening a disk file that a folder walk found, only while it is still that file.
#pragma once

#include "platform/os/os_file.h"

#include <cstdint>

// A file as the walk saw it: its device and inode, and whether the walk
// reached it through a symbolic link (one it checked leads inside the folder).
struct OS_SeenFile
{
    uint64_t myDevice = 0;
    uint64_t myInode = 0;
    bool myLinkFlag = false;
};

// Opens aPath (as written, not resolved) for reading when it is still the
// regular file aSeen names: no link is followed unless the walk followed one
// there, nothing waits (a FIFO put in its place opens at once and is refused),
// and the file opened must have aSeen's device and inode. Else
// OS_INVALID_HANDLE and *aWhy says what is there now ("replaced by a FIFO since
// the folder was read", "removed since the folder was read", the system's
// reason, ...).
OS_FileHandle OS_OpenSeenFile(const char* aPath, const OS_SeenFile& aSeen, const char** aWhy);
