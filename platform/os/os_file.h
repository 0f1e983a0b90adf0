// Files, folders and paths over POSIX. Paths may use '\\' and a drive letter ("c:/x"),
// and a name missing as written is found in any case: data trees come from Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file handle is a POSIX descriptor; OS_INVALID_HANDLE when none.
typedef int OS_FileHandle;
constexpr OS_FileHandle OS_INVALID_HANDLE = -1;

enum OS_OpenMode
{
    OS_OPEN_READ = 0,            // existing file, read only
    OS_OPEN_READ_WRITE = 1,      // read and write; created when missing, contents kept
    OS_OPEN_CREATE_ALWAYS = 2,   // read and write; created when missing, emptied when present
};

struct OS_FileInfo
{
    uint64_t mySize = 0;
    int64_t myWriteTime = 0;   // last write, seconds since 1970-01-01 00:00 UTC
    int32_t myWriteNanoseconds = 0; // past myWriteTime
    bool myIsDirectory = false;
    uint32_t myOwner = 0;      // the owner's user id
    uint32_t myMode = 0;       // stat's st_mode (S_ISLNK, S_ISREG ... apply)
    uint32_t myLinkCount = 0;  // its names (hard links)
    uint64_t myDevice = 0;     // with myInode, names one file whatever path reaches it
    uint64_t myInode = 0;
};

// One entry of a listing, its name valid during the callback only; the callback returns false to stop.
struct OS_DirEntry
{
    const char* myName = nullptr;
    OS_FileInfo myInfo;
};
typedef bool (*OS_DirCallback)(const OS_DirEntry& anEntry, void* aUserData);

// The path as the walk finds it: '\\' as '/', a drive letter as the folder
// Q_DRIVE_<LETTER> names (dropped when unset), links followed, names missing as
// written as the disk spells them. False when the walk refuses a link (quietly).
bool OS_ResolvePath(const char* aPath, char* aResult, size_t aResultSize);
// A path in a Q_DRIVE_<LETTER> folder in its drive form ("t:/models"), so that
// paths written into files follow the tree when it moves; others as they are.
bool OS_DriveFormPath(const char* aPath, char* aResult, size_t aResultSize);
// A drive-relative path ("D:x") as the drive's root names it ("D:/x").
std::string OS_DriveRooted(const char* aPath);

// Names of resources and archive entries in one form: '\\' as '/', A-Z lowered
// with OS_NAME_LOWER, the extension dropped with OS_NAME_NO_EXTENSION. False
// when the name did not fit in aResultSize (with its NUL).
enum OS_NameFlags : uint32_t
{
    OS_NAME_LOWER = 1,
    OS_NAME_NO_EXTENSION = 2,
};
bool OS_NormaliseName(const char* aName, char* aResult, size_t aResultSize, uint32_t aFlags);

class OS_Folder;
// How a path is walked; every field's zero is the default.
struct OS_WalkRequest
{
    bool myWriteFlag = false;     // the last name in another case only as this user's own file
    bool myQuietFlag = false;     // no console line for a link refused
    bool myMakeFolders = false;   // missing folders on the way made, each through its parent's handle
    bool myNoFollowLast = false;  // a link at the last name is the name reached (to remove or rename it)
    unsigned myFolderMode = 0;    // of the folders made; 0: 0777 less the umask
    // A relative path walked from this folder as it is, no link followed (ELOOP).
    const OS_Folder* myFrom = nullptr;
};

// The one walk of a path, a name at a time through folder handles, so that a
// path ends in the folder it checked whatever is renamed later. A name missing
// as written is found in any case. A link in a folder others may write is
// followed only when this user or root owns it: a planted link never turns a
// write onto the user's own file (else EACCES and a console line naming the
// link and its owner). A folder is made only after every name before it passed.
struct OS_WalkedPath
{
    OS_WalkedPath() = default;
    OS_WalkedPath(const OS_WalkedPath&) = delete;
    OS_WalkedPath& operator=(const OS_WalkedPath&) = delete;
    ~OS_WalkedPath();

    int myFolder = -1;    // holding the last name; -1 when a folder on the way is missing
    std::string myLeaf;   // the last name ("" for a path that names a folder)
    std::string myPath;   // the path walked (the link reached when refused); past a missing name as written
};
bool OS_WalkPath(const std::string& aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest = {});

// A folder reached by one walk and held open, for tools that go through a tree: the names
// in it are looked at, listed, opened and removed through its handle, no link followed.
class OS_Folder
{
public:
    OS_Folder() = default;
    ~OS_Folder() { Close(); }
    OS_Folder(const OS_Folder&) = delete;
    OS_Folder& operator=(const OS_Folder&) = delete;

