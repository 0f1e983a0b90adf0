// The save-file helper: a new file beside the target, renamed over it on commit.
//
// Index:
// [SECTION] Helpers
// [SECTION] Begin and write
// [SECTION] Commit, restore, set aside, abandon
#include "platform/os/os_savefile.h"
#include "platform/os/os_file_local.h"
#include "platform/os/os_showtext.h"
#include "platform/os/os_ui.h"

#include <fcntl.h>
#include <signal.h>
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

// [SECTION] Helpers

namespace
{
std::atomic<unsigned> ourUnique{0};

// This process's token, made anew in a forked child: a pid again in use by a
// later process does not make its names this one's.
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

// The start of the names of aLeaf's temporary files: of a long name only 200
// bytes, so that ".<name>.<pid>-<token>-<n>.tmp" still fits.
std::string locTempStem(const std::string& aLeaf)
{
    return "." + aLeaf.substr(0, 200) + ".";
}

// The one way temporary names are made: aMake runs on names
// "<stem><pid>-<token>-<n>.tmp" until one is not taken (EEXIST), the name it
// took in *aName; false (errno set, *aName empty) when it failed otherwise.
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
    int locResult = aNoReplaceFlag ? renameat2(aDir, aFrom, aDir, aTo, RENAME_NOREPLACE) : -1;
    if (!aNoReplaceFlag || (locResult != 0 && (errno == EINVAL || errno == ENOSYS)))
        locResult = renameat(aDir, aFrom, aDir, aTo);
    if (locResult != 0)
        return false;
    OS_NoteNameAt(aDir, aFrom, false);
    OS_NoteNameAt(aDir, aTo, true);
    return true;
}

// Removes aName from the folder (when there is one) and forgets it.
void locRemove(int aDir, std::string* aName)
{
    if (!aName->empty() && aDir >= 0 && unlinkat(aDir, aName->c_str(), 0) == 0)
        OS_NoteNameAt(aDir, aName->c_str(), false);
    aName->clear();
}

// Removes from the folder the temporary files of aLeaf that processes gone left:
// no process has their pid, or this one has it under another token.
void locRemoveStale(int aDir, const std::string& aLeaf)
{
    const std::string locStem = locTempStem(aLeaf);
    std::vector<std::string> locNames;
    OS_TempNamesAt(aDir, locStem, &locNames);
    for (const std::string& locRest : locNames)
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
                              : kill(locId, 0) != 0 && errno == ESRCH)
            locRemove(aDir, &locName);
    }
}

// Windows' read-only attribute: a file that no one may write, or that this
// user may not. Root may write anything, so the mode is asked, not the system.
int locReadOnlyError(int aDirHandle, const char* aLeaf, const struct stat& aStat)
{
    if ((aStat.st_mode & 0222) == 0 || (geteuid() == aStat.st_uid && !(aStat.st_mode & S_IWUSR)))
        return EACCES;
    if (geteuid() == aStat.st_uid || faccessat(aDirHandle, aLeaf, W_OK, AT_EACCESS) == 0)
        return 0;
    return errno == EROFS ? EROFS : EACCES;
}

// Flushes the folder open (O_PATH) as aDir.
void locSyncFolder(int aDir)
{
    const int locHandle = openat(aDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (locHandle >= 0)
    {
        fsync(locHandle);
        close(locHandle);
    }
}

// Splits a path beneath a folder into its names: no root, no drive, no step up or aside.
bool locSplitBeneath(const char* aRelativePath, std::vector<std::string>* aParts)
{
    std::string locPath = aRelativePath;
    std::replace(locPath.begin(), locPath.end(), '\\', '/');
    for (size_t locStart = 0, locEnd = 0; locEnd != std::string::npos; locStart = locEnd + 1)
    {
        locEnd = locPath.find('/', locStart);
        const std::string locPart = locPath.substr(locStart, locEnd - locStart);   // to the end at npos
        if (locPart.empty() || locPart == "." || locPart == ".." || locPart.size() > NAME_MAX ||
            (aParts->empty() && locPart.size() >= 2 && locPart[1] == ':'))
            return false;
        aParts->push_back(locPart);
    }
    return true;
}
}

// [SECTION] Begin and write

// Walks to the target's folder and keeps it open.
bool OS_SaveFile::OpenTarget(const char* aTargetPath)
{
    const std::string locResolved = OS_NormalizePath(aTargetPath);
    if (locResolved.empty() || locResolved.back() == '/')
        return Fail(locResolved.empty() ? ENOENT : EISDIR);
    OS_WalkedPath locWalked;
    const bool locWalkedFlag = OS_WalkPath(locResolved, &locWalked, true);
    myTargetPath = locWalked.myPath;
    if (!locWalkedFlag || locWalked.myFolder < 0 || locWalked.myLeaf.empty())
        return Fail(locWalkedFlag && locWalked.myFolder >= 0 ? EISDIR : errno);
    std::swap(myDirHandle, locWalked.myFolder);
    myLeaf = locWalked.myLeaf;
    return true;
}

