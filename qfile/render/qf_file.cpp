// The renderer build's file object: its own modes, error values and sources
// over the contents, text lines and writes both builds share (qf_filecore).
//
// [SECTION] Scrambling and compression
// [SECTION] Open and Close
// [SECTION] Readers of this build
// [SECTION] Names on disk and in archives
#include "qfile/render/qf_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include "qcommon/qc_bytereader.h"

int QF_ErrorCode = QF_ERROR_NONE;

// [SECTION] Scrambling and compression

void QF_File::ScrambleBlock(uint32_t aSize, void* aData, uint32_t aVersion)
{
    uint32_t locKey = aVersion == 5 || aVersion == 6 ? ~aSize ^ 0x3a9c6e15u
                    : aVersion == 7                  ? ~aSize ^ 0x51c7a2e9u
                                                     : aVersion;
    uint8_t* locBytes = (uint8_t*)aData;
    for (uint32_t r = aSize; r > 3; r -= 4, locBytes += 4)
    {
        QC_PutLE32(locBytes, QC_GetLE32(locBytes) ^ locKey);
        uint32_t locRotate = locKey & 31;
        locKey = ((locKey >> locRotate) | (locKey << ((32 - locRotate) & 31))) ^ r;
    }
}

long QF_File::Compress(const void* aSource, uint32_t aSize, void* aDestination, long aDestinationSize)
{
    uLongf locLength = (uLongf)aDestinationSize;
    return compress2((Bytef*)aDestination, &locLength, (const Bytef*)aSource, aSize, 9) == Z_OK ? (long)locLength : -1;
}

uint32_t QF_File::Uncompress(const void* aSource, uint32_t aSize, void* aDestination, uint32_t anUnpackedSize)
{
    uLongf locLength = anUnpackedSize;
    bool locInflated = uncompress((Bytef*)aDestination, &locLength, (const Bytef*)aSource, aSize) == Z_OK;
    return locInflated && locLength == anUnpackedSize ? anUnpackedSize : 0;
}

bool QF_File::InflateStored(const uint8_t* aStored, uint32_t aStoredSize, uint8_t** anOut, uint32_t* anOutSize)
{
    // zlib cannot pack better than about 1032:1; a stored size beyond that is a lie.
    QC_ByteReader locReader(aStored, aStoredSize);
    uint32_t locUnpacked = 0;
    if (!locReader.ReadLE32(&locUnpacked) || locUnpacked > 0x7fffffffu ||
        (uint64_t)locUnpacked > (uint64_t)(aStoredSize - 4) * 1032 + 64)
        return false;
    uint8_t* locBuffer = (uint8_t*)malloc(locUnpacked > 0 ? locUnpacked : 1);
    if (!locBuffer || QF_File::Uncompress(aStored + 4, aStoredSize - 4, locBuffer, locUnpacked) != locUnpacked)
    {
        free(locBuffer);
        return false;
    }
    *anOut = locBuffer;
    *anOutSize = locUnpacked;
    return true;
}

// [SECTION] Open and Close

namespace
{
// The first open archive of the priority (any for -1) that holds the name.
QF_ArchiveEntry* locFindInArchives(const char* aName, int aPriority, QF_ArchiveRecord* aRecord,
                                   uint8_t** aBuffer = nullptr, uint32_t* aSize = nullptr, bool* aNotOwned = nullptr)
{
    for (QF_ArchiveEntry* locEntry = QF_File::GetFirstArchive(); locEntry; locEntry = locEntry->myNext)
        if (locEntry->myIsOpen && (aPriority < 0 || locEntry->myPriority == aPriority) &&
            QF_File::LookupInArchive(locEntry, aName, aRecord, aBuffer, aSize, aNotOwned))
            return locEntry;
    return nullptr;
}
} // namespace

QF_File::~QF_File()
{
    if (IsOpen())
        Close();
    Release();
}

void QF_ReleaseCells(QF_Mapping** aMapping, int** aHandle)
{
    if (*aMapping)
        OS_UnmapFile((*aMapping)->myAddress, (*aMapping)->mySize);
    delete *aMapping;
    *aMapping = nullptr;
    if (aHandle && *aHandle)
    {
        OS_CloseFile(**aHandle);
        delete *aHandle;
        *aHandle = nullptr;
    }
}

