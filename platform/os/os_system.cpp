// Computer name and floating-point rounding mode.
#include "platform/os/os_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

void OS_GetComputerName(char* aResult, size_t aResultSize)
{
    if (!aResult || !aResultSize)
        return;
    char locName[256] = {};
    const bool locNamed = gethostname(locName, sizeof(locName) - 1) == 0 && locName[0];
    snprintf(aResult, aResultSize, "%s", locNamed ? locName : "UNKNOWN");
}

namespace
{
// The system's rounding modes in the order of OS_RoundingMode.
const int ourModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
}

bool OS_SetRoundingMode(OS_RoundingMode aMode)
{
    return fesetround(unsigned(aMode) < 4 ? ourModes[aMode] : FE_TONEAREST) == 0;
}

OS_RoundingMode OS_GetRoundingMode()
{
    const int* locMode = std::find(ourModes, ourModes + 4, fegetround());
    return locMode == ourModes + 4 ? OS_ROUND_NEAREST : OS_RoundingMode(locMode - ourModes);
}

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
