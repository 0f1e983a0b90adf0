// Computer name and floating-point rounding mode.
#include "platform/os/os_system.h"

#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>

void OS_GetComputerName(char* aResult, size_t aResultSize)
{
    if (!aResult || !aResultSize)
        return;
    char locName[256] = {};
    snprintf(aResult, aResultSize, "%s", gethostname(locName, sizeof(locName) - 1) == 0 && locName[0] ? locName : "UNKNOWN");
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
    const int locMode = fegetround();
    for (int i = 1; i < 4; i++)
        if (ourModes[i] == locMode)
            return OS_RoundingMode(i);
    return OS_ROUND_NEAREST;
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
    constexpr int locWaitMs = 5000;
    for (int locWaited = 0; flock(aHandle, aKind | LOCK_NB) != 0; locWaited += 10)
    {
        if (errno != EWOULDBLOCK || locWaited >= locWaitMs)
        {
            errno = errno == EWOULDBLOCK ? EBUSY : errno;
            return false;
        }
        usleep(10000);
    }
    return true;
}