// Walks aRelativePath beneath aBase one name at a time, never through a
// link, making folders as needed; the last name is found without regard to
// case when it is this user's own file.
bool OS_SaveFile::OpenBeneath(const char* aBase, const char* aRelativePath)
{
    std::vector<std::string> locParts;
    OS_WalkedPath locBase;
    if (!aBase || !aRelativePath || !locSplitBeneath(aRelativePath, &locParts))
        return Fail(EINVAL);
    if (!OS_WalkPath(aBase, &locBase, false) || locBase.myFolder < 0)
        return Fail(errno);
    myDirHandle = locBase.myLeaf.empty() ? dup(locBase.myFolder)
                                         : OS_OpenFolderAt(locBase.myFolder, locBase.myLeaf.c_str());
    myTargetPath = locBase.myPath;
    for (size_t i = 0; myDirHandle >= 0 && i + 1 < locParts.size(); ++i)
    {
        std::string locName = locParts[i];
        int locNext = OS_OpenFolderAt(myDirHandle, locName.c_str());
        if (locNext < 0 && errno == ENOENT)
        {
            if (!OS_FindNoCaseAt(myDirHandle, locParts[i].c_str(), &locName) &&
                mkdirat(myDirHandle, locName.c_str(), 0777) == 0)
                OS_NoteNameAt(myDirHandle, locName.c_str(), true);
            locNext = OS_OpenFolderAt(myDirHandle, locName.c_str());
        }
        // A link, or a file where a folder should be.
        const int locError = errno == ENOTDIR ? ELOOP : errno;
        close(myDirHandle);
        myDirHandle = locNext;
        errno = locError;
        myTargetPath += "/" + locName;
    }
    if (myDirHandle < 0)
        return Fail(errno);
    myLeaf = locParts.back();
    struct stat locStat;
    std::string locOther;
    if (fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) != 0 &&
        OS_FindNoCaseAt(myDirHandle, myLeaf.c_str(), &locOther) &&
        fstatat(myDirHandle, locOther.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) == 0 && locStat.st_uid == geteuid())
        myLeaf = locOther;
    myTargetPath += "/" + myLeaf;
    return true;
}

