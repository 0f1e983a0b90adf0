// Readers of files that an in-place save may be rewriting.
#include "platform/os/os_readguard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
// As long as a reader or a second in-place save waits for a save, in ms.
constexpr int locLockWait = 5000;

// What a guarded file held when it was opened: a save in place changes its times or length.
struct locOpened
{
    std::string myPath;
    struct stat myStat;
    bool myToldFlag;   // that it was rewritten
};

// Made at first use and never destroyed: files are opened and closed from other
// sources' static initialisers and destructors.
std::mutex ourGuardMutex;
std::unordered_map<int, locOpened>& locGuarded()
{
    static auto* ourGuarded = new std::unordered_map<int, locOpened>;
    return *ourGuarded;
}
// The mappings of files and the handles that hold their shared locks.
std::unordered_map<const void*, int>& locMapped()
{
    static auto* ourMapped = new std::unordered_map<const void*, int>;
    return *ourMapped;
}

bool locSame(const struct stat& aFirst, const struct stat& aSecond)
{
    return aFirst.st_size == aSecond.st_size && aFirst.st_mtim.tv_sec == aSecond.st_mtim.tv_sec &&
           aFirst.st_mtim.tv_nsec == aSecond.st_mtim.tv_nsec && aFirst.st_ctim.tv_sec == aSecond.st_ctim.tv_sec &&
           aFirst.st_ctim.tv_nsec == aSecond.st_ctim.tv_nsec;
}

}

bool OS_WaitForLock(int aHandle, int aKind)
{
    for (int locWaited = 0; flock(aHandle, aKind | LOCK_NB) != 0; locWaited += 10)
    {
        if (errno != EWOULDBLOCK || locWaited >= locLockWait)
        {
            errno = errno == EWOULDBLOCK ? EBUSY : errno;
            return false;
        }
        usleep(10000);
    }
    return true;
}

bool OS_GuardRead(int aHandle, const char* aPath)
{
    struct stat locStat;
    if (fstat(aHandle, &locStat) != 0 || !S_ISREG(locStat.st_mode))
        return true;
    if (!OS_WaitForLock(aHandle, LOCK_SH))
    {
        if (errno == EBUSY)
            fprintf(stderr, "'%s' is being saved by another program; it is not read\n", aPath);
        return errno != EBUSY;
    }
    const bool locNoted = fstat(aHandle, &locStat) == 0;
    flock(aHandle, LOCK_UN);
    std::lock_guard<std::mutex> locLock(ourGuardMutex);
    if (locNoted)
        locGuarded()[aHandle] = locOpened{aPath, locStat, false};
    return true;
}

int64_t OS_GuardedRead(int aHandle, const std::function<int64_t()>& aRead)
{
    locOpened locOpen;
    {
        std::lock_guard<std::mutex> locLock(ourGuardMutex);
        auto locIt = locGuarded().find(aHandle);
        if (locIt == locGuarded().end())
            return aRead();
        locOpen = locIt->second;
    }
    struct stat locStat;
    // A handle number given again to another file, or one not only for reading, is not guarded.
    const int locFlags = fcntl(aHandle, F_GETFL);
    if (fstat(aHandle, &locStat) != 0 || locStat.st_ino != locOpen.myStat.st_ino ||
        locStat.st_dev != locOpen.myStat.st_dev || locFlags < 0 || (locFlags & O_ACCMODE) != O_RDONLY)
    {
        OS_ForgetRead(aHandle);
        return aRead();
    }
    // Unchanged before and after: a save that rewrote it meanwhile changed its times.
    const bool locBefore = locSame(locStat, locOpen.myStat);
    const int64_t locRead = locBefore ? aRead() : -1;
    if (locBefore && (locRead < 0 || (fstat(aHandle, &locStat) == 0 && locSame(locStat, locOpen.myStat))))
        return locRead;
    std::lock_guard<std::mutex> locLock(ourGuardMutex);
    auto locIt = locGuarded().find(aHandle);
    if (locIt != locGuarded().end() && !locIt->second.myToldFlag)
        fprintf(stderr, "'%s' was rewritten by a save since it was opened; it is not read on as it was\n",
                locOpen.myPath.c_str());
    if (locIt != locGuarded().end())
        locIt->second.myToldFlag = true;
    errno = ESTALE;
    return -1;
}

void OS_ForgetRead(int aHandle)
{
    std::lock_guard<std::mutex> locLock(ourGuardMutex);
    locGuarded().erase(aHandle);
}

int OS_GuardMap(int aHandle)
{
    // A handle of its own: a lock that the reads of aHandle neither take nor drop.
    const int locLock = open(("/proc/self/fd/" + std::to_string(aHandle)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (locLock >= 0 && OS_WaitForLock(locLock, LOCK_SH) && OS_GuardedRead(aHandle, [] { return int64_t(0); }) == 0)
        return locLock;
    const int locError = errno;
    if (locLock >= 0)
        close(locLock);
    errno = locError;
    return -1;
}

void OS_KeepMapLock(const void* anAddress, int aLock)
{
    std::lock_guard<std::mutex> locLock(ourGuardMutex);
    auto locIt = anAddress ? locMapped().find(anAddress) : locMapped().end();
    if (locIt != locMapped().end())
    {
        close(locIt->second);
        locMapped().erase(locIt);
    }
    if (anAddress && aLock >= 0)
        locMapped()[anAddress] = aLock;
    else if (aLock >= 0)
        close(aLock);
}
