// Lock files: made whole beside their name and renamed in only where no file
// has it, all through the handle of the folder walked once; read back
// bounded; taken over when their process is gone.
#include "owncode/filelocker.h"

#include "platform/os/os_file.h"
#include "platform/os/os_savefile.h"
#include "platform/os/os_showtext.h"
#include "platform/os/os_system.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace
{
constexpr size_t locMaxLockBytes = 4096;
// The most of an owner's bytes a message shows.
constexpr size_t locMaxShownOwner = 256;
constexpr int64_t locMaxProcessId = INT32_MAX;
// A lock met at the create can leave before it is read (its holder closed the
// file) or be taken over meanwhile: a few rounds settle it.
constexpr int locMaxTries = 4;

enum LockState
{
    LOCK_NONE,
    LOCK_HELD,  // a named editor's, running or elsewhere
    LOCK_STALE, // this computer's, its process gone
    LOCK_EMPTY, // names no editor
    LOCK_UNREADABLE,
    LOCK_NOT_FILE, // a folder, link, pipe, socket or device in its place
};

struct LockRead
{
    LockState myState = LOCK_NONE;
    OS_FileInfo myInfo;           // what has the lock's name, a link as itself
    std::string myOwner;
    int64_t myProcessId = 0;
    int myError = 0;              // LOCK_UNREADABLE: errno; LOCK_STALE: why it stays (EBUSY: its folder is held)
    const char* myKind = nullptr; // LOCK_NOT_FILE: what is there
};

std::string locFolderOf(const std::string& aPath)
{
    size_t locSlash = aPath.rfind('/');
    if (locSlash == std::string::npos)
        return ".";
    return locSlash == 0 ? "/" : aPath.substr(0, locSlash);
}

// The lock's folder, walked once, and its name there: every step on the lock
// goes through the folder's handle.
struct LockPlace
{
    OS_Folder myFolder;
    std::string myName;
    bool Open(const std::string& aLock)
    {
        myName = aLock.substr(aLock.rfind('/') + 1);
        return myFolder.Open(locFolderOf(aLock).c_str(), {.myQuietFlag = true});
    }
};

const char* locKindOf(mode_t aMode)
{
    if (S_ISDIR(aMode))
        return "a folder";
    if (S_ISLNK(aMode))
        return "a symbolic link";
    if (S_ISFIFO(aMode))
        return "a pipe";
    if (S_ISSOCK(aMode))
        return "a socket";
    return "a device";
}

// Whatever has the lock's name counts, a link to nothing included; only a
// regular file is read, never through a link.
LockRead locReadLock(const LockPlace& aPlace)
{
    LockRead locRead;
    if (!aPlace.myFolder.IsOpen() || !aPlace.myFolder.GetInfo(aPlace.myName.c_str(), &locRead.myInfo))
    {
        locRead.myState = errno == ENOENT ? LOCK_NONE : LOCK_UNREADABLE;
        locRead.myError = errno;
        return locRead;
    }
    if (!S_ISREG(locRead.myInfo.myMode))
    {
        locRead.myState = LOCK_NOT_FILE;
        locRead.myKind = locKindOf(locRead.myInfo.myMode);
        return locRead;
    }
    // Whatever came in its place since: the file layer opens only a regular file
    // and no open waits, so a pipe does not hang the editor.
    OS_FileHandle locHandle = aPlace.myFolder.OpenFile(aPlace.myName.c_str(), OS_OPEN_READ, &locRead.myInfo);
    if (locHandle == OS_INVALID_HANDLE)
    {
        locRead.myState = errno == ENOENT || errno == ESTALE ? LOCK_NONE : LOCK_UNREADABLE;
        locRead.myError = errno;
        return locRead;
    }
    char locBytes[locMaxLockBytes];
    const int64_t locCount = OS_ReadFile(locHandle, locBytes, sizeof(locBytes));
    locRead.myError = errno;
    OS_CloseFile(locHandle);
    if (locCount < 0)
    {
        locRead.myState = LOCK_UNREADABLE;
        return locRead;
    }
    locRead.myOwner = FileLocker::ParseOwner(locBytes, size_t(locCount));
    locRead.myProcessId = FileLocker::ParseProcessId(locBytes, size_t(locCount));
    if (locRead.myOwner.empty())
        locRead.myState = LOCK_EMPTY;
    else if (locRead.myOwner == FileLocker::GetComputerName() && locRead.myProcessId > 0 &&
             OS_ProcessGone(long(locRead.myProcessId)))
        locRead.myState = LOCK_STALE;
    else
        locRead.myState = LOCK_HELD;
    return locRead;
}

std::string locRefusal(const std::string& aPath, const std::string& aLock, const LockRead& aRead,
                       const char* aTail)
{
    const std::string locFile = "File '" + OS_ShowText(aPath) + "' ";
    switch (aRead.myState)
    {
        case LOCK_EMPTY:
            return locFile + "is locked by the lock file '" + OS_ShowText(aLock) +
                   "', which names no editor, " + aTail;
        case LOCK_UNREADABLE:
            return locFile + "is locked by the lock file '" + OS_ShowText(aLock) +
                   "', which cannot be read (" + strerror(aRead.myError) + "), " + aTail;
        case LOCK_NOT_FILE:
            return locFile + "is locked by '" + OS_ShowText(aLock) + "', " + aRead.myKind +
                   " in the lock file's place, " + aTail;
        case LOCK_STALE:
            return locFile + "is locked by the stale lock file '" + OS_ShowText(aLock) +
                   "' of a program that is no longer running (process " + std::to_string(aRead.myProcessId) +
                   " on this computer), which cannot be taken over (" +
                   (aRead.myError == EBUSY ? std::string("its folder is held by another program")
                                           : std::string(strerror(aRead.myError))) +
                   "), " + aTail;
        default:
            return locFile + "is in use by '" + FileLocker::ShowOwner(aRead.myOwner) + "', " + aTail;
    }
}

// aPath as the file layer finds it, its symbolic links followed as saves
// follow them, in a folder made absolute and free of links.
std::string locResolveTarget(const char* aPath)
{
    char locResolved[PATH_MAX], locHere[PATH_MAX];
    if (!OS_ResolvePath(aPath, locResolved, sizeof(locResolved)))
        return aPath;
    std::string locTarget = locResolved;
    // Relative: walked again from the working folder's own path.
    if (locTarget[0] != '/' && OS_GetCurrentDirectory(locHere, sizeof(locHere)) &&
        OS_ResolvePath((std::string(locHere) + "/" + locTarget).c_str(), locResolved, sizeof(locResolved)))
        locTarget = locResolved;
    return locTarget;
}

// The lock file of a resolved target.
std::string locLockOf(const std::string& aTarget)
{
    // A lock whose name differs in case (made on a system blind to case) is the
    // one there; a link in its place is not followed.
    OS_WalkedPath locWalked;
    return OS_WalkPath(aTarget + ".lock", &locWalked, {.myQuietFlag = true, .myNoFollowLast = true})
               ? locWalked.myPath
               : aTarget + ".lock";
}

std::string locLockBytes()
{
    return FileLocker::GetComputerName() + '\0' + std::to_string(getpid());
}

// 0 when the lock was made holding aBytes, else errno (EEXIST: a lock is
// there). Readers see no lock or all of it: the bytes go to a new file beside
// it, renamed in only where no file has the lock's name.
int locMakeLock(const LockPlace& aPlace, const std::string& aBytes, OS_FileInfo* aMade)
{
    OS_SaveFile locSave;
    errno = ENOENT;
    if (!aPlace.myFolder.IsOpen())
        return errno;
    const bool locMade = locSave.BeginBeneath(aPlace.myFolder, aPlace.myName.c_str(), false) &&
                         locSave.Write(aBytes.data(), aBytes.size()) && locSave.CommitNew(aMade);
    return locMade ? 0 : locSave.GetError();
}

// Under the folder's lock, so that of editors taking over one stale lock only
// the first removes it and makes its own: the next finds that one live. The
// folder's lock is waited for a bounded time; when another program holds it
// longer, or the file system has no flock, the stale lock stays (aRead keeps
// LOCK_STALE, its myError saying why). aRead gets what was found under the
// folder's lock, LOCK_NONE once the stale lock is gone.
bool locTakeOver(const LockPlace& aPlace, const std::string& aBytes, LockRead* aRead, OS_FileInfo* aMade)
{
    // Its own open of the folder: the folder's lock goes with it.
    OS_Folder locLocked;
    bool locTaken = false;
    if (locLocked.Open(".", {.myFrom = &aPlace.myFolder}) && OS_WaitForLock(locLocked.GetHandle(), LOCK_EX))
    {
        *aRead = locReadLock(aPlace);
        // Only the stale lock read: one made in its place since stays.
        if (aRead->myState == LOCK_STALE && aPlace.myFolder.Delete(aPlace.myName.c_str(), &aRead->myInfo))
        {
            // Whoever makes the lock now holds it.
            aRead->myState = LOCK_NONE;
            locTaken = locMakeLock(aPlace, aBytes, aMade) == 0;
        }
        else if (aRead->myState == LOCK_STALE)
            aRead->myError = errno;
    }
    else
        aRead->myError = errno;
    return locTaken;
}

// What came of making a lock: myError is 0 when it was made (myMade is the
// file), EEXIST when something in its place holds the file (myRead says
// what), else why it cannot be made.
struct LockTake
{
    int myError = EAGAIN; // after locMaxTries of a lock that comes and goes
    LockRead myRead;
    OS_FileInfo myMade;
    bool myTakenOver = false; // from the stale lock of myRead's process
};

LockTake locTake(const std::string& aLock)
{
    const std::string locBytes = locLockBytes();
    LockTake locTaken;
    LockPlace locPlace;
    locPlace.Open(aLock);
    for (int locTry = 0; locTry < locMaxTries; ++locTry)
    {
        const int locError = locMakeLock(locPlace, locBytes, &locTaken.myMade);
        if (locError == 0)
        {
            locTaken.myError = 0;
            return locTaken;
        }
        // Whatever kept it from being made, a lock there holds the file: a
        // folder this user may not write can hold another user's lock.
        locTaken.myRead = locReadLock(locPlace);
        if (locTaken.myRead.myState == LOCK_STALE &&
            locTakeOver(locPlace, locBytes, &locTaken.myRead, &locTaken.myMade))
        {
            locTaken.myError = 0;
            locTaken.myTakenOver = true;
            return locTaken;
        }
        const bool locUnseen = locTaken.myRead.myState == LOCK_NONE ||
                               (locTaken.myRead.myState == LOCK_UNREADABLE && locError != EEXIST);
        if (!locUnseen)
        {
            // A stale lock that cannot be taken over holds the file as any other.
            locTaken.myError = EEXIST;
            return locTaken;
        }
        if (locError != EEXIST)
        {
            locTaken.myError = locError;
            return locTaken;
        }
        // There at the make, gone at the read: once more.
    }
    return locTaken;
}
} // namespace