// Frees the buffer (unless it is a view), the mapping and the handle.
void QF_File::Release()
{
    if (!(myFlags & QF_FLAG_NOT_OWNED))
        free(myBuffer);
    ForgetContents();
    QF_ReleaseCells(&myMapping, &myFileHandle);
    myStreamBase = 0;
    myFlags = 0;
    myStatus = QF_FILE_NOT_OPEN;
}

// Closes what is open and refuses an empty name.
bool QF_File::PrepareOpen(const char* aName)
{
    if (IsOpen())
        Close();
    Release();
    QF_ErrorCode = aName && aName[0] ? QF_ERROR_NONE : QF_ERROR_NOT_FOUND;
    return QF_ErrorCode == QF_ERROR_NONE;
}

bool QF_File::Open(const char* aName, uint32_t aMode)
{
    if (!PrepareOpen(aName))
        return false;
    bool locOpened = (aMode & QF_WRITE) ? OpenForWriting(aName, aMode) : OpenForReading(aName, aMode);
    myFilePos = 0;
    myStatus = aMode & ~QF_CREATE_ALWAYS;
    myFlags |= aMode & (QF_FLAG_SCRAMBLED | QF_FLAG_COMPRESSED | QF_FLAG_SWAP_BYTES);
    if (locOpened && (aMode & QF_COMPRESSED) && myFileSize > 0 && !Inflate())
    {
        QF_ErrorCode = QF_ERROR_DECOMPRESSION;
        locOpened = false;
    }
    if (!locOpened)
    {
        int locError = QF_ErrorCode;
        Release();
        QF_ErrorCode = locError;
    }
    return locOpened;
}

// Replaces the stored contents by their unpacked form. A read file lets go of
// its handle and mapping; a write file keeps its handle (the old file, read)
// until Close commits the edits through its save.
bool QF_File::Inflate()
{
    uint8_t* locBuffer;
    uint32_t locSize;
    if (!InflateStored(myBuffer, myFileSize, &locBuffer, &locSize))
        return false;
    if (!(myFlags & QF_FLAG_NOT_OWNED))
        free(myBuffer);
    myFlags &= ~QF_FLAG_NOT_OWNED;
    QF_ReleaseCells(&myMapping, (myStatus & QF_WRITE) ? nullptr : &myFileHandle);
    myBuffer = locBuffer;
    myFileSize = myCapacity = locSize;
    return true;
}

bool QF_File::OpenForWriting(const char* aName, uint32_t aMode)
{
    OS_FileHandle locHandle = OS_INVALID_HANDLE;
    OS_FileInfo locInfo;
    bool locOpened = QF_OpenForSave(aName, &mySave, &locHandle);
    if (locHandle != OS_INVALID_HANDLE)
        myFileHandle = new int(locHandle);
    if (!locOpened)
        return Fail(QF_ERROR_NOT_FOUND);
    // A new file: nothing to read.
    myFileTime = time(nullptr);
    if (locHandle == OS_INVALID_HANDLE)
        return true;
    if (!OS_GetHandleInfo(locHandle, &locInfo) || locInfo.mySize > 0xffffffffu)
        return Fail(QF_ERROR_READ);
    myFileTime = locInfo.myWriteTime;
    if (aMode & QF_CREATE_ALWAYS || locInfo.mySize == 0)
        return true;
    return ReadContents((uint32_t)locInfo.mySize, aMode);
}

// Archives of priority 1, then the disk, then archives of priority 0. A disk
// file is read whole (its handle closed), or mapped for a mapped read.
bool QF_File::OpenForReading(const char* aName, uint32_t aMode)
{
    const bool locMapped = aMode & QF_MAPPED;
    if (FindInArchives(aName, 1, locMapped))
        return true;
    OS_FileHandle locHandle = OS_OpenFile(aName, OS_OPEN_READ);
    if (locHandle == OS_INVALID_HANDLE)
        return FindInArchives(aName, 0, locMapped) || Fail(QF_ERROR_NOT_FOUND);
    myFileHandle = new int(locHandle);
    OS_FileInfo locInfo;
    bool locKnown = OS_GetHandleInfo(locHandle, &locInfo) && locInfo.mySize <= 0xffffffffu;
    myFileTime = locKnown ? locInfo.myWriteTime : 0;
    if (locMapped)
    {
        const void* locAddress = nullptr;
        uint64_t locSize = 0;
        if (!locKnown || !OS_MapFile(locHandle, &locAddress, &locSize))
            return Fail(QF_ERROR_MAPPING);
        myMapping = new QF_Mapping{locAddress, locSize};
        myBuffer = (uint8_t*)locAddress;
        myFileSize = myCapacity = (uint32_t)locSize;
        myFlags = QF_FLAG_MAPPED | QF_FLAG_NOT_OWNED;
        return true;
    }
    if (!locKnown || locInfo.myIsDirectory)
        return Fail(locKnown ? QF_ERROR_NOT_FOUND : QF_ERROR_READ);
    if (!ReadContents((uint32_t)locInfo.mySize, aMode))
        return false;
    QF_ReleaseCells(&myMapping, &myFileHandle);
    return true;
}

