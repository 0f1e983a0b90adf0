// Locks, processes and the stop request.
#include "platform/os/os_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

// Written from a signal handler, read by the loops of whatever thread loads.
static volatile sig_atomic_t ourStopRequested = 0;

void OS_RequestStop()
{
    ourStopRequested = 1;
}

bool OS_IsStopRequested()
{
    return ourStopRequested != 0;
}

void OS_ClearStopRequest()
{
    ourStopRequested = 0;
}

bool OS_WaitForLock(int aHandle, int aKind)
{
    for (int locWaited = 0; flock(aHandle, aKind | LOCK_NB) != 0; locWaited += 10)   // ms
    {
        if (errno != EWOULDBLOCK || locWaited >= 5000)
        {
            errno = errno == EWOULDBLOCK ? EBUSY : errno;
            return false;
        }
        usleep(10000);
    }
    return true;
}

bool OS_ProcessGone(long aProcessId)
{
    // EPERM: it runs, as another user.
    if (aProcessId <= 0 || aProcessId > INT32_MAX || (kill(pid_t(aProcessId), 0) != 0 && errno == ESRCH))
        return aProcessId > 0;
    // A zombie: its state, after the name in parentheses (which may hold any byte).
    char locStat[512] = {};
    const int locHandle = open(("/proc/" + std::to_string(aProcessId) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t locRead = locHandle >= 0 ? read(locHandle, locStat, sizeof(locStat) - 1) : -1;
    if (locHandle >= 0)
        close(locHandle);
    const char* locEnd = locRead > 0 ? strrchr(locStat, ')') : nullptr;
    return locEnd && locEnd[1] == ' ' && (locEnd[2] == 'Z' || locEnd[2] == 'X');
}
