// The file object.
//
// [SECTION] QF_File: opening and closing
// [SECTION] QF_File: reading
// [SECTION] QF_File: names on disk and in archives
// [SECTION] Arrays of open files
#include "qfile/qf_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os/os_memory.h"
#include "qcommon/qc_assert.h"
#include "qfile/qf_filecore.h"
#include "qfile/qf_sdf.h"

int QF_ErrorCode = 0;

namespace
{
// Kept under this name so that the assertion texts read as the file object's own.
constexpr OS_FileHandle INVALID_HANDLE_VALUE = OS_INVALID_HANDLE;

constexpr uint64_t locMaxFileSize = 0xFFFFFFFFull;

// Reads the file's size from the start of aHandle into a new buffer. A
// buffer that only gets read is taken as a large block: a file of megabytes
// goes back to the system whole when closed. One that Write may grow stays on
// the heap, for realloc.
bool locReadWhole(OS_FileHandle aHandle, QF_File* aFile, bool aLargeFlag)
{
    if (QF_ReadWhole(aHandle, aFile->myFileSize, &aFile->myBuffer, &aFile->myFileSize, aLargeFlag ? OS_AllocLarge : malloc))
        return true;
    QF_ErrorCode = QF_ERROR_READ;
    return false;
}
}

// [SECTION] QF_File: opening and closing

QF_File::~QF_File()
{
    if (myFlags != QFILE_NOT_OPEN)
        Close();
}

void QF_File::Release()
{
    if (myBufferKind == BUFFER_LARGE)
        OS_FreeLarge(myBuffer, myCapacity ? myCapacity : 1);
    else if (myBufferKind == BUFFER_MAPPED)
        OS_UnmapFile(myBuffer, myCapacity);
    else
        free(myBuffer);
    ForgetContents();
    myBufferKind = BUFFER_HEAP;
    if (myFileHand != INVALID_HANDLE_VALUE)
        OS_CloseFile(myFileHand);
    myFileHand = INVALID_HANDLE_VALUE;
    myTime = 0;
    myFlags = QFILE_NOT_OPEN;
}

bool QF_File::Open(const char* aName, uint32_t aMode)
{
    QC_ASSERT(!(aMode & OPEN_COMPRESSED) || !(aMode & OPEN_STREAMING));
    if (myFlags != QFILE_NOT_OPEN)
        Close();
    if (aMode & OPEN_APPEND)
        aMode |= OPEN_WRITE | OPEN_NO_TRUNCATE;
    myFlags = aMode;
    myLineState = 0;
    QF_ErrorCode = QF_ERROR_NONE;

    bool locOpened = false;
    if (!aName || !aName[0])
        QF_ErrorCode = QF_ERROR_NOT_FOUND;
    else if (aMode & OPEN_WRITE)
        locOpened = OpenForWriting(aName);
    else
    {
        // Archives of priority 1, then the disk, then archives of priority 0.
        // A failed attempt may leave a buffer or a handle and clear the
        // streaming bit, so each source starts afresh.
        locOpened = QF_SDF::OpenFile(aName, this, 1);
        if (!locOpened)
        {
            Release();
            myFlags = aMode;
            locOpened = OpenFromDisk(aName);
        }
        if (!locOpened && QF_ErrorCode != QF_ERROR_TOO_LARGE)
        {
            Release();
            myFlags = aMode;
            locOpened = QF_SDF::OpenFile(aName, this, 0);
            if (!locOpened && QF_ErrorCode == QF_ERROR_NONE)
                QF_ErrorCode = QF_ERROR_NOT_FOUND;
        }
    }
    if (!locOpened)
    {
        // Nothing half-open is left behind: a later Close must not write a
        // partial buffer over the user's file.
        Release();
        return false;
    }
    myFilePos = (myFlags & OPEN_APPEND) ? myFileSize : 0;
    return true;
}

OS_FileHandle QF_File::OpenSeenHandle(const char* aName, const OS_FileInfo& aSeen, const char** aWhy)
{
    const OS_FileHandle locHandle = OS_OpenFile(aName, OS_OPEN_READ, &aSeen);
    const int locError = errno;
    OS_FileInfo locNow;
    const bool locKnown = locHandle == OS_INVALID_HANDLE && OS_GetFileInfo(aName, &locNow, true);
    *aWhy = locHandle != OS_INVALID_HANDLE ? nullptr
            : locError == ENOENT           ? "removed since the folder was read"
            : locKnown && S_ISLNK(locNow.myMode) ? "replaced by a symbolic link since the folder was read"
            : locError == ESTALE           ? "replaced by another file since the folder was read"
            : locError == EISDIR           ? "replaced by a folder since the folder was read"
            : locKnown && S_ISFIFO(locNow.myMode) ? "replaced by a FIFO since the folder was read"
            : locKnown && S_ISSOCK(locNow.myMode) ? "replaced by a socket since the folder was read"
            : locError == EINVAL                  ? "replaced by a device since the folder was read"
                                                  : strerror(locError);
    errno = locError;
    return locHandle;
}