FileLocker::~FileLocker()
{
    Unlock();
}

std::string FileLocker::ShowOwner(const std::string& anOwner)
{
    return OS_ShowText(anOwner, locMaxShownOwner);
}

std::string FileLocker::GetComputerName()
{
    char locName[257] = {};
    return gethostname(locName, sizeof(locName) - 1) == 0 && locName[0] ? std::string(locName) : std::string("UNKNOWN");
}

std::string FileLocker::GetLockName(const char* aPath)
{
    return locLockOf(locResolveTarget(aPath ? aPath : ""));
}

bool FileLocker::ReadOwner(const char* aPath, std::string* anOwner)
{
    LockPlace locPlace;
    locPlace.Open(GetLockName(aPath));
    LockRead locRead = locReadLock(locPlace);
    *anOwner = locRead.myOwner;
    return locRead.myState != LOCK_NONE;
}

std::string FileLocker::ParseOwner(const char* aBytes, size_t aCount)
{
    if (!aBytes)
        return std::string();
    size_t locCount = aCount < locMaxLockBytes ? aCount : locMaxLockBytes;
    return std::string(aBytes, strnlen(aBytes, locCount));
}

int64_t FileLocker::ParseProcessId(const char* aBytes, size_t aCount)
{
    size_t locCount = aCount < locMaxLockBytes ? aCount : locMaxLockBytes;
    const char* locNul = aBytes ? static_cast<const char*>(memchr(aBytes, 0, locCount)) : nullptr;
    if (!locNul)
        return 0;
    int64_t locId = 0;
    for (const char* locAt = locNul + 1; locAt < aBytes + locCount && *locAt; ++locAt)
    {
        // No leading zero: one number has one spelling.
        if (*locAt < '0' || *locAt > '9' || (locId == 0 && *locAt == '0'))
            return 0;
        locId = locId * 10 + (*locAt - '0');
        if (locId > locMaxProcessId)
            return 0;
    }
    return locId;
}

