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
    // Read and write; fails when the file exists (in any case). Atomic (O_EXCL),
    // on NFSv3+ and SMB shares too: of many racing callers one gets it. For locks.
    OS_OPEN_CREATE_NEW = 3,
    // Read and write an existing file; where it is missing, an unnamed empty file
    // in its folder (a folder that cannot take it fails here), named only when a
    // save (OS_SaveFile) writes it. For files written whole at the end.
    OS_OPEN_FOR_SAVE = 4,
};

// A calendar time in UTC.
struct OS_DateTime
{
    int myYear = 0;     // e.g. 2024
    int myMonth = 0;    // 1..12
    int myDay = 0;      // 1..31
    int myHour = 0;     // 0..23
    int myMinute = 0;   // 0..59
    int mySecond = 0;   // 0..59 (a leap second reads as 59)
};

struct OS_FileInfo
{
    uint64_t mySize = 0;
    int64_t myWriteTime = 0;   // last write, seconds since 1970-01-01 00:00 UTC
    int32_t myWriteNanoseconds = 0;   // 0..999,999,999 past myWriteTime
    bool myIsDirectory = false;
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

// '\\' as '/', a drive letter as the folder Q_DRIVE_<LETTER> names ("t:/x" with
// Q_DRIVE_T=/srv/data is "/srv/data/x"; dropped when that is unset or empty),
// and, where the path is missing as written, each name up to the first missing
// one as the disk spells it. False only when aResult is too small.
bool OS_ResolvePath(const char* aPath, char* aResult, size_t aResultSize);
// An absolute path in a Q_DRIVE_<LETTER> folder in the drive form to write into
// files ("/srv/data/models" with Q_DRIVE_T=/srv/data is "t:/models"), so that it
// follows the tree when it moves; other paths as they are (with '/'). At most 3
// characters longer than aPath. False only when aResult is too small.
bool OS_DriveFormPath(const char* aPath, char* aResult, size_t aResultSize);
// A drive-relative path ("D:x") as the drive's root names it ("D:/x"); any
// other path as it is. With anAlwaysFlag the '/' follows every drive's colon
// ("D:/x" is "D://x"), as the texture names in exported models were made.
std::string OS_DriveRooted(const char* aPath, bool anAlwaysFlag = false);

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

// The one walk of a path, one name at a time through folder handles: every
// symbolic link on it followed, the last one's too; a name missing as written
// found without regard to case (with aWriteFlag, the last name only as this
// user's own file: else the name as written). A link in a folder that others
// may write (world- or group-writable) is followed only when this user or
// root owns it, whoever owns the folder; else false with errno EACCES and,
// unless aQuietFlag, a console line naming the link and its owner. Also false
// (errno set; ELOOP past 40 links) when a link cannot be read; myPath then
// holds the link reached.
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
bool OS_WalkPath(const std::string& aPath, OS_WalkedPath* aWalked, bool aWriteFlag, bool aQuietFlag = false);
// The path as OS_WalkPath leaves it.
bool OS_FollowLinks(std::string* aPath, bool aQuietFlag = false);

// "$XDG_DATA_HOME/<program>", else "$HOME/.local/share/<program>": a program's
// folder of per-user, machine-local files, made with its parents when missing.
// False when no home is known, it cannot be made or aResult is too small.
bool OS_GetUserDataFolder(const char* aProgram, char* aResult, size_t aResultSize);

// Handles. Reads and writes loop until the count is done; they return the
// number of bytes moved (short only at the end of the file) or -1 on failure.
// Opens walk the path (OS_WalkPath) and open through the folder's handle, never
// waiting, never through a link put at the name since, and only a regular file
// (else a console line and EINVAL; a folder EISDIR). A mode that writes refuses
// another user's file (EACCES, a console line naming its owner), and one that
// writes in place (not OS_OPEN_FOR_SAVE) a file with other names (EMLINK: a
// planted hard link would take the writes). With anExpected the file must be
// that device and inode (else ESTALE).
OS_FileHandle OS_OpenFile(const char* aPath, OS_OpenMode aMode, const OS_FileInfo* anExpected = nullptr);
// The same as a stdio stream, for logs and debug files: "r" reads, "w" empties
// or makes the file, "a" appends ("b" and "+" as fopen takes them).
FILE* OS_OpenStream(const char* aPath, const char* aMode);
void OS_CloseFile(OS_FileHandle aHandle);
int64_t OS_ReadFile(OS_FileHandle aHandle, void* aDst, size_t aCount);
int64_t OS_ReadFileAt(OS_FileHandle aHandle, void* aDst, size_t aCount, uint64_t anOffset);
int64_t OS_WriteFile(OS_FileHandle aHandle, const void* aSrc, size_t aCount);
int64_t OS_WriteFileAt(OS_FileHandle aHandle, const void* aSrc, size_t aCount, uint64_t anOffset);
// aWhence: 0 from the start, 1 from the current position, 2 from the end.
bool OS_SeekFile(OS_FileHandle aHandle, int64_t anOffset, int aWhence, uint64_t* aNewPosition = nullptr);
bool OS_TruncateFile(OS_FileHandle aHandle, uint64_t aSize);
// Writes everything cached for the file system holding aPath to the disk.
bool OS_SyncFileSystem(const char* aPath);
bool OS_GetHandleInfo(OS_FileHandle aHandle, OS_FileInfo* anInfo);

// A read-only mapping of a whole file (null, size 0 when empty), for OS_UnmapFile
// to take; with aPopulateFlag all pages at once, for a file that is read through.
bool OS_MapFile(OS_FileHandle aHandle, const void** anAddress, uint64_t* aSize, bool aPopulateFlag = false);
void OS_UnmapFile(const void* anAddress, uint64_t aSize);

bool OS_GetFileInfo(const char* aPath, OS_FileInfo* anInfo);
bool OS_FileExists(const char* aPath);
bool OS_IsDirectory(const char* aPath);
bool OS_DeleteFile(const char* aPath);
bool OS_RenameFile(const char* anOldPath, const char* aNewPath);
// False when the directory already exists (in any case) or cannot be made.
bool OS_CreateDirectory(const char* aPath);
bool OS_RemoveDirectory(const char* aPath);
// Calls back for each entry except "." and ".."; false when the directory
// cannot be read. A null or empty path lists the current directory.
bool OS_ListDirectory(const char* aPath, OS_DirCallback aCallback, void* aUserData);

bool OS_GetCurrentDirectory(char* aResult, size_t aResultSize);
bool OS_SetCurrentDirectory(const char* aPath);
// The running program's own file (from /proc/self/exe).
bool OS_GetProgramPath(char* aResult, size_t aResultSize);

// Times, always in UTC.
bool OS_TimeToDateTime(int64_t aTime, OS_DateTime* aDateTime);
