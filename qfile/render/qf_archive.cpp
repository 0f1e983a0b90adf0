// Directory-block archives of the renderer build: the registry, opening, and
// lookups and listings that check every size, offset and name they read.
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <new>
#include <vector>

#include "qcommon/qc_bytereader.h"
#include "qcommon/qc_string.h"
#include "qfile/render/qf_file.h"

namespace
{
constexpr int locMaxSeparators = 31;

// Releases the handles and the view; the name stays.
void locCloseHandles(QF_ArchiveEntry* anEntry)
{
    QF_ReleaseCells(&anEntry->myMapping, &anEntry->myFileHandle);
    anEntry->myView = nullptr;
    anEntry->myIsOpen = 0;
}

// A read failure makes the archive unusable until it is refreshed or reopened.
bool locFail(QF_ArchiveEntry* anEntry, int anError)
{
    anEntry->myIsOpen = 0;
    QF_ErrorCode = anError;
    return false;
}

bool locReadAt(QF_ArchiveEntry* anEntry, void* aDestination, uint64_t aCount, uint64_t anOffset)
{
    return anOffset + aCount <= anEntry->myFileSize &&
           OS_ReadFile(*anEntry->myFileHandle, aDestination, aCount, anOffset) == (int64_t)aCount;
}

// A scrambled 4-byte unit of the directory structure.
bool locReadWord(QF_ArchiveEntry* anEntry, uint64_t anOffset, uint32_t* aValue)
{
    uint8_t locBytes[4];
    if (!locReadAt(anEntry, locBytes, 4, anOffset))
        return false;
    QF_File::ScrambleBlock(4, locBytes, anEntry->myVersion);
    *aValue = QC_GetLE32(locBytes);
    return true;
}

struct DirEntry
{
    const char* myName;   // into the level's block
    uint32_t mySize;      // file: stored size; directory: entry count
    uint32_t myOffset;    // file: data; directory: its block size word
    uint8_t myFlags;      // bit 0: directory
};

// One directory level: the block at anOffset (its size word first) holding
// aCount entries. False (archive closed, error 1) when anything in it does not
// fit in the block or the file.
bool locReadLevel(QF_ArchiveEntry* anEntry, uint64_t anOffset, uint32_t aCount, std::vector<uint8_t>& aBlock,
                  std::vector<DirEntry>& anEntries)
{
    uint32_t locBlockSize;
    if (!locReadWord(anEntry, anOffset, &locBlockSize) || (uint64_t)locBlockSize > anEntry->myFileSize ||
        (uint64_t)aCount * 4 > locBlockSize)
        return locFail(anEntry, QF_ERROR_READ);
    aBlock.resize(locBlockSize + 1);
    if (!locReadAt(anEntry, aBlock.data(), locBlockSize, anOffset + 4))
        return locFail(anEntry, QF_ERROR_READ);
    QF_File::ScrambleBlock(locBlockSize, aBlock.data(), anEntry->myVersion);
    aBlock[locBlockSize] = 0;

    anEntries.clear();
    const uint8_t* locBlock = aBlock.data();
    for (uint32_t i = 0; i < aCount; i++)
    {
        uint32_t locEntryOffset = QC_GetLE32(locBlock + 4 * i);
        // size, offset, flags and at least the name's terminator
        if ((uint64_t)locEntryOffset + 10 > locBlockSize)
            return locFail(anEntry, QF_ERROR_READ);
        const uint8_t* locRecord = locBlock + locEntryOffset;
        const char* locName = (const char*)locRecord + 9;
        DirEntry locEntry = {locName, QC_GetLE32(locRecord), QC_GetLE32(locRecord + 4), locRecord[8]};
        uint64_t locExtent = (locEntry.myFlags & 1) ? 4 : locEntry.mySize;
        if (!memchr(locName, 0, locBlockSize - (locEntryOffset + 9)) ||
            (uint64_t)locEntry.myOffset + locExtent > anEntry->myFileSize)
            return locFail(anEntry, QF_ERROR_READ);
        anEntries.push_back(locEntry);
    }
    return true;
}

// The entries of the directory a path leads to: its components upper-cased,
// all but the last aKeep walked down as directories from the root. False
// (QF_ERROR_NOT_FOUND) for a path of more than 31 separators, or of fewer than
// aKeep components, or a directory not there.
bool locOpenLevel(QF_ArchiveEntry* anEntry, const char* aPath, size_t aKeep, std::vector<char>& aCopy,
                  std::vector<const char*>& aComponents, std::vector<uint8_t>& aBlock, std::vector<DirEntry>& anEntries)
{
    aCopy.assign(aPath, aPath + strlen(aPath) + 1);
    int locSeparators = 0;
    char* locStart = aCopy.data();
    for (char& c : aCopy)
    {
        locSeparators += c == '/' || c == '\\';
        if (c == '/' || c == '\\' || c == 0)
        {
            bool locEnd = c == 0;
            c = 0;
            if (*locStart)
                aComponents.push_back(locStart);
            locStart = &c + 1;
            if (locEnd)
                break;
        }
        else
            c = QC_ToUpper(c);
    }
    if (locSeparators > locMaxSeparators || aComponents.size() < aKeep)
    {
        QF_ErrorCode = QF_ERROR_NOT_FOUND;
        return false;
    }
    if (!anEntry->myIsOpen || !anEntry->myFileHandle)
        return false;

    uint64_t locOffset = anEntry->myVersion > 5 ? 8 : 4;
    uint32_t locCount;
    if (!locReadWord(anEntry, locOffset, &locCount))
        return locFail(anEntry, QF_ERROR_READ);
    locOffset += 4;
    for (size_t locLevel = 0;; locLevel++)
    {
        if (!locReadLevel(anEntry, locOffset, locCount, aBlock, anEntries))
            return false;
        if (locLevel + aKeep == aComponents.size())
            return true;
        const DirEntry* locFound = nullptr;
        for (const DirEntry& locDir : anEntries)
            if ((locDir.myFlags & 1) && strcmp(locDir.myName, aComponents[locLevel]) == 0 && !locFound)
                locFound = &locDir;
        if (!locFound)
        {
            QF_ErrorCode = QF_ERROR_NOT_FOUND;
            return false;
        }
        locOffset = locFound->myOffset;
        locCount = locFound->mySize;
    }
}
} // namespace