void FileLocker::Priv_Hold(const std::string& aLock, uint64_t aDevice, uint64_t anInode, int64_t aStaleProcess)
{
    myHeldLock = aLock;
    myHeldDevice = aDevice;
    myHeldInode = anInode;
    myRefusedLock.clear();
    if (aStaleProcess != 0)
        myNotes.push_back("Lock file '" + OS_ShowText(aLock) +
                          "' was left by a program that is no longer running (process " +
                          std::to_string(aStaleProcess) + " on this computer): it is this editor's now");
}

bool FileLocker::Lock(const char* aPath, std::string* aMessage)
{
    Unlock();
    myNotes.clear();
    const std::string locPath = aPath ? aPath : "";
    const std::string locTarget = locResolveTarget(locPath.c_str());
    const std::string locLock = locLockOf(locTarget);
    const LockTake locTaken = locTake(locLock);
    if (locTaken.myError == EEXIST)
    {
        myRefusedLock = locLock;
        *aMessage = locRefusal(locPath, locLock, locTaken.myRead, "you won't be able to save any changes");
        return false;
    }
    if (locTaken.myError != 0)
    {
        myRefusedLock = locLock;
        *aMessage = "Failed to lock '" + OS_ShowText(locPath) + "'";
        myNotes.push_back("Lock file '" + OS_ShowText(locLock) + "' cannot be made (" +
                          strerror(locTaken.myError) + "): '" + OS_ShowText(locPath) +
                          "' is open without a lock");
        return false;
    }
    Priv_Hold(locLock, locTaken.myMade.myDevice, locTaken.myMade.myInode,
              locTaken.myTakenOver ? locTaken.myRead.myProcessId : 0);

    // Hard links are other names of the file, with no lock of their own.
    OS_FileInfo locInfo;
    if (OS_GetFileInfo(locTarget.c_str(), &locInfo) && S_ISREG(locInfo.myMode) && locInfo.myLinkCount > 1)
        myNotes.push_back(
            "'" + OS_ShowText(locPath) + "' has " + std::to_string(locInfo.myLinkCount) +
            " names (hard links): an editor that opens it by another name is not told of this lock");
    return true;
}

