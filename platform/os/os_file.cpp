// Files, directories and paths over POSIX, with the Windows path habits mended.
//
// Index:
// [SECTION] Paths and folder listings
// [SECTION] The walk
// [SECTION] Opens and held folders
// [SECTION] Handles
// [SECTION] Names on disk and the working folder
#include "platform/os/os_file.h"
#include "platform/os/os_file_local.h"
#include "platform/os/os_showtext.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <set>
#include <utility>

// [SECTION] Paths and folder listings

// '\\' as '/', and a run of separators as one: "a//b" names "a/b" on both systems.
static std::string locSlashes(const std::string& aPath)
{
    std::string locResult;
    for (char c : aPath)
        if ((c = c == '\\' ? '/' : c) != '/' || locResult.empty() || locResult.back() != '/')
            locResult += c;
    return locResult;
}

bool OS_HasDrive(const std::string& aPath)
{
    return aPath.size() >= 2 && aPath[1] == ':' && ((aPath[0] | 0x20) >= 'a' && (aPath[0] | 0x20) <= 'z');
}

// A path with '/' for '\\' and its drive letter mapped (see OS_ResolvePath), not looked up.
static std::string locNormalisePath(const char* aPath)
{
    std::string locPath = locSlashes(aPath ? aPath : "");
    if (OS_HasDrive(locPath))
    {
        // A drive maps to the folder Q_DRIVE_<LETTER> names; without one it is dropped.
        const char* locFolder = getenv(("Q_DRIVE_" + std::string(1, char(locPath[0] & ~0x20))).c_str());
        locPath.erase(0, 2);
        if (locFolder && locFolder[0])
            locPath = std::string(locFolder) + (locPath.empty() || locPath[0] != '/' ? "/" : "") + locPath;
    }
    return locSlashes(locPath);
}