    // False (errno set) when the walk refuses, the folder is missing or it is none (ENOTDIR).
    bool Open(const char* aPath, const OS_WalkRequest& aRequest = {});
    void Close();
    bool IsOpen() const { return myHandle >= 0; }
    const std::string& GetPath() const { return myPath; } // as walked, for messages
    int GetHandle() const { return myHandle; }            // open for reading, for OS_WaitForLock

    // The folder itself (aName null) or the name in it, a link as itself.
    bool GetInfo(const char* aName, OS_FileInfo* anInfo) const;
    // Each entry but "." and ".."; a link as itself, or with aFollowFlag as its target where the
    // walk would follow it (else not listed). False when it cannot be read to its end.
    bool List(OS_DirCallback aCallback, void* aUserData, bool aFollowFlag = false) const;
    // As OS_OpenFile opens, never through a link.
    OS_FileHandle OpenFile(const char* aName, OS_OpenMode aMode = OS_OPEN_READ,
                           const OS_FileInfo* anExpected = nullptr) const;
    // Removes the file aName, with anExpected only while it is that file (else ESTALE).
    bool Delete(const char* aName, const OS_FileInfo* anExpected = nullptr) const;

private:
    int myHandle = -1;
    std::string myPath;
};

// "$XDG_DATA_HOME/<program>", else "$HOME/.local/share/<program>", made when
// missing: a program's per-user, machine-local files.
bool OS_GetUserDataFolder(const char* aProgram, char* aResult, size_t aResultSize);

// Through the walked folder's handle, never waiting or through a link put there since, a
// regular file only (else EINVAL and a console line; EISDIR). A write refuses another user's
// file (EACCES) and one with other names (EMLINK: a planted hard link would take the writes);
// files replaced whole go through OS_SaveFile. With anExpected only that file (ESTALE).
OS_FileHandle OS_OpenFile(const char* aPath, OS_OpenMode aMode, const OS_FileInfo* anExpected = nullptr);
// The same as a stdio stream, for logs: "r" reads, "w" empties or makes, "a" appends.
FILE* OS_OpenStream(const char* aPath, const char* aMode);
void OS_CloseFile(OS_FileHandle aHandle);
// Loop until the count is done: the bytes moved (short only at the end of the
// file) or -1. At anOffset from the start if given, else at the position.
int64_t OS_ReadFile(OS_FileHandle aHandle, void* aDst, size_t aCount, uint64_t anOffset = UINT64_MAX);
int64_t OS_WriteFile(OS_FileHandle aHandle, const void* aSrc, size_t aCount, uint64_t anOffset = UINT64_MAX);
// aWhence: 0 from the start, 1 from the current position, 2 from the end.
bool OS_SeekFile(OS_FileHandle aHandle, int64_t anOffset, int aWhence, uint64_t* aNewPosition = nullptr);
// Writes everything cached for the file system holding aPath to the disk.
bool OS_SyncFileSystem(const char* aPath);
bool OS_GetHandleInfo(OS_FileHandle aHandle, OS_FileInfo* anInfo);
// A read-only mapping of a whole file (null when empty); aPopulateFlag reads every page at once.
bool OS_MapFile(OS_FileHandle aHandle, const void** anAddress, uint64_t* aSize, bool aPopulateFlag = false);
void OS_UnmapFile(const void* anAddress, uint64_t aSize);

// Every call on a path walks it and acts through the folder's handle.
// aNoFollowFlag describes a link at the last name itself, not its target.
bool OS_GetFileInfo(const char* aPath, OS_FileInfo* anInfo, bool aNoFollowFlag = false);
// A link at the last name is removed itself; with anExpected only while it is that file (ESTALE).
bool OS_DeleteFile(const char* aPath, const OS_FileInfo* anExpected = nullptr);
bool OS_RenameFile(const char* anOldPath, const char* aNewPath);
// The folder aPath with its missing parents; true when it is a folder then.
bool OS_CreateDirectories(const char* aPath, unsigned aMode = 0777);
// Removes aPath and all beneath it, each folder through its own handle, no link
// followed (a link is removed itself). True when nothing is left at aPath.
bool OS_RemoveTree(const char* aPath);
// OS_Folder::List of aPath (the working folder when empty) following links.
bool OS_ListDirectory(const char* aPath, OS_DirCallback aCallback, void* aUserData);

bool OS_GetCurrentDirectory(char* aResult, size_t aResultSize);
// The folder as walked becomes the working directory (fchdir on its handle).
bool OS_SetCurrentDirectory(const char* aPath);