// Reads aSize bytes from the start of the open disk file into a buffer of its own.
bool QF_File::ReadContents(uint32_t aSize, uint32_t aMode)
{
    myFlags = 0;
    bool locRead = QF_ReadWhole(*myFileHandle, aSize, &myBuffer, &myFileSize);
    myCapacity = myBuffer ? aSize : 0;
    if (!locRead)
        return Fail(QF_ERROR_READ);
    if (aMode & QF_SCRAMBLED)
        Scramble(myBuffer, myFileSize);
    return true;
}

bool QF_File::FindInArchives(const char* aName, int aPriority, bool aMapped)
{
    QF_ArchiveRecord locRecord;
    bool locNotOwned = false;
    if (!locFindInArchives(aName, aPriority, &locRecord, &myBuffer, &myFileSize, &locNotOwned))
        return false;
    myCapacity = myFileSize;
    myFileTime = 0;
    myFlags = (aMapped ? QF_FLAG_MAPPED : QF_FLAG_ARCHIVE) | (locNotOwned ? QF_FLAG_NOT_OWNED : 0u);
    return true;
}

bool QF_File::SaveContents()
{
    const uint8_t* locData = myBuffer;
    uint32_t locSize = myFileSize;
    uint8_t* locPacked = nullptr;
    bool locResult = true;
    if ((myFlags & QF_FLAG_COMPRESSED) && myFileSize > 0)
    {
        long locBound = GetCompressBound(myFileSize) + 4;
        locPacked = (uint8_t*)malloc(locBound);
        long locLength = locPacked ? Compress(myBuffer, myFileSize, locPacked + 4, locBound - 4) : -1;
        locResult = locLength >= 0;
        if (locResult)
        {
            QC_PutLE32(locPacked, myFileSize);
            locData = locPacked;
            locSize = (uint32_t)locLength + 4;
        }
    }
    if (locResult && (myFlags & QF_FLAG_SCRAMBLED))
        Scramble((uint8_t*)locData, locSize);
    locResult = locResult && QF_SaveWhole(mySave, locData, locSize);
    free(locPacked);
    return locResult;
}

// [SECTION] Readers of this build

uint32_t QF_File::ReadStreamed(void* aDestination, uint32_t aCount)
{
    int64_t locRead = OS_ReadFile(*myFileHandle, aDestination, aCount, myStreamBase + myFilePos);
    return locRead < 0 ? 0 : (uint32_t)locRead;
}

void QF_File::ReadRawLine(char* aDestination, uint32_t aSize)
{
    QC_ASSERT(myStatus & QF_READ);
    bool locAtLF = false;
    auto locIsLF = [&](char aChar) { return locAtLF = aChar == '\n'; };
    uint32_t locStored = QF_ReadUntil(*this, aDestination, aSize, locIsLF);
    if (locAtLF && locStored > 0 && aDestination[locStored - 1] == '\r')
        aDestination[locStored - 1] = 0;
}

