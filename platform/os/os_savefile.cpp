// The save-file helper: a new file beside the target, renamed over it on commit.
#include "platform/os/os_savefile.h"
#include "platform/os/os_file_local.h"
#include "platform/os/os_showtext.h"
#include "platform/os/os_ui.h"
#include "platform/os/os_system.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>

namespace
{
std::atomic<unsigned> ourUnique{0};

// This process's token, anew in a forked child: a pid used again later does not make its names this one's.
std::string locToken()
{
    static std::mutex ourTokenMutex;
    static std::pair<pid_t, uint32_t> ourToken;
    std::lock_guard<std::mutex> locLock(ourTokenMutex);
    if (ourToken.first != getpid())
        ourToken = {getpid(), getrandom(&ourToken.second, 4, 0) == 4 ? ourToken.second : uint32_t(clock() ^ time(nullptr))};
    char locText[16];
    snprintf(locText, sizeof(locText), "%08x", ourToken.second);
    return locText;
}

// The start of aLeaf's temporary names: of a long name only 200 bytes, so that
// ".<name>.<pid>-<token>-<n>.tmp" still fits.
std::string locTempStem(const std::string& aLeaf)
{
    return "." + aLeaf.substr(0, 200) + ".";
}

// aMake on temporary names "<stem><pid>-<token>-<n>.tmp" until one is not taken
// (EEXIST), that name in *aName; false (errno set, *aName empty) on another failure.
bool locMakeUnique(const std::string& aLeaf, std::string* aName, const std::function<bool(const char*)>& aMake)
{
    errno = EEXIST;
    for (int locTry = 0; locTry < 1000 && errno == EEXIST; ++locTry)
    {
        *aName = locTempStem(aLeaf) + std::to_string(getpid()) + "-" + locToken() + "-" + std::to_string(ourUnique++) + ".tmp";
        errno = aName->size() > NAME_MAX ? ENAMETOOLONG : 0;
        if (!errno && aMake(aName->c_str()))
            return true;
    }
    aName->clear();
    return false;
}

// rename within a folder, told to its listings; never over a file with aNoReplaceFlag.
bool locMoveAt(int aDir, const char* aFrom, const char* aTo, bool aNoReplaceFlag = false)
{
    return OS_ChangeAt(aDir, [&] {
        int locResult = aNoReplaceFlag ? renameat2(aDir, aFrom, aDir, aTo, RENAME_NOREPLACE) : renameat(aDir, aFrom, aDir, aTo);
        // Where the file system has no such rename, a link fails as well on a name taken.
        if (locResult != 0 && aNoReplaceFlag && (errno == EINVAL || errno == ENOSYS) &&
            (locResult = linkat(aDir, aFrom, aDir, aTo, 0)) == 0)
            unlinkat(aDir, aFrom, 0);
        return locResult == 0;
    }, aTo, aFrom);
}

// Removes aName from the folder (when there is one) and forgets it.
void locRemove(int aDir, std::string* aName)
{
    if (!aName->empty() && aDir >= 0)
        OS_ChangeAt(aDir, [&] { return unlinkat(aDir, aName->c_str(), 0) == 0; }, "", *aName);
    aName->clear();
}

// Removes aLeaf's temporary files of processes gone: their pid free, or this one's under another token.
void locRemoveStale(int aDir, const std::string& aLeaf)
{
    const std::string locStem = locTempStem(aLeaf);
    for (const std::string& locRest : OS_TempNamesAt(aDir, locStem))
    {
        const size_t locFirst = locRest.find('-'), locLast = locRest.rfind('-');
        const std::string locPid = locRest.substr(0, locFirst);
        const std::string locCount = locFirst == locLast ? "" : locRest.substr(locLast + 1);
        const pid_t locId = pid_t(atol(locPid.c_str()));
        if (locPid.empty() || locPid.size() > 9 || locCount.empty() ||
            (locPid + locCount).find_first_not_of("0123456789") != std::string::npos || locId <= 0)
            continue;
        std::string locName = locStem + locRest + ".tmp";
        if (locId == getpid() ? locRest.substr(locFirst + 1, locLast - locFirst) != locToken() + "-"
                              : OS_ProcessGone(locId))
            locRemove(aDir, &locName);
    }
}

// Windows' read-only attribute: a file no one, or not this user, may write (asked of the mode: root may).
int locReadOnlyError(int aDirHandle, const char* aLeaf, const struct stat& aStat)
{
    if ((aStat.st_mode & 0222) == 0 || (geteuid() == aStat.st_uid && !(aStat.st_mode & S_IWUSR)))
        return EACCES;
    if (geteuid() == aStat.st_uid || faccessat(aDirHandle, aLeaf, W_OK, AT_EACCESS) == 0)
        return 0;
    return errno == EROFS ? EROFS : EACCES;
}

// Flushes the folder open as aDir (perhaps only to walk).
void locSyncFolder(int aDir)
{
    const int locHandle = openat(aDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (locHandle >= 0)
        fsync(locHandle);
    OS_CloseFile(locHandle);
}

// A path beneath a folder: no root, no drive, no step up or aside; '\\' as '/'.
bool locBeneath(const char* aRelativePath, std::string* aPath)
{
    *aPath = aRelativePath ? aRelativePath : "";
    std::replace(aPath->begin(), aPath->end(), '\\', '/');
    for (size_t locStart = 0, locEnd = 0; locEnd != std::string::npos; locStart = locEnd + 1)
    {
        locEnd = aPath->find('/', locStart);
        const std::string locPart = aPath->substr(locStart, locEnd - locStart);   // to the end at npos
        if (locPart.empty() || locPart == "." || locPart == ".." || locPart.size() > NAME_MAX ||
            (locStart == 0 && OS_HasDrive(locPart)))
            return false;
    }
    return true;
}
}

bool OS_SaveFile::Begin(const char* aTargetPath, bool aMakeFoldersFlag)
{
    return Start(aTargetPath ? aTargetPath : "", {.myMakeFolders = aMakeFoldersFlag}, true) ||
           (Abandon(), false);
}

bool OS_SaveFile::BeginBeneath(const OS_Folder& aBase, const char* aRelativePath, bool aFlushFlag)
{
    // A path that leaves the folder goes on as none: EINVAL.
    std::string locPath;
    if (!aBase.IsOpen() || !locBeneath(aRelativePath, &locPath))
        locPath.clear();
    return Start(locPath, {.myMakeFolders = true, .myFrom = &aBase}, aFlushFlag) || (Abandon(), false);
}

// Walks to the target's folder, keeps it open and makes the new file beside
// the target, with its permissions and, where allowed, its owner.
bool OS_SaveFile::Start(const std::string& aPath, OS_WalkRequest aRequest, bool aFlushFlag)
{
    const OS_Folder* locBase = aRequest.myFrom;
    Abandon();
    myError = 0;
    myFlushFlag = aFlushFlag;
    aRequest.myWriteFlag = true;
    OS_WalkedPath locWalked;
    if (aPath.empty() || aPath.back() == '/' || aPath.back() == '\\')
        return Fail(aPath.empty() ? (locBase ? EINVAL : ENOENT) : EISDIR);
    if (!OS_WalkPath(aPath, &locWalked, aRequest) || locWalked.myFolder < 0 || locWalked.myLeaf.empty())
        // Beneath a folder a file where a folder should be is refused as a link is.
        return Fail(locWalked.myFolder >= 0 ? EISDIR : locBase && errno == ENOTDIR ? ELOOP : errno);
    myTargetPath = locBase ? locBase->GetPath() + "/" + locWalked.myPath : locWalked.myPath;
    std::swap(myDirHandle, locWalked.myFolder);
    myLeaf = locWalked.myLeaf;
    struct stat locStat;
    const bool locExists = fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) == 0;
    const bool locFile = locExists && S_ISREG(locStat.st_mode);
    // A device, pipe or socket is refused: the rename would leave a plain file
    // in its place (as root, even /dev/null). A folder fails at the rename, or
    // at once beneath a folder.
    int locRefused = locFile ? locReadOnlyError(myDirHandle, myLeaf.c_str(), locStat) : 0;
    if (locExists && !locFile)
        locRefused = S_ISDIR(locStat.st_mode) ? (locBase ? EISDIR : 0)
                     : locBase                ? ELOOP
                                              : OS_RefuseNotRegular(myTargetPath, locStat.st_mode);
    if (locRefused)
        return Fail(locRefused);
    locRemoveStale(myDirHandle, myLeaf);
    // Hidden and unique in the target's own folder, so the rename stays on one file system.
    const std::string locFolder = myTargetPath.substr(0, myTargetPath.size() - myLeaf.size());
    if (!OS_ChangeAt(myDirHandle, [&] {
            return locMakeUnique(myLeaf, &myTempLeaf, [&](const char* aName) {
                return (myHandle = openat(myDirHandle, aName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) >= 0;
            });
        }, myTempLeaf, ""))
    {
        const int locError = errno;
        fprintf(stderr, "save: the folder '%s' takes no new file (%s); '%s' is left as it is\n",
                OS_ShowText(locFolder.empty() ? "." : locFolder).c_str(), strerror(locError),
                OS_ShowText(myLeaf).c_str());
        return Fail(locError);
    }
    myTempPath = locFolder + myTempLeaf;
    myOtherNames = locFile ? unsigned(locStat.st_nlink - 1) : 0;
    // The owner first, since a change of owner clears the set-id bits; they
    // are kept only with it.
    if (locFile)
    {
        const bool locOwner = fchown(myHandle, locStat.st_uid, locStat.st_gid) == 0;
        fchmod(myHandle, locStat.st_mode & (locOwner ? 07777 : locStat.st_uid == geteuid() ? 0777 : 0755));
    }
    return true;
}

bool OS_SaveFile::Write(const void* aData, size_t aCount, uint64_t anOffset)
{
    const uint64_t locAt = anOffset == UINT64_MAX ? myWritten : anOffset;
    if (myHandle == OS_INVALID_HANDLE)
        Fail(EBADF);
    else if (!myError && aCount && OS_WriteFile(myHandle, aData, aCount, locAt) != int64_t(aCount))
        Fail(errno);
    else if (aCount)
        myWritten = std::max(myWritten, locAt + aCount);
    return myHandle != OS_INVALID_HANDLE && !myError;
}

bool OS_SaveFile::Flush()
{
    // Flushed already: the new file is closed while the save is under way.
    if (myHandle == OS_INVALID_HANDLE)
        return !myTempPath.empty() || Fail(EBADF);
    if (!myError && myFlushFlag && fsync(myHandle) != 0)
        Fail(errno);
    if (close(myHandle) != 0)
        Fail(errno);
    myHandle = OS_INVALID_HANDLE;
    if (myError)
        Abandon();
    return !myError;
}

// Renames the new file over the target (with aNewFlag only where none has
// its name); a file set aside stays aside.
bool OS_SaveFile::Finish(bool aNewFlag, OS_FileInfo* aMade)
{
    if (aMade && myHandle != OS_INVALID_HANDLE && !OS_GetHandleInfo(myHandle, aMade))
        Fail(errno);
    if (!Flush())
        return false;
    myTempPath.clear();
    if (!locMoveAt(myDirHandle, myTempLeaf.c_str(), myLeaf.c_str(), aNewFlag))
        return Fail(errno) || (Abandon(), false);
    myTempLeaf.clear();
    myCommitted = true;
    // The rename itself reaches the disk with the folder.
    if (myFlushFlag)
        locSyncFolder(myDirHandle);
    // Said where the user looks: in the program's window (standard error without one).
    if (myOtherNames)
    {
        const std::string locText =
            "'" + OS_ShowText(myLeaf) + "' had " + std::to_string(myOtherNames) +
            (myOtherNames == 1 ? " other name; it keeps" : " other names; they keep") + " the old content";
        OS_MessageBox(locText.c_str(), "Saved", OS_MB_OK | OS_MB_ICONINFO);
    }
    // The folder and the old file stay for Release or Abandon.
    if (!mySetAside)
        Abandon();
    return true;
}

bool OS_SaveFile::SetAside()
{
    if (myError || myDirHandle < 0 || myLeaf.empty() || myCommitted)
        return Fail(EBADF);
    struct stat locStat;
    if (mySetAside || fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(locStat.st_mode))
        return mySetAside = true;
    mySetAside = true;
    return locMakeUnique(myLeaf, &myAsideLeaf,
                         [&](const char* aName) { return locMoveAt(myDirHandle, myLeaf.c_str(), aName, true); }) ||
           Fail(errno);
}

void OS_SaveFile::Release()
{
    locRemove(myDirHandle, &myAsideLeaf);
    mySetAside = false;
    Abandon();
}

OS_FileHandle OS_SaveFile::OpenOld() const
{
    errno = EBADF;
    return myDirHandle < 0 ? OS_INVALID_HANDLE
                           : OS_OpenAt(myDirHandle, myAsideLeaf.empty() ? myLeaf : myAsideLeaf, myTargetPath,
                                       OS_OPEN_READ, nullptr);
}

void OS_SaveFile::Abandon()
{
    locRemove(myDirHandle, &myTempLeaf);
    // The old file back over the new one, or a new one where none was taken away.
    if (mySetAside && !myAsideLeaf.empty() && locMoveAt(myDirHandle, myAsideLeaf.c_str(), myLeaf.c_str()) && myFlushFlag)
        locSyncFolder(myDirHandle);
    else if (mySetAside && myCommitted && myAsideLeaf.empty())
        locRemove(myDirHandle, &myLeaf);
    OS_CloseFile(std::exchange(myHandle, OS_INVALID_HANDLE));
    OS_CloseFile(std::exchange(myDirHandle, -1));
    myWritten = 0;
    myOtherNames = 0;
    mySetAside = myCommitted = false;
    for (std::string* locName : {&myAsideLeaf, &myTempPath, &myLeaf, &myTargetPath})
        locName->clear();
}