bool FileLocker::Priv_IsHeld(const std::string& aLock) const
{
    // The file this editor made, still holding its bytes: a lock deleted by
    // hand and made anew by another editor is that editor's.
    LockPlace locPlace;
    if (aLock.empty() || aLock != myHeldLock || !locPlace.Open(aLock))
        return false;
    LockRead locRead = locReadLock(locPlace);
    return locRead.myInfo.myDevice == myHeldDevice && locRead.myInfo.myInode == myHeldInode &&
           locRead.myOwner == GetComputerName() && locRead.myProcessId == getpid();
}

bool FileLocker::CanSave(const char* aPath, std::string* aMessage)
{
    myNotes.clear();
    const std::string locPath = aPath ? aPath : "";
    const std::string locLock = GetLockName(aPath);
    if (Priv_IsHeld(locLock))
        return true;
    LockPlace locPlace;
    locPlace.Open(locLock);
    LockRead locRead = locReadLock(locPlace);
    if (locRead.myState != LOCK_NONE && locRead.myState != LOCK_STALE)
    {
        *aMessage = locRefusal(locPath, locLock, locRead, "you may not save to this filename");
        return false;
    }
    if (locLock != myRefusedLock)
        return true;
    // The open file, left unlocked when it was opened: its lock is taken first.
    const LockTake locTaken = locTake(locLock);
    if (locTaken.myError == 0)
    {
        Priv_Hold(locLock, locTaken.myMade.myDevice, locTaken.myMade.myInode,
                  locTaken.myTakenOver ? locTaken.myRead.myProcessId : 0);
        return true;
    }
    if (locTaken.myError == EEXIST)
    {
        *aMessage = locRefusal(locPath, locLock, locTaken.myRead, "you may not save to this filename");
        return false;
    }
    // As where no lock exists: saved, and the console says it holds none.
    myNotes.push_back("Lock file '" + OS_ShowText(locLock) + "' cannot be made (" +
                      strerror(locTaken.myError) + "): '" + OS_ShowText(locPath) +
                      "' is saved without a lock");
    return true;
}

void FileLocker::Unlock()
{
    LockPlace locPlace;
    const OS_FileInfo locHeld{.myDevice = myHeldDevice, .myInode = myHeldInode};
    // Only the file this editor made: one made anew meanwhile stays.
    if (Priv_IsHeld(myHeldLock) && locPlace.Open(myHeldLock))
        locPlace.myFolder.Delete(locPlace.myName.c_str(), &locHeld);
    myHeldLock.clear();
    myRefusedLock.clear();
}
