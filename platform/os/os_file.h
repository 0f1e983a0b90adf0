// Files, directories and paths over POSIX. Every path given here may use '\\'
// as a separator and a leading drive letter ("c:/x"), and is resolved without
// regard to case when it does not exist as written (data trees come from Windows).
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
    int32_t myWriteNanoseconds = 0;   // 0..999,999,999 past myWriteTime
    bool myIsDirectory = false;
    uint32_t myOwner = 0;      // the owner's user id
    uint32_t myMode = 0;       // kind and permission bits as stat's st_mode (S_ISLNK, S_ISREG ... apply)
    uint32_t myLinkCount = 0;  // its names (hard links)
    uint64_t myDevice = 0;     // with myInode, names one file whatever path reaches it
    uint64_t myInode = 0;
};

// One entry of a directory listing; the name is valid during the callback only.
struct OS_DirEntry
{
    const char* myName = nullptr;
    OS_FileInfo myInfo;
};

// Return false to stop the listing.
typedef bool (*OS_DirCallback)(const OS_DirEntry& anEntry, void* aUserData);

// The path as the one walk (OS_WalkPath) finds it: '\\' as '/', a drive letter
// as the folder Q_DRIVE_<LETTER> names ("t:/x" with Q_DRIVE_T=/srv/data is
// "/srv/data/x"; dropped when that is unset or empty), links followed, names
// missing as written as the disk spells them, the rest as written. False when
// the walk refuses a link (no console line) or aResult is too small.
bool OS_ResolvePath(const char* aPath, char* aResult, size_t aResultSize);
// An absolute path in a Q_DRIVE_<LETTER> folder in the drive form to write into
// files ("/srv/data/models" with Q_DRIVE_T=/srv/data is "t:/models"), so that it
// follows the tree when it moves; other paths as they are (with '/'). At most 3
// characters longer than aPath. False only when aResult is too small.
bool OS_DriveFormPath(const char* aPath, char* aResult, size_t aResultSize);
// A drive-relative path ("D:x") as the drive's root names it ("D:/x"); any
// other path as it is.
std::string OS_DriveRooted(const char* aPath);

// Names of resources and archive entries in one form: '\\' as '/'; with
// OS_NAME_LOWER A-Z lower-cased; with OS_NAME_NO_EXTENSION the extension (from
// the last '.' after the last '/') dropped. At most aResultSize - 1 characters
// and a NUL are stored; false when the name did not fit. Null reads as "".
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
    bool myNoLinks = false;       // no symbolic link followed (ELOOP), the user's own neither
    bool myNoFollowLast = false;  // a link at the last name is the name reached (to remove or rename it)
    unsigned myFolderMode = 0;    // of the folders made; 0: 0777 less the umask
    const OS_Folder* myFrom = nullptr;   // a relative path walked from this folder, taken as it is
};

// The one walk of a path, one name at a time through folder handles: every
// symbolic link on it followed, the last one's too; a name missing as written
// found without regard to case (with myWriteFlag, the last name only as this
// user's own file: else the name as written). A link in a folder that others
// may write (world- or group-writable) is followed only when this user or
// root owns it, whoever owns the folder; else false with errno EACCES and,
// unless myQuietFlag, a console line naming the link and its owner. Also false
// (errno set; ELOOP past 40 links) when a link cannot be read; myPath then
// holds the link reached. With myMakeFolders a missing folder is made only
// after every name before it passed, so a refusal leaves nothing made.
struct OS_WalkedPath
{
    OS_WalkedPath() = default;
    OS_WalkedPath(const OS_WalkedPath&) = delete;
    OS_WalkedPath& operator=(const OS_WalkedPath&) = delete;
    ~OS_WalkedPath() { Close(); }
    void Close();

    // The folder holding the last name, open (O_PATH), -1 when a folder on
    // the way is missing or no folder (errno set).
    int myFolder = -1;
    std::string myLeaf;   // the last name ("" for a path that names a folder)
    std::string myPath;   // the path walked; the rest as written past a missing name
};
bool OS_WalkPath(const std::string& aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest = {});

// A folder reached by one walk and held open: the names in it are looked at,
// listed, opened and removed through its handle, never through its path again,
// and no link in it is followed. A name missing as written is found without
// regard to case, as the walk finds it. For tools that go through a tree.
class OS_Folder
{
public:
    OS_Folder() = default;
    ~OS_Folder() { Close(); }
    OS_Folder(const OS_Folder&) = delete;
    OS_Folder& operator=(const OS_Folder&) = delete;

    // The folder aPath names, by OS_WalkPath; false (errno set) when the walk
    // refuses, it is missing or it is no folder (ENOTDIR).
    bool Open(const char* aPath, const OS_WalkRequest& aRequest = {});
    void Close();
    bool IsOpen() const { return myHandle >= 0; }
    // The path as walked, for messages; "<parent>/<name>" below a parent.
    const std::string& GetPath() const { return myPath; }
    // The descriptor (open for reading), for OS_WaitForLock; the folder keeps it.
    int GetHandle() const { return myHandle; }

