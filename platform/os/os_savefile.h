// The one way a user's file is replaced: a new file beside it, every write checked,
// renamed over it through the folder's handle only when whole and flushed, so that an
// abandoned save leaves it untouched. A link the walk follows stays (its target gets the
// contents); a name in another case is replaced only as this user's file; the mode stays,
// set-id bits only with the owner, another user's file not left writable by others; other
// hard links keep the old content (a message box says so). A file or folder the user may
// not write fails Begin (EACCES). Temporary files of ended saves are removed.
#pragma once

#include <cerrno>

#include "platform/os/os_file.h"

class OS_SaveFile
{
public:
    OS_SaveFile() = default;
    ~OS_SaveFile() { Abandon(); }   // abandons a save that was not committed
    OS_SaveFile(const OS_SaveFile&) = delete;
    OS_SaveFile& operator=(const OS_SaveFile&) = delete;

    // The temporary file beside aTargetPath, walked (its missing folders made
    // with aMakeFoldersFlag).
    bool Begin(const char* aTargetPath, bool aMakeFoldersFlag = false);
    // The same beneath aBase, its folders made, no link followed (ELOOP), no
    // root, drive, "." or ".." (EINVAL). Without aFlushFlag the commit does not
    // wait for the disk: for many files, then one OS_SyncFileSystem.
    bool BeginBeneath(const OS_Folder& aBase, const char* aRelativePath, bool aFlushFlag = true);
    // After the furthest byte written, or over bytes written at anOffset; after
    // a failure every later call fails.
    bool Write(const void* aData, size_t aCount, uint64_t anOffset = UINT64_MAX);
    // Flushes and closes the new file unrenamed: several files durable before any replaces its target.
    bool Flush();
    // Renames the new file over the target; false (the new file gone) on any failure since Begin.
    bool Commit() { return Finish(false, nullptr); }
    // Commit only where no file has the name (else EEXIST): of racing lock makers one wins.
    bool CommitNew(OS_FileInfo* aMade = nullptr) { return Finish(true, aMade); }
    // For files replaced together: the old file aside until Release drops it or
    // Abandon puts it back, so a later failure undoes the earlier commits.
    bool SetAside();
    void Release();
    // Removes the new file; the target stays or comes back as it was.
    void Abandon();
    // The file the save replaces, read through the folder's handle (ENOENT when none).
    OS_FileHandle OpenOld() const;

    int GetError() const { return myError; } // errno of the first failure, 0 when none
    // The new file's path while the save is under way; else null.
    const char* GetTempPath() const { return myTempPath.empty() ? nullptr : myTempPath.c_str(); }

private:
    // Keeps the first failure; false, for the caller to return.
    bool Fail(int anError)
    {
        myError = myError ? myError : (anError ? anError : EIO);
        return false;
    }
    bool Start(const std::string& aPath, OS_WalkRequest aRequest, bool aFlushFlag);
    bool Finish(bool aNewFlag, OS_FileInfo* aMade);

    OS_FileHandle myHandle = OS_INVALID_HANDLE;   // the new file
    int myDirHandle = -1;           // the target's folder
    int myError = 0;
    bool myFlushFlag = true;        // fsync the file and its folder at Commit
    unsigned myOtherNames = 0;      // the target's hard links besides its name
    std::string myTargetPath;       // as walked, for messages
    std::string myTempPath;
    std::string myLeaf;             // the target's name in its folder
    std::string myTempLeaf;         // the new file's name in that folder
    uint64_t myWritten = 0;         // the new content's length so far
    std::string myAsideLeaf;        // the old file's name while set aside, "" when none was there
    bool mySetAside = false;        // SetAside called: the old file waits for Release or Abandon
    bool myCommitted = false;
};
