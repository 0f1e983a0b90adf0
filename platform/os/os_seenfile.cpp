// Opening a disk file that a folder walk found, only while it is still that file.
#include "platform/os/os_seenfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OS_FileHandle OS_OpenSeenFile(const char* aPath, const OS_SeenFile& aSeen, const char** aWhy)
{
    const int locFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (aSeen.myLinkFlag ? 0 : O_NOFOLLOW);
    int locHandle;
    do
        locHandle = open(aPath, locFlags);
    while (locHandle < 0 && errno == EINTR);
    if (locHandle < 0)
    {
        const int locError = errno;
        struct stat locNow;
        if (locError == ENOENT)
            *aWhy = "removed since the folder was read";
        else if (locError == ELOOP && !aSeen.myLinkFlag && lstat(aPath, &locNow) == 0 &&
                 S_ISLNK(locNow.st_mode))
            *aWhy = "replaced by a symbolic link since the folder was read";
        else if (locError == ENXIO) // a socket
            *aWhy = "replaced by a socket since the folder was read";
        else
            *aWhy = strerror(locError);
        errno = locError;
        return OS_INVALID_HANDLE;
    }
    struct stat locStat;
    if (fstat(locHandle, &locStat) != 0)
    {
        *aWhy = strerror(errno);
        close(locHandle);
        return OS_INVALID_HANDLE;
    }
    if (!S_ISREG(locStat.st_mode))
    {
        *aWhy = S_ISFIFO(locStat.st_mode)  ? "replaced by a FIFO since the folder was read"
                : S_ISDIR(locStat.st_mode) ? "replaced by a folder since the folder was read"
                                           : "replaced by a device since the folder was read";
        close(locHandle);
        errno = EINVAL;
        return OS_INVALID_HANDLE;
    }
    if (uint64_t(locStat.st_dev) != aSeen.myDevice || uint64_t(locStat.st_ino) != aSeen.myInode)
    {
        *aWhy = "replaced by another file since the folder was read";
        close(locHandle);
        errno = ESTALE;
        return OS_INVALID_HANDLE;
    }
    // Reads of a regular file never wait; the flag goes all the same.
    fcntl(locHandle, F_SETFL, fcntl(locHandle, F_GETFL) & ~O_NONBLOCK);
    *aWhy = nullptr;
    return locHandle;
}