bool QF_File::OpenForWriting(const char* aName)
{
    QC_ASSERT(!(myFlags & OPEN_STREAMING));
    QC_ASSERT(!(myFlags & OPEN_COMPRESSED));
    // The disk keeps the old contents until Close replaces them whole.
    OS_FileInfo locInfo;
    if (!QF_OpenForSave(aName, &mySave, &myFileHand))
        return Fail(QF_ERROR_NOT_FOUND);
    // A new file: nothing to read.
    myTime = PackTime(time(nullptr));
    if (myFileHand == INVALID_HANDLE_VALUE)
        return true;
    if (!OS_GetHandleInfo(myFileHand, &locInfo))
        return Fail(QF_ERROR_NOT_FOUND);
    if (locInfo.mySize > locMaxFileSize)
        return Fail(QF_ERROR_TOO_LARGE);
    myTime = PackTime(locInfo.myWriteTime);
    if (!(myFlags & OPEN_NO_TRUNCATE) || locInfo.mySize == 0)
        return true;
    myFileSize = myCapacity = static_cast<uint32_t>(locInfo.mySize);
    return locReadWhole(myFileHand, this, false);
}

bool QF_File::OpenFromDisk(const char* aName)
{
    OS_FileHandle locHandle = OS_OpenFile(aName, OS_OPEN_READ);
    if (locHandle == INVALID_HANDLE_VALUE)
        return false;
    myFileHand = locHandle;
    OS_FileInfo locInfo;
    if (!OS_GetHandleInfo(locHandle, &locInfo))
        return Fail(QF_ERROR_READ);
    if (locInfo.mySize > locMaxFileSize)
        return Fail(QF_ERROR_TOO_LARGE);
    myFileSize = myCapacity = static_cast<uint32_t>(locInfo.mySize);
    myTime = PackTime(locInfo.myWriteTime);
    if (myFlags & OPEN_STREAMING)
        return true;
    // Mapped, a large file costs no copy: its pages are those the system
    // holds for it already. Only for a reader that reads it through at once
    // and closes it: a file cut short by another program meanwhile would
    // fault the reader.
    if ((myFlags & OPEN_MAPPED) && myFileSize >= OS_LARGE_MIN)
    {
        const void* locAddress = nullptr;
        uint64_t locSize = 0;
        if (OS_MapFile(locHandle, &locAddress, &locSize, true))
        {
            if (locAddress && locSize == myFileSize)
            {
                myBuffer = static_cast<uint8_t*>(const_cast<void*>(locAddress));
                myBufferKind = BUFFER_MAPPED;
                OS_CloseFile(locHandle);
                myFileHand = INVALID_HANDLE_VALUE;
                return true;
            }
            OS_UnmapFile(locAddress, locSize);
        }
    }
    myBufferKind = BUFFER_LARGE;
    bool locRead = locReadWhole(locHandle, this, true);
    OS_CloseFile(locHandle);
    myFileHand = INVALID_HANDLE_VALUE;
    return locRead;
}

// [SECTION] QF_File: reading

uint32_t QF_File::ReadStreamed(void* aDestination, uint32_t aCount)
{
    QC_ASSERT(myFileHand != INVALID_HANDLE_VALUE);
    int64_t locRead = OS_ReadFile(myFileHand, aDestination, aCount);
    if (locRead >= 0)
        return static_cast<uint32_t>(locRead);
    QF_ErrorCode = QF_ERROR_READ;
    return 0;
}

// [SECTION] QF_File: names on disk and in archives

bool QF_File::FindFileInfo(const char* aName, uint32_t* aTime, uint32_t* aSize, char* anArchiveName)
{
    QF_SDFFileRecord locRecord;
    const char* locArchive = QF_SDF::FindFile(aName, &locRecord, 1);
    if (!locArchive)
    {
        OS_FileInfo locInfo;
        if (OS_GetFileInfo(aName, &locInfo))
        {
            if (locInfo.mySize > locMaxFileSize)
                return Fail(QF_ERROR_TOO_LARGE);
            return ReportFile(PackTime(locInfo.myWriteTime), uint32_t(locInfo.mySize), nullptr, aTime, aSize,
                              anArchiveName);
        }
        locArchive = QF_SDF::FindFile(aName, &locRecord, 0);
    }
    if (!locArchive)
        return Fail(QF_ERROR_NOT_FOUND);
    return ReportFile(locRecord.myTime, locRecord.mySize, locArchive, aTime, aSize, anArchiveName);
}

bool QF_File::Exists(const char* aName)
{
    return GetFileInfo(aName, nullptr, nullptr, nullptr);
}

bool QF_File::IsDirectory(const char* aPath)
{
    OS_FileInfo locInfo;
    if (!aPath || !OS_GetFileInfo(aPath, &locInfo))
        return Fail(QF_ERROR_NOT_FOUND);
    return locInfo.myIsDirectory;
}

void QF_File::AddArchiveNames(QF_FileList* aList, const char* aDirectory, int aPriority)
{
    QF_SDF::ListDirectory(aDirectory, aList, uint8_t(aPriority));
}

// [SECTION] Arrays of open files

template <>
void QC_GrowingArray<QF_File*>::DeleteAll()
{
    while (myUsedNrOfItems > 0)
    {
        QF_File* locFile = myItemList[0];
        if (locFile)
        {
            if (locFile->IsOpen())
                locFile->Close();
            delete locFile;
        }
        RemoveAt(0);
    }
}