// The new file beside the target, with the target's permissions and, where
// allowed, its owner; a file of another user's is not left writable by others.
bool OS_SaveFile::CreateTemp(bool aBeneathFlag)
{
    struct stat locStat;
    const bool locExists = fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) == 0;
    const bool locFile = locExists && S_ISREG(locStat.st_mode);
    // A device, pipe or socket is refused: the rename would leave a plain file
    // in its place (as root, even /dev/null). A folder fails at the rename, or
    // at once beneath a folder.
    int locRefused = locFile ? locReadOnlyError(myDirHandle, myLeaf.c_str(), locStat) : 0;
    if (locExists && !locFile)
        locRefused = S_ISDIR(locStat.st_mode) ? (aBeneathFlag ? EISDIR : 0)
                     : aBeneathFlag           ? ELOOP
                                              : OS_RefuseNotRegular(myTargetPath, locStat.st_mode);
    if (locRefused)
        return Fail(locRefused);
    locRemoveStale(myDirHandle, myLeaf);
    // Hidden and unique in the target's own folder, so the rename stays on one file system.
    if (!locMakeUnique(myLeaf, &myTempLeaf, [&](const char* aName) {
            return (myHandle = openat(myDirHandle, aName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) >= 0;
        }))
    {
        const int locError = errno;
        const std::string locFolder = myTargetPath.substr(0, myTargetPath.size() - myLeaf.size());
        fprintf(stderr, "save: the folder '%s' takes no new file (%s); '%s' is left as it is\n",
                OS_ShowText(locFolder.empty() ? "." : locFolder).c_str(), strerror(locError),
                OS_ShowText(myLeaf).c_str());
        return Fail(locError);
    }
    OS_NoteNameAt(myDirHandle, myTempLeaf.c_str(), true);
    myTempPath = myTargetPath.substr(0, myTargetPath.size() - myLeaf.size()) + myTempLeaf;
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

// Begin, or BeginBeneath with aBeneathFlag: nothing of the last save is held or remembered.
bool OS_SaveFile::Start(bool aBeneathFlag, const char* aBase, const char* aPath, bool aFlushFlag)
{
    Abandon();
    myError = 0;
    myFlushFlag = aFlushFlag;
    if ((aBeneathFlag ? OpenBeneath(aBase, aPath) : OpenTarget(aPath)) && CreateTemp(aBeneathFlag))
        return true;
    Abandon();
    return false;
}

bool OS_SaveFile::WriteAt(const void* aData, size_t aCount, uint64_t anOffset)   // UINT64_MAX: at the end
{
    const uint64_t locAt = anOffset == UINT64_MAX ? myWritten : anOffset;
    if (myHandle == OS_INVALID_HANDLE)
        Fail(EBADF);
    else if (!myError && aCount && OS_WriteFileAt(myHandle, aData, aCount, locAt) != int64_t(aCount))
        Fail(errno);
    else if (aCount)
        myWritten = std::max(myWritten, locAt + aCount);
    return myHandle != OS_INVALID_HANDLE && !myError;
}

// [SECTION] Commit, restore, set aside, abandon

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

// Renames the new file over the target; with aKeepOldFlag the file it
// replaces stays under the temporary name (swapped in one step where the
// system can, else kept by a second link).
bool OS_SaveFile::Finish(bool aKeepOldFlag)
{
    if (!Flush())
        return false;
    myTempPath.clear();
    myKeptOld = KEPT_NOTHING;
    struct stat locStat;
    // A file set aside already stands apart, and nothing at the target's name.
    const bool locHadOld = aKeepOldFlag && myAsideLeaf.empty() &&
                           fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(locStat.st_mode);
    const bool locSwapped = locHadOld && renameat2(myDirHandle, myTempLeaf.c_str(), myDirHandle,
                                                   myLeaf.c_str(), RENAME_EXCHANGE) == 0;
    std::string locOldLeaf = locSwapped ? myTempLeaf : "";
    if (locHadOld && !locSwapped && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
        locMakeUnique(myLeaf, &locOldLeaf,
                      [&](const char* aName) { return linkat(myDirHandle, myLeaf.c_str(), myDirHandle, aName, 0) == 0; }))
        OS_NoteNameAt(myDirHandle, locOldLeaf.c_str(), true);
    // Else replaced all the same, but Restore cannot undo it.
    if (!locSwapped && !locMoveAt(myDirHandle, myTempLeaf.c_str(), myLeaf.c_str()))
    {
        Fail(errno);
        locRemove(myDirHandle, &locOldLeaf);
        Abandon();
        return false;
    }
    // The old file takes the temporary name: Abandon drops it, Restore puts it back.
    myTempLeaf = myAsideLeaf.empty() ? locOldLeaf : myAsideLeaf;
    myAsideLeaf.clear();
    if (aKeepOldFlag)
        myKeptOld = !myTempLeaf.empty() ? KEPT_RENAMED : (locHadOld ? KEPT_NOTHING : KEPT_NONE_BEFORE);
    // The rename itself reaches the disk with the folder.
    if (myFlushFlag)
        locSyncFolder(myDirHandle);
    // Said where the user looks: in the program's window (standard error without one).
    if (myOtherNames)
    {
        char locText[1200]; // a leaf of 255 bytes shown with every byte escaped
        snprintf(locText, sizeof(locText), "'%s' had %u other name%s; %s the old content", OS_ShowText(myLeaf).c_str(),
                 myOtherNames, myOtherNames == 1 ? "" : "s", myOtherNames == 1 ? "it keeps" : "they keep");
        OS_MessageBox(locText, "Saved", OS_MB_OK | OS_MB_ICONINFO);
    }
    // The folder, the names and the old file stay for Restore or Abandon.
    if (myKeptOld == KEPT_NOTHING)
        Abandon();
    return true;
}

bool OS_SaveFile::Restore()
{
    bool locDone = false;
    errno = EINVAL;
    if (myKeptOld == KEPT_RENAMED)
        locDone = locMoveAt(myDirHandle, myTempLeaf.c_str(), myLeaf.c_str());
    else if (myKeptOld == KEPT_NONE_BEFORE && (locDone = unlinkat(myDirHandle, myLeaf.c_str(), 0) == 0))
        OS_NoteNameAt(myDirHandle, myLeaf.c_str(), false);
    // The old file, back or not, is not thrown away here.
    myTempLeaf.clear();
    if (!locDone)
        Fail(errno);
    else if (myFlushFlag)
        locSyncFolder(myDirHandle);
    Abandon();
    return locDone;
}

bool OS_SaveFile::SetAside()
{
    if (myError || myDirHandle < 0 || myLeaf.empty())
        return Fail(EBADF);
    struct stat locStat;
    if (!myAsideLeaf.empty() || fstatat(myDirHandle, myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(locStat.st_mode))
        return true;
    return locMakeUnique(myLeaf, &myAsideLeaf,
                         [&](const char* aName) { return locMoveAt(myDirHandle, myLeaf.c_str(), aName, true); }) ||
           Fail(errno);
}

void OS_SaveFile::Abandon()
{
    // Also the old file kept by CommitKeepingOld.
    locRemove(myDirHandle, &myTempLeaf);
    if (!myAsideLeaf.empty() && myDirHandle >= 0)
        locMoveAt(myDirHandle, myAsideLeaf.c_str(), myLeaf.c_str());
    for (int* locHandle : {&myHandle, &myDirHandle})
        if (*locHandle >= 0)
            close(std::exchange(*locHandle, -1));
    myWritten = 0;
    myOtherNames = 0;
    myKeptOld = KEPT_NOTHING;
    for (std::string* locName : {&myAsideLeaf, &myTempPath, &myLeaf, &myTargetPath})
        locName->clear();
}