    // The folder itself (aName null) or the name in it, a link as itself.
    bool GetInfo(const char* aName, OS_FileInfo* anInfo) const;
    // Calls back for each entry but "." and ".." with its info (a link as
    // itself); false (errno set) when the folder cannot be read to its end.
    bool List(OS_DirCallback aCallback, void* aUserData) const;
    // The file aName in the folder, opened as OS_OpenFile opens (never through
    // a link, never waiting, a regular file only, anExpected checked on the open
    // handle).
    OS_FileHandle OpenFile(const char* aName, OS_OpenMode aMode = OS_OPEN_READ,
                           const OS_FileInfo* anExpected = nullptr) const;
    // Removes the file aName (not a folder); with anExpected only when it is
    // still that device and inode (else ESTALE and nothing removed).
    bool Delete(const char* aName, const OS_FileInfo* anExpected = nullptr) const;

private:
    int myHandle = -1;
    std::string myPath;
};

// "$XDG_DATA_HOME/<program>", else "$HOME/.local/share/<program>": a program's
// folder of per-user, machine-local files, made with its parents when missing.
// False when no home is known, it cannot be made or aResult is too small.
bool OS_GetUserDataFolder(const char* aProgram, char* aResult, size_t aResultSize);

// Handles.
// Opens walk the path (OS_WalkPath) and open through the folder's handle, never
// waiting, never through a link put at the name since, and only a regular file
// (else a console line and EINVAL; a folder EISDIR). A mode that writes refuses
// another user's file (EACCES, a console line naming its owner) and a file with
// other names (EMLINK: a planted hard link would take the writes); files
// replaced whole go through OS_SaveFile instead. With anExpected the file must
// be that device and inode (else ESTALE).
OS_FileHandle OS_OpenFile(const char* aPath, OS_OpenMode aMode, const OS_FileInfo* anExpected = nullptr);
// The same as a stdio stream, for logs and debug files: "r" reads, "w" empties
// or makes the file, "a" appends ("b" and "+" as fopen takes them).
FILE* OS_OpenStream(const char* aPath, const char* aMode);
void OS_CloseFile(OS_FileHandle aHandle);
// Reads and writes loop until the count is done; they return the number of
// bytes moved (short only at the end of the file) or -1 on failure. At
// anOffset from the start, the position untouched; by default at the position.
int64_t OS_ReadFile(OS_FileHandle aHandle, void* aDst, size_t aCount, uint64_t anOffset = UINT64_MAX);
int64_t OS_WriteFile(OS_FileHandle aHandle, const void* aSrc, size_t aCount, uint64_t anOffset = UINT64_MAX);
// aWhence: 0 from the start, 1 from the current position, 2 from the end.
bool OS_SeekFile(OS_FileHandle aHandle, int64_t anOffset, int aWhence, uint64_t* aNewPosition = nullptr);
bool OS_TruncateFile(OS_FileHandle aHandle, uint64_t aSize);
// Writes everything cached for the file system holding aPath (walked) to the disk.
bool OS_SyncFileSystem(const char* aPath);
bool OS_GetHandleInfo(OS_FileHandle aHandle, OS_FileInfo* anInfo);

// A read-only mapping of a whole file (null, size 0 when empty), for OS_UnmapFile
// to take; with aPopulateFlag all pages at once, for a file that is read through.
bool OS_MapFile(OS_FileHandle aHandle, const void** anAddress, uint64_t* aSize, bool aPopulateFlag = false);
void OS_UnmapFile(const void* anAddress, uint64_t aSize);

// Every call on a path below walks it (OS_WalkPath) and acts through the
// folder's handle. With aNoFollowFlag a link at the last name is described
// itself; else its target, as the walk allows it.
bool OS_GetFileInfo(const char* aPath, OS_FileInfo* anInfo, bool aNoFollowFlag = false);
// A link at the last name is removed itself; with anExpected only when the
// name is still that device and inode (else ESTALE).
bool OS_DeleteFile(const char* aPath, const OS_FileInfo* anExpected = nullptr);
bool OS_RenameFile(const char* anOldPath, const char* aNewPath);
// The folder aPath and its missing parents (of aMode), made by the walk
// (myMakeFolders); true when aPath is a folder then (found in any case).
bool OS_CreateDirectories(const char* aPath, unsigned aMode = 0777);
// Removes aPath and, when it is a folder, everything beneath it: each folder is
// listed, emptied and removed through its own handle (OS_Folder) and no link in
// it is followed (a link is removed itself). A link at aPath itself is removed,
// not followed. True when nothing is left at aPath.
bool OS_RemoveTree(const char* aPath);
// Calls back for each entry except "." and ".."; false when the directory
// cannot be read. A null or empty path lists the current directory. A link is
// described by its target when the walk's rule lets it be followed; else it,
// and an entry that vanished, are not listed.
bool OS_ListDirectory(const char* aPath, OS_DirCallback aCallback, void* aUserData);

bool OS_GetCurrentDirectory(char* aResult, size_t aResultSize);
// The folder as walked becomes the working directory (fchdir on its handle).
bool OS_SetCurrentDirectory(const char* aPath);