bool QF_File::AddArchive(const char* aName, bool aNoMapping, int aPriority)
{
    QF_ArchiveEntry* locEntry = aName ? new (std::nothrow) QF_ArchiveEntry() : nullptr;
    if (!locEntry)
        return false;
    locEntry->myNoMapping = aNoMapping ? 1 : 0;
    locEntry->myPriority = aPriority ? 1 : 0;
    if (OpenArchive(locEntry, aName))
        return true;
    delete locEntry;
    return false;
}

bool QF_File::OpenArchive(QF_ArchiveEntry* anEntry, const char* aName)
{
    char* locName = aName ? QF_NewName(aName, true) : nullptr;
    CloseArchive(anEntry);
    // Kept even when opening fails, so that a refresh can try again.
    anEntry->myName = locName;
    OS_FileHandle locHandle = locName ? OS_OpenFile(aName, OS_OPEN_READ) : OS_INVALID_HANDLE;
    if (locHandle == OS_INVALID_HANDLE)
        return locFail(anEntry, QF_ERROR_NOT_FOUND);
    anEntry->myFileHandle = new int(locHandle);
    auto locRefuse = [anEntry](int anError) {
        locCloseHandles(anEntry);
        return locFail(anEntry, anError);
    };
    OS_FileInfo locInfo;
    uint8_t locHeader[8];
    if (!OS_GetHandleInfo(locHandle, &locInfo) || locInfo.myIsDirectory)
        return locRefuse(QF_ERROR_READ);
    anEntry->myFileSize = locInfo.mySize;
    if (!locReadAt(anEntry, locHeader, 4, 0))
        return locRefuse(QF_ERROR_READ);
    uint8_t locMode = locHeader[3];
    if (memcmp(locHeader, "KOL", 3) != 0 || (locMode & 0x3f) != 0x07)
        return locRefuse(QF_ERROR_ARCHIVE_HEADER);
    anEntry->myVersion = locMode & 0x3f;
    anEntry->myDataFlags = (locMode & 0x40 ? QF_FLAG_SCRAMBLED : 0u) | (locMode & 0x80 ? QF_FLAG_COMPRESSED : 0u);
    if (!anEntry->myDataFlags)
        anEntry->myDataFlags = QF_FLAG_MAPPED;
    if (anEntry->myVersion > 5 && !locReadAt(anEntry, locHeader + 4, 4, 4))
        return locRefuse(QF_ERROR_READ);
    if (anEntry->myVersion > 5 && QC_GetLE32(locHeader + 4) != anEntry->myFileSize)
        return locRefuse(QF_ERROR_ARCHIVE_SIZE);

    const void* locAddress = nullptr;
    uint64_t locSize = 0;
    if (anEntry->myDataFlags == QF_FLAG_MAPPED && !anEntry->myNoMapping)
    {
        if (OS_MapFile(locHandle, &locAddress, &locSize) && locAddress)
        {
            anEntry->myMapping = new QF_Mapping{locAddress, locSize};
            anEntry->myView = (const uint8_t*)locAddress;
        }
        else
            anEntry->myNoMapping = 1;
    }
    anEntry->myIsOpen = 1;
    return true;
}

void QF_File::CloseArchive(QF_ArchiveEntry* anEntry)
{
    locCloseHandles(anEntry);
    delete[] anEntry->myName;
    anEntry->myName = nullptr;
}

