/* Loaded with LD_PRELOAD into sdf_pack, changes one file of the folder it
 * packs between the walk and the read, at a point every run meets, instead of
 * by luck:
 *   Q_SWAP_NAME=NAME   the file, as the program opens it (relative, or the end
 *                      of an absolute path after a '/');
 *   Q_SWAP_FROM=PATH   renamed over NAME just before NAME is first opened
 *                      (a FIFO, a link, another file);
 *   Q_SWAP_GROW=1      instead, one byte is added to NAME before each open.
 * The walk looks at the file without opening it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int ourSwapped = 0;

static void locBefore(const char* aPath)
{
    const char* locName = getenv("Q_SWAP_NAME");
    if (!locName || !aPath)
        return;
    size_t locPath = strlen(aPath), locLength = strlen(locName);
    if (locPath < locLength || strcmp(aPath + locPath - locLength, locName) != 0 ||
        (locPath > locLength && aPath[locPath - locLength - 1] != '/'))
        return;
    if (getenv("Q_SWAP_GROW"))
    {
        FILE* locFile = fopen(locName, "a");
        if (locFile)
        {
            fputc('+', locFile);
            fclose(locFile);
        }
        return;
    }
    const char* locFrom = getenv("Q_SWAP_FROM");
    if (!ourSwapped && locFrom)
    {
        ourSwapped = 1;
        if (rename(locFrom, locName) != 0)
            perror("swap_shim");
    }
}

#define LOC_MODE(aFlags, aMode)                                         \
    mode_t aMode = 0;                                                   \
    if ((aFlags) & (O_CREAT | O_TMPFILE))                               \
    {                                                                   \
        va_list locArgs;                                                \
        va_start(locArgs, aFlags);                                      \
        aMode = va_arg(locArgs, mode_t);                                \
        va_end(locArgs);                                                \
    }

int open(const char* aPath, int aFlags, ...)
{
    LOC_MODE(aFlags, locMode);
    static int (*ourReal)(const char*, int, ...);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "open");
    locBefore(aPath);
    return ourReal(aPath, aFlags, locMode);
}

int open64(const char* aPath, int aFlags, ...)
{
    LOC_MODE(aFlags, locMode);
    static int (*ourReal)(const char*, int, ...);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "open64");
    locBefore(aPath);
    return ourReal(aPath, aFlags, locMode);
}

int openat(int aFolder, const char* aPath, int aFlags, ...)
{
    LOC_MODE(aFlags, locMode);
    static int (*ourReal)(int, const char*, int, ...);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "openat");
    locBefore(aPath);
    return ourReal(aFolder, aPath, aFlags, locMode);
}

int openat64(int aFolder, const char* aPath, int aFlags, ...)
{
    LOC_MODE(aFlags, locMode);
    static int (*ourReal)(int, const char*, int, ...);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "openat64");
    locBefore(aPath);
    return ourReal(aFolder, aPath, aFlags, locMode);
}

int __open_2(const char* aPath, int aFlags)
{
    static int (*ourReal)(const char*, int);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "__open_2");
    locBefore(aPath);
    return ourReal(aPath, aFlags);
}

int __open64_2(const char* aPath, int aFlags)
{
    static int (*ourReal)(const char*, int);
    if (!ourReal)
        ourReal = dlsym(RTLD_NEXT, "__open64_2");
    locBefore(aPath);
    return ourReal(aPath, aFlags);
}