namespace
{
// Listings of the folders searched in any case, read once rather than once per
// missing name, and again when the folder's times show a change not noted here.
struct locDirListing
{
    std::array<int64_t, 4> myTimes;   // modified and changed, seconds and nanoseconds
    // (case-folded name, name on disk): a folded name's spellings in byte order.
    std::set<std::pair<std::string, std::string>> myNames;
    // Read within the clock's tick of the folder's last change: not trusted.
    bool myRacyFlag;
};

std::mutex ourListingMutex;
std::map<std::pair<dev_t, ino_t>, locDirListing> ourListings;
constexpr size_t locMaxListings = 16;

std::pair<std::string, std::string> locFolded(const std::string& aName)
{
    std::string locKey(aName.size() + 1, '\0');
    OS_NormaliseName(aName.c_str(), locKey.data(), locKey.size(), OS_NAME_LOWER);
    locKey.pop_back();
    return {locKey, aName};
}

std::array<int64_t, 4> locTimes(const struct stat& aStat)
{
    return {aStat.st_mtim.tv_sec, aStat.st_mtim.tv_nsec, aStat.st_ctim.tv_sec, aStat.st_ctim.tv_nsec};
}

// aEach for each name but "." and ".." in aDir until it says stop; false when it cannot be read to its end.
bool locEachName(int aDir, const std::function<bool(const char*)>& aEach)
{
    const int locCopy = openat(aDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* locDir = locCopy >= 0 ? fdopendir(locCopy) : nullptr;
    if (!locDir && locCopy >= 0)
        close(locCopy);
    if (!locDir)
        return false;
    // errno tells the end from a failure: aEach may leave it set.
    while (struct dirent* locEntry = (errno = 0, readdir(locDir)))
        if (strcmp(locEntry->d_name, ".") && strcmp(locEntry->d_name, "..") && !aEach(locEntry->d_name))
            break;
    const int locError = errno;
    closedir(locDir);
    errno = locError;
    return locError == 0;
}

// The current listing of the folder open as aDirHandle, or null; ourListingMutex held.
locDirListing* locListingOf(int aDirHandle)
{
    struct stat locStat;
    if (fstat(aDirHandle, &locStat) != 0 || !S_ISDIR(locStat.st_mode))
        return nullptr;
    auto locIt = ourListings.find({locStat.st_dev, locStat.st_ino});
    if (locIt != ourListings.end() && !locIt->second.myRacyFlag && locIt->second.myTimes == locTimes(locStat))
        return &locIt->second;
    struct timespec locNow;
    clock_gettime(CLOCK_REALTIME, &locNow);
    const int64_t locSinceChange = (int64_t(locNow.tv_sec) - locStat.st_ctim.tv_sec) * 1000000000 +
                                   (locNow.tv_nsec - locStat.st_ctim.tv_nsec);
    // 100 ms, well above any file system's tick.
    locDirListing locListing{locTimes(locStat), {}, locSinceChange < 100000000};
    if (!locEachName(aDirHandle,
                     [&](const char* aName) { return locListing.myNames.insert(locFolded(aName)), true; }))
        return nullptr;
    if (locIt == ourListings.end() && ourListings.size() >= locMaxListings)
        ourListings.erase(ourListings.begin());
    return &(ourListings[{locStat.st_dev, locStat.st_ino}] = std::move(locListing));
}
}

// The name in the folder equal to aName in any case (the smallest in byte order of several).
static bool locFindNoCase(int aDirHandle, const char* aName, std::string* aFound)
{
    std::lock_guard<std::mutex> locLock(ourListingMutex);
    locDirListing* locListing = locListingOf(aDirHandle);
    const std::string locKey = locFolded(aName).first;
    if (!locListing)
        return false;
    auto locIt = locListing->myNames.lower_bound({locKey, ""});
    if (locIt == locListing->myNames.end() || locIt->first != locKey)
        return false;
    *aFound = locIt->second;
    return true;
}

bool OS_ChangeAt(int aDir, const std::function<bool()>& aChange, const std::string& anAdded, const std::string& aRemoved)
{
    struct stat locStat;
    const std::array<int64_t, 4> locBefore = fstat(aDir, &locStat) == 0 ? locTimes(locStat) : std::array<int64_t, 4>{};
    if (!aChange())
        return false;
    std::lock_guard<std::mutex> locLock(ourListingMutex);
    auto locIt =
        fstat(aDir, &locStat) == 0 ? ourListings.find({locStat.st_dev, locStat.st_ino}) : ourListings.end();
    // After another change (another program's, or one nested in this) the listing is read again.
    if (locIt != ourListings.end() && locIt->second.myTimes != locBefore)
        ourListings.erase(locIt);
    else if (locIt != ourListings.end())
    {
        if (!anAdded.empty())
            locIt->second.myNames.insert(locFolded(anAdded));
        if (!aRemoved.empty())
            locIt->second.myNames.erase(locFolded(aRemoved));
        locIt->second.myTimes = locTimes(locStat);
        // The listing holds this process's own change: trusted until the times move.
        locIt->second.myRacyFlag = false;
    }
    return true;
}

std::vector<std::string> OS_TempNamesAt(int aDirHandle, const std::string& aStem)
{
    std::lock_guard<std::mutex> locLock(ourListingMutex);
    std::vector<std::string> locNames;
    if (locDirListing* locListing = locListingOf(aDirHandle))
        for (const auto& [locFold, locName] : locListing->myNames)
            if (locName.size() > aStem.size() + 4 && locName.starts_with(aStem) && locName.ends_with(".tmp"))
                locNames.push_back(locName.substr(aStem.size(), locName.size() - aStem.size() - 4));
    return locNames;
}

namespace
{
// *anInfo (when given) from aStat when aResult, of the stat call, is 0; whether it is.
bool locFillInfo(int aResult, const struct stat& aStat, OS_FileInfo* anInfo)
{
    if (aResult != 0 || !anInfo)
        return aResult == 0;
    anInfo->mySize = S_ISREG(aStat.st_mode) ? static_cast<uint64_t>(aStat.st_size) : 0;
    anInfo->myWriteTime = static_cast<int64_t>(aStat.st_mtim.tv_sec);
    anInfo->myWriteNanoseconds = static_cast<int32_t>(aStat.st_mtim.tv_nsec);
    anInfo->myIsDirectory = S_ISDIR(aStat.st_mode);
    anInfo->myOwner = uint32_t(aStat.st_uid);
    anInfo->myMode = uint32_t(aStat.st_mode);
    anInfo->myLinkCount = uint32_t(aStat.st_nlink);
    anInfo->myDevice = static_cast<uint64_t>(aStat.st_dev);
    anInfo->myInode = static_cast<uint64_t>(aStat.st_ino);
    return true;
}

bool locCopyOut(const std::string& aText, char* aResult, size_t aResultSize)
{
    if (aResult && aText.size() < aResultSize)
        memcpy(aResult, aText.c_str(), aText.size() + 1);
    return aResult && aText.size() < aResultSize;
}

// The console line that refuses aPath, "open: '<aPath>' <aWhy>", with the
// name of the owner aUser ("uid N" when unknown) for the "%s" in aWhy; anError.
int locRefuse(const std::string& aPath, std::string aWhy, int anError, unsigned aUser = 0)
{
    if (const size_t locAt = aWhy.find("%s"); locAt != std::string::npos)
    {
        struct passwd locEntry, *locUser = nullptr;
        char locBuffer[1024];
        getpwuid_r(uid_t(aUser), &locEntry, locBuffer, sizeof(locBuffer), &locUser);
        aWhy.replace(locAt, 2, locUser ? OS_ShowText(locUser->pw_name) : "uid " + std::to_string(aUser));
    }
    fprintf(stderr, "open: '%s' %s\n", OS_ShowText(aPath).c_str(), aWhy.c_str());
    return anError;
}

// Whether the link aLink in aFolder may be followed; else a console line names it
// and its owner. For a write a folder of another user's counts as one others may
// write: its owner could have put the link there to turn the write onto ours.
bool locLinkAllowed(const std::string& aLink, const struct stat& aLinkStat, int aFolder, bool aQuietFlag,
                    bool aWriteFlag)
{
    struct stat locFolder;
    if (fstat(aFolder, &locFolder) != 0)
        return false;
    const bool locOthers = (locFolder.st_mode & (S_IWGRP | S_IWOTH)) ||
                           (aWriteFlag && locFolder.st_uid != geteuid() && locFolder.st_uid != 0);
    if (!locOthers || aLinkStat.st_uid == geteuid() || aLinkStat.st_uid == 0)
        return true;
    errno = aQuietFlag ? EACCES
                       : locRefuse(aLink, "is a link of %s in a folder others may write; it is not followed",
                                   EACCES, aLinkStat.st_uid);
    return false;
}

// The one case rule: *aName in aDir as written, else as the disk spells it (for a
// write only as this user's own file); aStat its status, a link as itself.
bool locFindAt(int aDir, std::string* aName, struct stat* aStat, bool aWriteFlag)
{
    if (fstatat(aDir, aName->c_str(), aStat, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    const int locError = errno;
    std::string locOther;
    if (locError == ENOENT && locFindNoCase(aDir, aName->c_str(), &locOther) &&
        fstatat(aDir, locOther.c_str(), aStat, AT_SYMLINK_NOFOLLOW) == 0 && !(aWriteFlag && aStat->st_uid != geteuid()))
    {
        *aName = locOther;
        return true;
    }
    errno = locError;
    return false;
}
}

// [SECTION] The walk

// The folder aName in aAt, never through a link: open for reading where it may be read, else only to walk.
static int locOpenFolder(int aAt, const char* aName)
{
    const int locHandle = openat(aAt, aName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return locHandle >= 0 || errno != EACCES
               ? locHandle
               : openat(aAt, aName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

OS_WalkedPath::~OS_WalkedPath()
{
    OS_CloseFile(myFolder);
}

bool OS_WalkPath(const std::string& aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest)
{
    const std::string locPath = aRequest.myFrom ? aPath : locNormalisePath(aPath.c_str());
    const int locStart = aRequest.myFrom ? aRequest.myFrom->GetHandle() : AT_FDCWD;
    // locDone: the part walked, free of links, "" or ending in '/', open as
    // locDir; locRest from locAt: what is left.
    std::string locDone = locPath.compare(0, 1, "/") == 0 ? "/" : "";
    std::string locRest = locPath;
    size_t locAt = 0;
    OS_CloseFile(std::exchange(aWalked->myFolder, -1));
    aWalked->myLeaf.clear();
    aWalked->myPath.clear();
    int locDir = locOpenFolder(locDone.empty() ? locStart : AT_FDCWD, locDone.empty() ? "." : "/");
    auto locMoveTo = [&locDir](int aNext) { close(locDir); locDir = aNext; };
    for (int locLinks = 0; locDir >= 0;)
    {
        if ((locAt = locRest.find_first_not_of('/', locAt)) == std::string::npos)
            break;
        const size_t locEnd = std::min(locRest.find('/', locAt), locRest.size());
        std::string locPart = locRest.substr(locAt, locEnd - locAt);
        locAt = locEnd;
        const bool locLast = locRest.find_first_not_of('/', locAt) == std::string::npos;
        if (locPart == "." || locPart == "..")
        {
            const size_t locCut = locDone.size() < 2 ? 0 : locDone.rfind('/', locDone.size() - 2) + 1;
            if (locPart == "." || locDone == "/")
                continue;
            if (locDone.empty() || locDone.compare(locCut, 3, "../") == 0)
                locDone += "../";
            else
                locDone.resize(locCut);
            locMoveTo(locOpenFolder(locDir, ".."));
            continue;
        }
        // A folder on the way opens at once (never through a link); a name that
        // is none (missing, a link, a file) and the last name are looked at.
        struct stat locStat;
        bool locFound = false, locFollow = false;
        int locError = 0;
        int locNext = locLast ? -1 : locOpenFolder(locDir, locPart.c_str());
        if (locNext < 0)
        {
            locFound = locFindAt(locDir, &locPart, &locStat, aRequest.myWriteFlag && locLast);
            locError = errno;
            // A folder is made only once every name before it passed.
            if (!locFound && locError == ENOENT && !locLast && aRequest.myMakeFolders)
            {
                const unsigned locMode = aRequest.myFolderMode ? aRequest.myFolderMode : 0777;
                if (!OS_ChangeAt(locDir, [&] { return mkdirat(locDir, locPart.c_str(), locMode) == 0; }, locPart, ""))
                    locError = errno;
                else
                    locFound = fstatat(locDir, locPart.c_str(), &locStat, AT_SYMLINK_NOFOLLOW) == 0;
            }
            locFollow = locFound && S_ISLNK(locStat.st_mode) && !(locLast && aRequest.myNoFollowLast);
            locNext = locFound && !locLast && !locFollow ? locOpenFolder(locDir, locPart.c_str()) : -1;
        }
        if (locNext >= 0)
        {
            locMoveTo(locNext);
            locDone += locPart + "/";
            continue;
        }
        if (!locFollow)
        {
            // The last name, or a missing one (the rest kept as written, no folder).
            aWalked->myPath = locDone + locPart + locRest.substr(locEnd);
            aWalked->myLeaf = locPart;
            if (!locLast)
            {
                locError = locFound ? errno : locError;
                locMoveTo(-1);
                errno = locError;
            }
            break;
        }
        // 40 links at most, as the kernel's own limit. The text needs no NUL: it is taken by its length.
        char locLink[PATH_MAX];
        const std::string locLinkPath = locDone + locPart;
        errno = ELOOP;
        const ssize_t locLength = ++locLinks > 40 || aRequest.myFrom
                                      ? -1
                                      : readlinkat(locDir, locPart.c_str(), locLink, sizeof(locLink));
        if (locLength <= 0 || !locLinkAllowed(locLinkPath, locStat, locDir, aRequest.myQuietFlag, aRequest.myWriteFlag))
        {
            aWalked->myPath = locLinkPath;
            close(locDir);
            return false;
        }
        locRest = std::string(locLink, size_t(locLength)) + locRest.substr(locAt);
        locAt = 0;
        if (locLink[0] == '/')
        {
            locMoveTo(locOpenFolder(AT_FDCWD, "/"));
            locDone = "/";
        }
    }
    if (aWalked->myPath.empty())
        aWalked->myPath = locDone.size() > 1 && locDone.back() == '/' ? locDone.substr(0, locDone.size() - 1) : locDone;
    if (aWalked->myPath.empty())
        aWalked->myPath = ".";
    aWalked->myFolder = locDir;
    return true;
}

namespace
{
// Walks aPath to the folder holding its last name; false (errno set) when there is none.
bool locWalkTo(const char* aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest = {})
{
    errno = ENOENT;
    return aPath && aPath[0] && OS_WalkPath(aPath, aWalked, aRequest) && aWalked->myFolder >= 0;
}

// Walks aPath to its last name, a link there as itself.
bool locWalkToName(const char* aPath, OS_WalkedPath* aWalked, bool aWriteFlag = false)
{
    if (!locWalkTo(aPath, aWalked, {.myWriteFlag = aWriteFlag, .myNoFollowLast = true}))
        return false;
    errno = aWalked->myLeaf.empty() ? EBUSY : 0;
    return !aWalked->myLeaf.empty();
}

// aPath and its form as walked, without their trailing separators.
std::vector<std::string> locSpellings(const std::string& aPath)
{
    std::vector<std::string> locForms(1, aPath);
    OS_WalkedPath locWalked;
    if (!aPath.empty() && OS_WalkPath(aPath, &locWalked, {.myQuietFlag = true}))
        locForms.push_back(locWalked.myPath);
    for (std::string& locForm : locForms)
        while (locForm.size() > 1 && locForm.back() == '/')
            locForm.pop_back();
    return locForms;
}
}

bool OS_ResolvePath(const char* aPath, char* aResult, size_t aResultSize)
{
    const std::string locGiven = aPath ? aPath : "";
    OS_WalkedPath locWalked;
    if (!locGiven.empty() && !OS_WalkPath(locGiven, &locWalked, {.myQuietFlag = true}))
        return false;
    // The given path's own trailing '/' is kept on a folder.
    std::string locPath = locGiven.empty() ? "" : locWalked.myPath;
    if (locWalked.myFolder >= 0 && (locGiven.back() == '/' || locGiven.back() == '\\') &&
        locPath.back() != '/')
        locPath += '/';
    return locCopyOut(locPath, aResult, aResultSize);
}

std::string OS_DriveRooted(const char* aPath)
{
    std::string locPath = aPath ? aPath : "";
    if (OS_HasDrive(locPath) && (locPath.size() == 2 || (locPath[2] != '/' && locPath[2] != '\\')))
        locPath.insert(2, "/");
    return locPath;
}

bool OS_NormaliseName(const char* aName, char* aResult, size_t aResultSize, uint32_t aFlags)
{
    if (aResultSize == 0)
        return false;
    const char* locName = aName ? aName : "";
    size_t n = 0;
    size_t locDot = SIZE_MAX;
    for (; locName[n] && n + 1 < aResultSize; n++)
    {
        char c = locName[n] == '\\' ? '/' : locName[n];
        if ((aFlags & OS_NAME_LOWER) && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        locDot = c == '.' ? n : c == '/' ? SIZE_MAX : locDot;
        aResult[n] = c;
    }
    const bool locWhole = locName[n] == 0;
    aResult[(aFlags & OS_NAME_NO_EXTENSION) && locDot != SIZE_MAX ? locDot : n] = 0;
    return locWhole;
}

bool OS_DriveFormPath(const char* aPath, char* aResult, size_t aResultSize)
{
    // '\\' is a separator, and a run of them one: "//" would start a comment in the
    // settings files these paths are written to.
    const std::string locPath = locSlashes(aPath ? aPath : "");
    // A path in a drive's form stays so, whether the drive is mapped here or not.
    if (OS_HasDrive(locPath))
        return locCopyOut(locPath, aResult, aResultSize);
    std::string locBest = locPath;
    size_t locBestLength = 0;
    // Relative paths stay relative; of the folders holding the path, the longest names it.
    for (char locLetter = 'A'; locLetter <= 'Z' && !locPath.empty() && locPath[0] == '/'; ++locLetter)
    {
        const char* locFolder = getenv(("Q_DRIVE_" + std::string(1, locLetter)).c_str());
        if (!locFolder || (locFolder[0] != '/' && locFolder[0] != '\\'))
            continue;
        // The folder as the mapping reads it, so that the drive form names the same file.
        for (const std::string& locBase :
             locSpellings(locNormalisePath((std::string(1, locLetter) + ":/").c_str())))
            for (const std::string& locForm : locSpellings(locPath))
            {
                const size_t n = locBase == "/" ? 0 : locBase.size();
                if (n < locBestLength || locForm.compare(0, n, locBase, 0, n) != 0 ||
                    (locForm.size() > n && locForm[n] != '/'))
                    continue;
                // "" or "/...", keeping the path's own trailing separator.
                std::string locRest = locForm.substr(n);
                if (locRest.empty() || (locPath.back() == '/' && locRest.back() != '/'))
                    locRest += '/';
                locBest = std::string(1, char(locLetter - 'A' + 'a')) + ":" + locRest;
                locBestLength = n;
            }
    }
    return locCopyOut(locBest, aResult, aResultSize);
}

// [SECTION] Opens and held folders

int OS_RefuseNotRegular(const std::string& aPath, unsigned aMode)
{
    const char* locKind = S_ISFIFO(aMode) ? "a FIFO" : S_ISSOCK(aMode) ? "a socket" : S_ISLNK(aMode) ? "a link" : "a device";
    return locRefuse(aPath, std::string("is ") + locKind + ", not a regular file; it is not opened", EINVAL);
}

OS_FileHandle OS_OpenAt(int aFolder, const std::string& aLeaf, const std::string& aPath, OS_OpenMode aMode,
                        const OS_FileInfo* anExpected)
{
    // By OS_OpenMode; OS_OPEN_CREATE_ALWAYS empties the file once it is known to be this user's.
    static const int ourFlags[] = {O_RDONLY, O_RDWR | O_CREAT, O_RDWR | O_CREAT};
    errno = EINVAL;
    if (unsigned(aMode) > OS_OPEN_CREATE_ALWAYS)
        return OS_INVALID_HANDLE;
    // A link put at the name since the walk is not followed (ELOOP).
    const int locHandle = openat(aFolder, aLeaf.c_str(),
                                 ourFlags[aMode] | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
    if (locHandle < 0)
        return OS_INVALID_HANDLE;
    struct stat locStat;
    const bool locWrite = aMode != OS_OPEN_READ;
    // Never written into: another user's file, nor one with other names (a
    // hard link another user planted would take the writes).
    const int locError =
        fstat(locHandle, &locStat) != 0 ? errno
        : S_ISDIR(locStat.st_mode)      ? EISDIR
        : !S_ISREG(locStat.st_mode)     ? OS_RefuseNotRegular(aPath, locStat.st_mode)
        : anExpected && (uint64_t(locStat.st_dev) != anExpected->myDevice ||
                         uint64_t(locStat.st_ino) != anExpected->myInode)
            ? ESTALE
        : locWrite && locStat.st_uid != geteuid()
            ? locRefuse(aPath, "is a file of %s; it is not written", EACCES, locStat.st_uid)
        : locWrite && locStat.st_nlink > 1
            ? locRefuse(aPath, "has other names (hard links); it is not written in place", EMLINK)
        : aMode == OS_OPEN_CREATE_ALWAYS && ftruncate(locHandle, 0) != 0 ? errno
                                                                         : 0;
    if (locError || fcntl(locHandle, F_SETFL, fcntl(locHandle, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        close(locHandle);
        errno = locError ? locError : errno;
        return OS_INVALID_HANDLE;
    }
    return locHandle;
}

OS_FileHandle OS_OpenFile(const char* aPath, OS_OpenMode aMode, const OS_FileInfo* anExpected)
{
    OS_WalkedPath locWalked;
    if (!locWalkTo(aPath, &locWalked, {.myWriteFlag = aMode != OS_OPEN_READ}))
        return OS_INVALID_HANDLE;
    errno = EISDIR;
    return locWalked.myLeaf.empty()
               ? OS_INVALID_HANDLE
               : OS_OpenAt(locWalked.myFolder, locWalked.myLeaf, locWalked.myPath, aMode, anExpected);
}

FILE* OS_OpenStream(const char* aPath, const char* aMode)
{
    const OS_OpenMode locMode = aMode[0] == 'r' ? OS_OPEN_READ : aMode[0] == 'w' ? OS_OPEN_CREATE_ALWAYS : OS_OPEN_READ_WRITE;
    const OS_FileHandle locHandle = OS_OpenFile(aPath, locMode);
    FILE* locStream = locHandle == OS_INVALID_HANDLE ? nullptr : fdopen(locHandle, aMode);
    if (!locStream)
        OS_CloseFile(locHandle);
    return locStream;
}

bool OS_Folder::Open(const char* aPath, const OS_WalkRequest& aRequest)
{
    Close();
    OS_WalkedPath locWalked;
    if (!locWalkTo(aPath, &locWalked, aRequest))
        return false;
    myHandle = locOpenFolder(locWalked.myFolder, locWalked.myLeaf.empty() ? "." : locWalked.myLeaf.c_str());
    myPath = !aRequest.myFrom          ? locWalked.myPath
             : locWalked.myPath == "." ? aRequest.myFrom->myPath
                                       : aRequest.myFrom->myPath + "/" + locWalked.myPath;
    return myHandle >= 0;
}

void OS_Folder::Close()
{
    OS_CloseFile(std::exchange(myHandle, -1));
    myPath.clear();
}

bool OS_Folder::GetInfo(const char* aName, OS_FileInfo* anInfo) const
{
    std::string locName = aName ? aName : "";
    struct stat locStat;
    return locFillInfo(aName ? !locFindAt(myHandle, &locName, &locStat, false) : fstat(myHandle, &locStat), locStat, anInfo);
}

bool OS_Folder::List(OS_DirCallback aCallback, void* aUserData, bool aFollowFlag) const
{
    return locEachName(myHandle, [&](const char* aName) {
        struct stat locStat;
        // An entry that vanished and a dangling link are not listed.
        if (fstatat(myHandle, aName, &locStat, AT_SYMLINK_NOFOLLOW) != 0 ||
            (aFollowFlag && S_ISLNK(locStat.st_mode) &&
             (!locLinkAllowed(myPath + "/" + aName, locStat, myHandle, true, false) ||
              fstatat(myHandle, aName, &locStat, 0) != 0)))
            return true;
        OS_DirEntry locItem{aName, {}};
        locFillInfo(0, locStat, &locItem.myInfo);
        return aCallback(locItem, aUserData);
    });
}

OS_FileHandle OS_Folder::OpenFile(const char* aName, OS_OpenMode aMode, const OS_FileInfo* anExpected) const
{
    std::string locName = aName ? aName : "";
    OS_FileHandle locHandle = OS_OpenAt(myHandle, locName, myPath + "/" + locName, aMode, anExpected);
    struct stat locStat;
    // Missing as written: as the disk spells it, the one case rule.
    if (locHandle < 0 && errno == ENOENT && aMode == OS_OPEN_READ && locFindAt(myHandle, &locName, &locStat, false))
        locHandle = OS_OpenAt(myHandle, locName, myPath + "/" + locName, aMode, anExpected);
    return locHandle;
}

// Removes aName (a folder with aFolderFlag) from the folder aFolder; with anExpected only that file.
static bool locDeleteAt(int aFolder, std::string aName, const OS_FileInfo* anExpected, bool aFolderFlag)
{
    struct stat locStat;
    if (!locFindAt(aFolder, &aName, &locStat, true))
        return false;
    errno = ESTALE;
    return (!anExpected ||
            (uint64_t(locStat.st_dev) == anExpected->myDevice && uint64_t(locStat.st_ino) == anExpected->myInode)) &&
           OS_ChangeAt(aFolder, [&] { return unlinkat(aFolder, aName.c_str(), aFolderFlag ? AT_REMOVEDIR : 0) == 0; }, "", aName);
}

bool OS_Folder::Delete(const char* aName, const OS_FileInfo* anExpected) const
{
    errno = EINVAL;
    return aName && aName[0] && locDeleteAt(myHandle, aName, anExpected, false);
}

namespace
{
// A folder being emptied by OS_RemoveTree.
struct locTreeLevel
{
    OS_Folder myFolder;
    std::string myName;                           // in the folder above
    std::vector<std::string> myFiles, myFolders;  // the folders still to empty and remove
};
}

bool OS_RemoveTree(const char* aPath)
{
    OS_FileInfo locInfo;
    if (!OS_GetFileInfo(aPath, &locInfo, true))
        return errno == ENOENT;
    if (!locInfo.myIsDirectory)
        return OS_DeleteFile(aPath);
    // The folders being emptied, each below the one before: a list, not the stack, however deep.
    std::deque<locTreeLevel> locLevels;
    bool locRemoved = true;
    for (std::string locName = "."; !locName.empty();)
    {
        // Into locName: its files removed, its folders kept to empty next.
        locTreeLevel* locUp = locLevels.empty() ? nullptr : &locLevels.back();
        locTreeLevel& l = locLevels.emplace_back();
        l.myName = locName;
        if (!(locUp ? l.myFolder.Open(locName.c_str(), {.myFrom = &locUp->myFolder})
                    : l.myFolder.Open(aPath)))
        {
            locLevels.pop_back();
            if (!locUp)
                return false;
            locRemoved = false;
        }
        else
        {
            locRemoved = l.myFolder.List([](const OS_DirEntry& anEntry, void* aLevel) {
                             auto* locLevel = static_cast<locTreeLevel*>(aLevel);
                             (anEntry.myInfo.myIsDirectory ? locLevel->myFolders : locLevel->myFiles).push_back(anEntry.myName);
                             return true;
                         }, &l) && locRemoved;
            for (const std::string& locFile : l.myFiles)
                locRemoved = l.myFolder.Delete(locFile.c_str()) && locRemoved;
        }
        // Out of the folders emptied, each removed from the one above; then into the next.
        for (locName.clear(); locName.empty() && !locLevels.empty();)
            if (locLevels.back().myFolders.empty())
            {
                const std::string locDone = locLevels.back().myName;
                locLevels.pop_back();
                if (!locLevels.empty())
                    locRemoved = locDeleteAt(locLevels.back().myFolder.GetHandle(), locDone, nullptr, true) && locRemoved;
            }
            else
            {
                locName = std::move(locLevels.back().myFolders.back());
                locLevels.back().myFolders.pop_back();
            }
    }
    OS_WalkedPath locWalked;
    return locWalkToName(aPath, &locWalked) &&
           locDeleteAt(locWalked.myFolder, locWalked.myLeaf, nullptr, true) && locRemoved;
}

// [SECTION] Handles

void OS_CloseFile(OS_FileHandle aHandle)
{
    if (aHandle != OS_INVALID_HANDLE)
        close(aHandle);
}

// Reads or writes until aCount bytes are done, retrying interrupted calls; a
// read ends early at the end of the file, a write that moves nothing fails.
static int64_t locTransfer(OS_FileHandle aHandle, char* aData, size_t aCount, uint64_t anOffset,
                           bool aWriteFlag)
{
    size_t locDone = 0;
    while (locDone < aCount)
    {
        char* locAt = aData + locDone;
        const size_t locLeft = aCount - locDone;
        const off_t locOffset = static_cast<off_t>(anOffset + locDone);
        const ssize_t locMoved =
            anOffset == UINT64_MAX
                ? (aWriteFlag ? write(aHandle, locAt, locLeft) : read(aHandle, locAt, locLeft))
                : (aWriteFlag ? pwrite(aHandle, locAt, locLeft, locOffset)
                              : pread(aHandle, locAt, locLeft, locOffset));
        if (locMoved < 0 && errno == EINTR)
            continue;
        if (locMoved < 0 || (locMoved == 0 && aWriteFlag))
            return -1;
        if (locMoved == 0)
            break;
        locDone += static_cast<size_t>(locMoved);
    }
    return static_cast<int64_t>(locDone);
}

int64_t OS_ReadFile(OS_FileHandle aHandle, void* aDst, size_t aCount, uint64_t anOffset)
{
    return locTransfer(aHandle, static_cast<char*>(aDst), aCount, anOffset, false);
}

int64_t OS_WriteFile(OS_FileHandle aHandle, const void* aSrc, size_t aCount, uint64_t anOffset)
{
    return locTransfer(aHandle, const_cast<char*>(static_cast<const char*>(aSrc)), aCount, anOffset, true);
}

bool OS_SeekFile(OS_FileHandle aHandle, int64_t anOffset, int aWhence, uint64_t* aNewPosition)
{
    static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2, "aWhence is passed on as it is");
    const off_t locPos = aWhence < 0 || aWhence > 2 ? -1 : lseek(aHandle, static_cast<off_t>(anOffset), aWhence);
    if (aNewPosition && locPos >= 0)
        *aNewPosition = static_cast<uint64_t>(locPos);
    return locPos >= 0;
}

bool OS_SyncFileSystem(const char* aPath)
{
    OS_WalkedPath locWalked;
    if (!locWalkTo(aPath && aPath[0] ? aPath : ".", &locWalked))
        return false;
    const int locHandle = openat(locWalked.myFolder, locWalked.myLeaf.empty() ? "." : locWalked.myLeaf.c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const bool locSynced = locHandle >= 0 && syncfs(locHandle) == 0;
    OS_CloseFile(locHandle);
    return locSynced;
}

bool OS_GetHandleInfo(OS_FileHandle aHandle, OS_FileInfo* anInfo)
{
    struct stat locStat;
    return locFillInfo(fstat(aHandle, &locStat), locStat, anInfo);
}

bool OS_MapFile(OS_FileHandle aHandle, const void** anAddress, uint64_t* aSize, bool aPopulateFlag)
{
    struct stat locStat;
    if (fstat(aHandle, &locStat) != 0 || !S_ISREG(locStat.st_mode))
        return false;
    *aSize = static_cast<uint64_t>(locStat.st_size);
    void* locView = *aSize == 0 ? nullptr
                                : mmap(nullptr, static_cast<size_t>(*aSize), PROT_READ,
                                       MAP_PRIVATE | (aPopulateFlag ? MAP_POPULATE : 0), aHandle, 0);
    *anAddress = locView == MAP_FAILED ? nullptr : locView;
    return locView != MAP_FAILED;
}

void OS_UnmapFile(const void* anAddress, uint64_t aSize)
{
    if (anAddress && aSize)
        munmap(const_cast<void*>(anAddress), static_cast<size_t>(aSize));
}

// [SECTION] Names on disk and the working folder

bool OS_GetFileInfo(const char* aPath, OS_FileInfo* anInfo, bool aNoFollowFlag)
{
    OS_WalkedPath locWalked;
    struct stat locStat;
    return locWalkTo(aPath, &locWalked, {.myNoFollowLast = aNoFollowFlag}) &&
           locFillInfo(locWalked.myLeaf.empty() ? fstat(locWalked.myFolder, &locStat)
                                                : fstatat(locWalked.myFolder, locWalked.myLeaf.c_str(), &locStat, AT_SYMLINK_NOFOLLOW),
                       locStat, anInfo);
}

bool OS_DeleteFile(const char* aPath, const OS_FileInfo* anExpected)
{
    OS_WalkedPath locWalked;
    return locWalkToName(aPath, &locWalked) && locDeleteAt(locWalked.myFolder, locWalked.myLeaf, anExpected, false);
}

bool OS_RenameFile(const char* anOldPath, const char* aNewPath)
{
    OS_WalkedPath locOld, locNew;
    if (!locWalkToName(anOldPath, &locOld) || !locWalkToName(aNewPath, &locNew, true))
        return false;
    return OS_ChangeAt(locOld.myFolder, [&] {
        return OS_ChangeAt(locNew.myFolder, [&] {
            return renameat(locOld.myFolder, locOld.myLeaf.c_str(), locNew.myFolder, locNew.myLeaf.c_str()) == 0;
        }, locNew.myLeaf, "");
    }, "", locOld.myLeaf);
}

bool OS_CreateDirectories(const char* aPath, unsigned aMode)
{
    // Walked to "<aPath>/.": its last name is a folder on the way, made as the others are.
    OS_WalkedPath locWalked;
    errno = ENOENT;
    return aPath && aPath[0] &&
           locWalkTo((std::string(aPath) + "/.").c_str(), &locWalked,
                     {.myMakeFolders = true, .myFolderMode = aMode});
}

bool OS_ListDirectory(const char* aPath, OS_DirCallback aCallback, void* aUserData)
{
    OS_Folder locFolder;
    return locFolder.Open(aPath && aPath[0] ? aPath : ".") && locFolder.List(aCallback, aUserData, true);
}

bool OS_GetCurrentDirectory(char* aResult, size_t aResultSize)
{
    return aResult && aResultSize && getcwd(aResult, aResultSize) != nullptr;
}

bool OS_SetCurrentDirectory(const char* aPath)
{
    OS_Folder locFolder;
    return locFolder.Open(aPath) && fchdir(locFolder.GetHandle()) == 0;
}

bool OS_GetUserDataFolder(const char* aProgram, char* aResult, size_t aResultSize)
{
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    const char* locDataHome = getenv("XDG_DATA_HOME");
    const char* locHome = getenv("HOME");
    const std::string locFolder =
        locSlashes(locDataHome && locDataHome[0] == '/' ? locDataHome + std::string("/")
                   : locHome && locHome[0] == '/'       ? locHome + std::string("/.local/share/")
                                                        : std::string()) +
        (aProgram ? aProgram : "");
    if (!aProgram || !aProgram[0] || strchr(aProgram, '/') || locFolder[0] != '/')
        return false;
    // Made on demand, the parents too, private to the user as XDG asks.
    return OS_CreateDirectories(locFolder.c_str(), 0700) && locCopyOut(locFolder, aResult, aResultSize);
}