QF_ArchiveEntry::~QF_ArchiveEntry()
{
    QF_File::CloseArchive(this);
}

bool QF_File::ReopenArchive(QF_ArchiveEntry* anEntry)
{
    if (!anEntry->myName)
        return false;
    std::vector<char> locName(anEntry->myName, anEntry->myName + strlen(anEntry->myName) + 1);
    return OpenArchive(anEntry, locName.data());
}

bool QF_File::RefreshArchives()
{
    bool locResult = true;
    for (QF_ArchiveEntry* locEntry = QF_ArchiveEntry::ourFirst; locEntry; locEntry = locEntry->myNext)
    {
        OS_FileHandle locProbe = locEntry->myName ? OS_OpenFile(locEntry->myName, OS_OPEN_READ) : OS_INVALID_HANDLE;
        if (locProbe == OS_INVALID_HANDLE)
        {
            locCloseHandles(locEntry);
            locResult = false;
            continue;
        }
        OS_CloseFile(locProbe);
        if (!locEntry->myIsOpen)
            ReopenArchive(locEntry);
    }
    return locResult;
}

bool QF_File::LookupInArchive(QF_ArchiveEntry* anEntry, const char* aPath, QF_ArchiveRecord* aRecord,
                              uint8_t** aBuffer, uint32_t* aBufferSize, bool* aNotOwned)
{
    if (aNotOwned)
        *aNotOwned = false;
    std::vector<char> locCopy;
    std::vector<const char*> locComponents;
    std::vector<uint8_t> locBlock;
    std::vector<DirEntry> locEntries;
    if (!aPath)
        return Fail(QF_ERROR_NOT_FOUND);
    if (!locOpenLevel(anEntry, aPath, 1, locCopy, locComponents, locBlock, locEntries))
        return false;
    const DirEntry* locFile = nullptr;
    for (const DirEntry& locCandidate : locEntries)
        if (!locFile && strcmp(locCandidate.myName, locComponents.back()) == 0)
            locFile = &locCandidate;
    if (!locFile || (locFile->myFlags & 1))
        return false;
    *aRecord = {locFile->mySize, locFile->myOffset, locFile->myFlags};
    if (!aBuffer)
        return true;
    if (anEntry->myView)
    {
        *aBuffer = (uint8_t*)anEntry->myView + locFile->myOffset;
        *aBufferSize = locFile->mySize;
        if (aNotOwned)
            *aNotOwned = true;
        return true;
    }
    uint32_t locSize = locFile->mySize;
    uint8_t* locData = (uint8_t*)malloc(locSize > 0 ? locSize : 1);
    if (!locData || !locReadAt(anEntry, locData, locSize, locFile->myOffset))
    {
        free(locData);
        return locFail(anEntry, QF_ERROR_READ);
    }
    if (anEntry->myDataFlags & QF_FLAG_SCRAMBLED)
        ScrambleBlock(locSize, locData, anEntry->myVersion);
    if (anEntry->myDataFlags & QF_FLAG_COMPRESSED)
    {
        uint8_t* locStored = locData;
        bool locInflated = InflateStored(locStored, locSize, &locData, &locSize);
        free(locStored);
        if (!locInflated)
            return Fail(QF_ERROR_DECOMPRESSION);
    }
    *aBuffer = locData;
    *aBufferSize = locSize;
    return true;
}

bool QF_File::ListArchiveDirectory(const char* aPath, QF_ArchiveEntry* anEntry, QF_ArchiveListNode** aList)
{
    std::vector<char> locCopy;
    std::vector<const char*> locComponents;
    std::vector<uint8_t> locBlock;
    std::vector<DirEntry> locEntries;
    if (!locOpenLevel(anEntry, aPath ? aPath : "", 0, locCopy, locComponents, locBlock, locEntries))
        return false;
    QF_ArchiveListNode** locTail = aList;
    while (*locTail)
        locTail = &(*locTail)->myNext;
    for (const DirEntry& locEntry : locEntries)
    {
        bool locListed = false;
        for (QF_ArchiveListNode* locNode = *aList; locNode && !locListed; locNode = locNode->myNext)
            locListed = strcasecmp(locNode->myName, locEntry.myName) == 0;
        if (locListed)
            continue;
        QF_ArchiveListNode* locNode = new (std::nothrow)
            QF_ArchiveListNode{QF_NewName(locEntry.myName, true), (locEntry.myFlags & 1) != 0, nullptr};
        if (!locNode || !locNode->myName)
        {
            delete locNode;
            return false;
        }
        *locTail = locNode;
        locTail = &locNode->myNext;
    }
    return true;
}

void QF_File::FreeArchiveList(QF_ArchiveListNode* aList)
{
    while (aList)
    {
        QF_ArchiveListNode* locNext = aList->myNext;
        delete[] aList->myName;
        delete aList;
        aList = locNext;
    }
}