void QF_File::ReadWord(char* aDestination, uint32_t aSize)
{
    QC_ASSERT(myStatus & QF_READ);
    auto locIsDelimiter = [](char aChar) { return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r'; };
    bool locAtDelimiter = false;
    QF_ReadUntil(*this, aDestination, aSize, [&](char aChar) { return locAtDelimiter = locIsDelimiter(aChar); });
    char locChar = ' ';
    while (locAtDelimiter && Read(&locChar, 1) == 1 && locIsDelimiter(locChar))
        ;
    myFilePos -= !locIsDelimiter(locChar);
}

int* QF_File::OpenStreaming(const char* aName)
{
    if (!PrepareOpen(aName))
        return nullptr;
    // An archive entry gets a handle of its own that reads at absolute offsets,
    // so that later lookups through the archive's handle cannot move it.
    QF_ArchiveRecord locRecord = {};
    QF_ArchiveEntry* locEntry = locFindInArchives(aName, 1, &locRecord);
    OS_FileHandle locHandle = locEntry ? OS_INVALID_HANDLE : OS_OpenFile(aName, OS_OPEN_READ);
    OS_FileInfo locInfo;
    if (locHandle != OS_INVALID_HANDLE)
    {
        if (!OS_GetHandleInfo(locHandle, &locInfo) || locInfo.myIsDirectory || locInfo.mySize > 0xffffffffu)
        {
            OS_CloseFile(locHandle);
            return Fail(QF_ERROR_READ), nullptr;
        }
        locRecord = {(uint32_t)locInfo.mySize, 0, 0};
    }
    else if (!locEntry && !(locEntry = locFindInArchives(aName, 0, &locRecord)))
        return Fail(QF_ERROR_NOT_FOUND), nullptr;
    else if ((locHandle = dup(*locEntry->myFileHandle)) == OS_INVALID_HANDLE)
        return Fail(QF_ERROR_READ), nullptr;
    myFileHandle = new int(locHandle);
    myStreamBase = locRecord.myOffset;
    myFileSize = myCapacity = locRecord.mySize;
    myFlags = QF_FLAG_STREAMING;
    myStatus = QF_READ;
    return myFileHandle;
}

// [SECTION] Names on disk and in archives

void QF_File::AddArchiveNames(QF_FileList* aList, const char* aDirectory, int aPriority)
{
    for (QF_ArchiveEntry* locEntry = GetFirstArchive(); locEntry; locEntry = locEntry->myNext)
    {
        QF_ArchiveListNode* locNames = nullptr;
        if (locEntry->myIsOpen && locEntry->myPriority == aPriority)
            ListArchiveDirectory(aDirectory, locEntry, &locNames);
        for (QF_ArchiveListNode* locNode = locNames; locNode; locNode = locNode->myNext)
            aList->Add(locNode->myName, 0, 0, locNode->myIsDirectory);
        FreeArchiveList(locNames);
    }
}

bool QF_File::FindFileInfo(const char* aName, uint32_t* aTime, uint32_t* aSize, char* anArchiveName)
{
    QF_ArchiveRecord locRecord;
    QF_ArchiveEntry* locEntry = locFindInArchives(aName, 1, &locRecord);
    OS_FileInfo locInfo;
    if (!locEntry && OS_GetFileInfo(aName, &locInfo) && !locInfo.myIsDirectory)
        return ReportFile(PackTime(locInfo.myWriteTime), uint32_t(std::min<uint64_t>(locInfo.mySize, 0xffffffffu)),
                          nullptr, aTime, aSize, anArchiveName);
    if (!locEntry && !(locEntry = locFindInArchives(aName, 0, &locRecord)))
        return Fail(QF_ERROR_NOT_FOUND);
    return ReportFile(0, locRecord.mySize, locEntry->myName, aTime, aSize, anArchiveName);
}

bool QF_File::Exists(const char* aName)
{
    OS_FileInfo locInfo;
    QF_ArchiveRecord locRecord;
    if (!aName || !aName[0])
        return false;
    return (OS_GetFileInfo(aName, &locInfo) && !locInfo.myIsDirectory) || locFindInArchives(aName, -1, &locRecord) ||
           Fail(QF_ERROR_NOT_FOUND);
}

bool QF_File::Exists(const char* aName, bool aRefreshArchives)
{
    if (aRefreshArchives)
        RefreshArchives();
    return Exists(aName);
}

bool QF_File::IsDirectory(const char* aName)
{
    OS_FileInfo locInfo;
    return (aName && OS_GetFileInfo(aName, &locInfo) && locInfo.myIsDirectory) || Fail(QF_ERROR_NOT_FOUND);
}

bool QF_File::Move(const char* aFrom, const char* aTo)
{
    // A move does not replace an existing file.
    return aFrom && aTo && !OS_GetFileInfo(aTo, nullptr) && OS_RenameFile(aFrom, aTo);
}

bool QF_File::DeleteDirectory(const char* aDirectory)
{
    OS_FileInfo locInfo;
    if (!aDirectory || !OS_GetFileInfo(aDirectory, &locInfo) || !locInfo.myIsDirectory)
        return Fail(QF_ERROR_NOT_FOUND);
    OS_RemoveTree(aDirectory);
    return true;
}
