// The one way a user's file is replaced: a new file beside the target, every
// write checked, renamed over it only when complete and flushed; nothing is
// rewritten in place, and an abandoned save leaves the target untouched. The
// folder is reached by one walk of the path (OS_WalkPath); the new file and the
// rename go through its handle, never through the name again. A link the walk
// follows stays (its target gets the contents); a name in another case is
// replaced only when it is this user's file; the mode is kept, the set-id bits
// only with the owner, and another user's file is not left writable by others.
// Other hard links of the target keep the old content (a console line says so).
// A folder the user may not write fails Begin (EACCES; a console line names it
// and the reason), as does a file the user may not write (Windows' read-only
// attribute). Temporary files a save left beside it whose process ended (a
// zombie's too) are removed.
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

    // Creates the temporary file beside aTargetPath (walked like every path;
    // with aMakeFoldersFlag its missing folders made by the walk).
    bool Begin(const char* aTargetPath, bool aMakeFoldersFlag = false);
    // The same for aRelativePath beneath the folder aBase, walked one component
    // at a time without following any symbolic link: folders are made as
    // needed; a path that is absolute, holds a drive letter, an empty, "." or
    // ".." component, passes a link or ends at a link or a folder fails (ELOOP,
    // EINVAL, EISDIR). Without aFlushFlag the commit does not wait for the
    // disk: for saving many files, followed by one OS_SyncFileSystem.
    bool BeginBeneath(const OS_Folder& aBase, const char* aRelativePath, bool aFlushFlag = true);
    // Appends after the furthest byte written; after one failure every later
    // write and the commit fail too.
    bool Write(const void* aData, size_t aCount) { return WriteAt(aData, aCount, UINT64_MAX); }
    // Overwrites bytes already written, at anOffset from the start.
    bool WriteAt(const void* aData, size_t aCount, uint64_t anOffset);
    // Flushes and closes the temporary file without renaming it, so that several
    // files are durable before any replaces its target. Fails as Commit does.
    bool Flush();
    // Flushes (unless done), closes and renames over the target; false (and the
    // temporary file removed) when anything failed since Begin.
    bool Commit() { return Finish(false, nullptr); }
    // Commit only where no file has the target's name then (else EEXIST, the
    // one there untouched): a file made whole, of racing callers one only (a
    // lock file). aMade gets the file's info.
    bool CommitNew(OS_FileInfo* aMade = nullptr) { return Finish(true, aMade); }
    // Moves the existing target aside under a temporary name: for files
    // replaced together. Until Commit none stands at its name; after it the
    // old file stays aside until Release drops it or Abandon puts it back over
    // the new one, so a later failure undoes the earlier commits.
    bool SetAside();
    // After Commit of a file set aside: the old file goes, the commit stands.
    void Release();
    // Removes the temporary file; the target stays or comes back as it was
    // (a file set aside goes back, a committed one too).
    void Abandon();
    // The file the save replaces, opened for reading through the folder's
    // handle (as OS_OpenFile opens); OS_INVALID_HANDLE (errno ENOENT) when none.
    OS_FileHandle OpenOld() const;

    // errno of the first failure, 0 when none.
    int GetError() const { return myError; }
    // The new file's path while the save is under way; else null.
    const char* GetTempPath() const { return myTempPath.empty() ? nullptr : myTempPath.c_str(); }

private:
    // Keeps the first failure; false, for the caller to return.
    bool Fail(int anError)
    {
        myError = myError ? myError : (anError ? anError : EIO);
        return false;
    }
    bool Start(const OS_Folder* aBase, const std::string& aPath, OS_WalkRequest aRequest, bool aFlushFlag);
    bool CreateTemp(bool aBeneathFlag);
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
