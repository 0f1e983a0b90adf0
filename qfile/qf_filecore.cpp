// The parts of the file object that both builds of the file library compile.
#include "qfile/qf_filecore.h"

#include <errno.h>
#include <stdlib.h>

#include <new>
#include <string>

#include "platform/os/os_savefile.h"
#include "qcommon/qc_string.h"
#ifdef QC_RENDER_BUILD
#include "qfile/render/qf_file.h"
#else
#include "qfile/qf_file.h"
#endif

bool QF_GrowBuffer(uint8_t** aBuffer, uint32_t* aCapacity, uint64_t anEnd)
{
    constexpr uint32_t locGrowth = 65536;
    if (anEnd > 0xFFFFFFFFull)
        return false;
    uint64_t locCapacity = *aCapacity;
    while (locCapacity < anEnd)
        locCapacity += locGrowth;
    locCapacity = std::min<uint64_t>(locCapacity, 0xFFFFFFFFull);
    // realloc moves large blocks by remapping pages rather than copying them,
    // so growing in small steps stays linear.
    uint8_t* locBuffer = static_cast<uint8_t*>(realloc(*aBuffer, size_t(locCapacity)));
    if (!locBuffer)
        return false;
    *aBuffer = locBuffer;
    *aCapacity = uint32_t(locCapacity);
    return true;
}

bool QF_SeekPosition(uint32_t aPosition, uint32_t aSize, uint32_t anOffset, int aWhence, bool aWrapFlag,
                     uint32_t* aNewPosition)
{
    uint64_t locPos;
    switch (aWhence)
    {
    case 0: locPos = anOffset; break;
    case 1: locPos = uint64_t(aPosition) + anOffset; break;
    case 2: locPos = uint64_t(aSize) - anOffset; break;
    default: return false;
    }
    if (aWrapFlag)
        locPos &= 0xFFFFFFFFull;
    // A position past the end is refused rather than trusted: offsets come from files.
    if (locPos > aSize)
        return false;
    *aNewPosition = uint32_t(locPos);
    return true;
}

bool QF_ReadWhole(OS_FileHandle aHandle, uint32_t aSize, uint8_t** aBuffer, uint32_t* aRead,
                  void* (*anAllocate)(size_t))
{
    *aRead = 0;
    *aBuffer = static_cast<uint8_t*>(anAllocate(aSize ? aSize : 1));
    if (!*aBuffer)
        return false;
    int64_t locRead = aSize ? OS_ReadFile(aHandle, *aBuffer, aSize, 0) : 0;
    *aRead = locRead > 0 ? uint32_t(locRead) : 0;
    return locRead == int64_t(aSize);
}

void QF_CreateDirectories(const char* aPath)
{
    const std::string locPath = aPath ? aPath : "";
    const size_t locLast = locPath.find_last_of("/\\");
    if (locLast != std::string::npos && locLast > 0)
        OS_CreateDirectories(locPath.substr(0, locLast).c_str());
}

bool QF_OpenForSave(const char* aName, OS_SaveFile** aSave, OS_FileHandle* anOld)
{
    *anOld = OS_INVALID_HANDLE;
    if (!aName || strlen(aName) >= 4096 || !(*aSave = new (std::nothrow) OS_SaveFile))
        return false;
    // A new file appears only when Close commits it: a failed save leaves none.
    if (!(*aSave)->Begin(aName, true))
        return false;
    *anOld = (*aSave)->OpenOld();
    return *anOld != OS_INVALID_HANDLE || errno == ENOENT;
}

bool QF_SaveWhole(OS_SaveFile* aSave, const void* aData, uint32_t aSize)
{
    return aSave->Write(aData, aSize) && aSave->Commit();
}

void QF_EndSave(OS_SaveFile** aSave)
{
    delete *aSave;
    *aSave = nullptr;
}

char* QF_NewName(const char* aName, bool anUpperFlag)
{
    const size_t locLength = strlen(aName);
    char* locCopy = new (std::nothrow) char[locLength + 1];
    for (size_t i = 0; locCopy && i <= locLength; i++)
        locCopy[i] = anUpperFlag ? QC_ToUpper(aName[i]) : aName[i];
    return locCopy;
}

namespace
{
bool locAddDiskEntry(const OS_DirEntry& anEntry, void* aUserData)
{
    uint32_t locSize = anEntry.myInfo.mySize > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(anEntry.myInfo.mySize);
    return static_cast<QF_FileList*>(aUserData)->Add(anEntry.myName, locSize, QF_File::PackTime(anEntry.myInfo.myWriteTime),
                                                     anEntry.myInfo.myIsDirectory);
}
}

QF_FileList* QF_ListDirectory(const char* aDirectory, void (*anAddArchives)(QF_FileList*, const char*, int))
{
    QF_FileList* locList = new (std::nothrow) QF_FileList;
    if (!locList)
        return nullptr;
    const char* locDirectory = aDirectory ? aDirectory : "";
    anAddArchives(locList, locDirectory, 1);
    OS_ListDirectory(locDirectory, locAddDiskEntry, locList);
    anAddArchives(locList, locDirectory, 0);
    return locList;
}
