// SDF archives: the registry of open archives, the opener with its FAT checks,
// and the lookup, loading and listing of entries.
//
// [SECTION] Names and the FAT
// [SECTION] FAT checks
// [SECTION] Registry and opener
// [SECTION] Lookup and loading
// [SECTION] Listing
#include "qfile/qf_sdf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/os/os_showtext.h"
#include "qcommon/qc_assert.h"
#include "qcommon/qc_string.h"
#include "qfile/qf_file.h"
#include "qfile/qf_sdf_local.h"
#include "qpack/qp_pack.h"

namespace
{
constexpr OS_FileHandle INVALID_HANDLE_VALUE = OS_INVALID_HANDLE;

// The shared handle failed under us: later searches skip the archive until it is reopened.
bool locArchiveReadFailed(QF_SDFArchive* anArchive)
{
    anArchive->myOpenFlag = 0;
    QF_ErrorCode = QF_ERROR_READ;
    return false;
}

bool locStartsWithNoCase(const char* aText, const char* aPrefix, size_t aLength)
{
    for (size_t i = 0; i < aLength; ++i)
    {
        if (QC_ToUpper(aText[i]) != QC_ToUpper(aPrefix[i]) || !aText[i])
            return false;
    }
    return true;
}

// An archive's own path on disk: the system's limit, not the names' inside.
bool locNormalizeArchivePath(const char* aPath, std::string* aResult)
{
    const size_t locLength = aPath ? strlen(aPath) : 0;
    if (locLength == 0 || locLength >= PATH_MAX)
        return false;
    aResult->assign(aPath, locLength);
    std::replace(aResult->begin(), aResult->end(), '\\', '/');
    return true;
}
}

char QF_SDFErrorText[256];

//-----------------------------------------------------------------------------
// [SECTION] Names and the FAT
//-----------------------------------------------------------------------------

uint32_t QF_SDF::HashName(const char* aPath, char* aNormalized)
{
    size_t locLength = 0;
    if (aPath)
        while (aPath[locLength] && locLength < QF_SDF_MAX_PATH)
        {
            aNormalized[locLength] = aPath[locLength] == '\\' ? '/' : aPath[locLength];
            ++locLength;
        }
    aNormalized[locLength] = 0;
    uint32_t locA = 1;
    uint32_t locB = 0;
    for (size_t locIndex = 0; locIndex < locLength; ++locIndex)
    {
        locA = (locA + uint8_t(QC_ToUpper(aNormalized[locIndex]))) % 65521;
        locB = (locB + locA) % 65521;
    }
    return locA | (locB << 16);
}

uint32_t QF_SDF::GetFATWord(const QF_SDFArchive* anArchive, uint32_t anOffset)
{
    if (!anArchive->myFAT || uint64_t(anOffset) + 4 > anArchive->myFATSize)
        return 0;
    return QC_GetLE32(anArchive->myFAT + anOffset);
}

const char* QF_SDF::GetFATText(const QF_SDFArchive* anArchive, uint32_t anOffset)
{
    if (!anArchive->myFAT || anOffset >= anArchive->myFATSize)
        return nullptr;
    const char* locText = reinterpret_cast<const char*>(anArchive->myFAT + anOffset);
    return memchr(locText, 0, anArchive->myFATSize - anOffset) ? locText : nullptr;
}

bool QF_SDF::GetFileRecord(const QF_SDFArchive* anArchive, uint32_t aRecordOffset, QF_SDFFileRecord* aRecord)
{
    if (uint64_t(aRecordOffset) + QF_SDF_FILE_RECORD_SIZE > anArchive->myFATSize)
        return false;
    aRecord->myTime = GetFATWord(anArchive, aRecordOffset);
    aRecord->mySize = GetFATWord(anArchive, aRecordOffset + 4);
    aRecord->myPackedWord = GetFATWord(anArchive, aRecordOffset + 8);
    aRecord->myDataOffset = GetFATWord(anArchive, aRecordOffset + 12);
    aRecord->myDirectory = GetFATText(anArchive, GetFATWord(anArchive, aRecordOffset + 16));
    aRecord->myName = GetFATText(anArchive, aRecordOffset + 20);
    return aRecord->myDirectory && aRecord->myName;
}

bool QF_SDF::IsSearched(const QF_SDFArchive* anArchive, uint8_t aPriority)
{
    return anArchive->myOpenFlag && anArchive->myPriority == aPriority && anArchive->myFileHand != INVALID_HANDLE_VALUE &&
           anArchive->myFAT;
}

namespace
{
// Code page 1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to
// the control characters of the same value, as Windows maps them.
const uint16_t locCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The path with each part that is not UTF-8 decoded as code page 1252; with
// aKeepControlsFlag a byte that code page leaves a control stays that byte.
std::string locDecodeName(const char* aPath, bool aKeepControlsFlag)
{
    std::string locResult;
    for (const char* locPart = aPath;; )
    {
        const size_t locLength = strcspn(locPart, "/\\");
        if (OS_IsUtf8(locPart, locLength))
            locResult.append(locPart, locLength);
        else
            for (size_t i = 0; i < locLength; ++i)
            {
                const uint8_t locByte = uint8_t(locPart[i]);
                const uint32_t locCode = locByte >= 0x80 && locByte < 0xA0 ? locCp1252High[locByte - 0x80] : locByte;
                if (aKeepControlsFlag && locCode >= 0x80 && locCode < 0xA0)
                    locResult += char(locByte);
                else
                    OS_AppendUtf8(&locResult, locCode);
            }
        if (!locPart[locLength])
            return locResult;
        locResult += locPart[locLength];
        locPart += locLength + 1;
    }
}
}

std::string QF_SDFNameToUtf8(const char* aName)
{
    return locDecodeName(aName, false);
}

std::string QF_SDFNameKey(const char* aPath)
{
    std::string locKey = QF_SDFNameToUtf8(aPath);
    for (char& locChar : locKey)
        locChar = locChar == '\\' ? '/' : QC_ToUpper(locChar);
    return locKey;
}

std::string QF_SDFNameForMessage(const char* aPath, size_t aMaxBytes)
{
    // As QF_SDFNameToUtf8 reads it, except that a byte code page 1252 leaves
    // a control stays itself, so that the message shows that byte.
    const std::string locRead = locDecodeName(aPath, true);
    const std::string locShown = OS_ShowText(locRead, aMaxBytes);
    return locRead == aPath ? locShown : locShown + " (code page 1252)";
}

//-----------------------------------------------------------------------------
// [SECTION] FAT checks
//-----------------------------------------------------------------------------

namespace
{
bool locFault(char* aFault, const char* aFormat, ...) __attribute__((format(printf, 2, 3)));

// A name read from the table, as a message shows it, cut so that a fault
// naming two still fits its text.
std::string locShown(const char* aName)
{
    return QF_SDFNameForMessage(aName, 48);
}
bool locFault(char* aFault, const char* aFormat, ...)
{
    va_list locArgs;
    va_start(locArgs, aFormat);
    vsnprintf(aFault, QF_SDF_FAULT_SIZE, aFormat, locArgs);
    va_end(locArgs);
    return false;
}

struct locFatCheck
{
    const uint8_t* myData;
    uint64_t mySize;
    int64_t myLastNul;   // index of the last NUL byte; -1 when none
    char* myFault;
    QF_SDFBudget* myBudget;
    // Per word of the FAT: 1 when a file record starting there is in the file
    // table, 2 when a directory lists it.
    std::vector<uint8_t> myListed;

    uint32_t Word(uint64_t anOffset) const { return QC_GetLE32(myData + anOffset); }

    // A string that starts at or before the FAT's last NUL ends inside the FAT.
    bool TextOk(uint64_t anOffset) const { return int64_t(anOffset) <= myLastNul; }

    // A file record met in the file table (aMark 1) or in a directory's list (2).
    bool FileRecordOk(uint32_t aRecord, uint8_t aMark)
    {
        if ((aRecord & 3) || !TextOk(uint64_t(aRecord) + QF_SDF_FILE_RECORD_SIZE))
            return locFault(myFault, "a file record at %u lies outside the table or off a multiple of 4", aRecord);
        const char* locName = reinterpret_cast<const char*>(myData) + aRecord + QF_SDF_FILE_RECORD_SIZE;
        if (strnlen(locName, QF_SDF_MAX_PATH + 1) > QF_SDF_MAX_PATH)
            return locFault(myFault, "the file name \"%s\" is longer than %u characters", locShown(locName).c_str(),
                            QF_SDF_MAX_PATH);
        if (!QF_SDFIsLeafName(locName))
            return locFault(myFault, "the file name \"%s\" is empty, \".\", \"..\" or holds a separator",
                            locShown(locName).c_str());
        uint32_t locPath = Word(uint64_t(aRecord) + 16);
        if ((locPath & 3) || !TextOk(locPath))
            return locFault(
                myFault,
                "the directory path of the file \"%s\" lies outside the table or off a multiple of 4",
                locShown(locName).c_str());
        // Each file is one entry: a record listed again would be listed, read
        // and kept once more for every repeat.
        uint8_t& locListed = myListed[aRecord / 4];
        if (locListed & aMark)
            return locFault(myFault, aMark == 1 ? "the file \"%s\" is listed twice in the file table"
                                                : "the file \"%s\" is listed twice by the directories",
                            locShown(locName).c_str());
        locListed |= aMark;
        return true;
    }

    // The data of a file record of the file table: inside the data area, and
    // taken from the budget (an entry holds at least a byte).
    bool EntryDataOk(uint32_t aRecord)
    {
        const uint64_t locData = Word(uint64_t(aRecord) + QF_SDF_FR_DATA_OFFSET);
        const uint64_t locStored = QF_SDFStoredSize(Word(uint64_t(aRecord) + QF_SDF_FR_PACKED));
        if (locData < QF_SDF_HEADER_SIZE || locData + locStored > QF_SDF_HEADER_SIZE + myBudget->myDataBytes)
            return locFault(myFault, "an entry's data lies outside the data area");
        return myBudget->Take(QF_SDF_COST_ENTRY, std::max<uint64_t>(locStored, 1), myFault);
    }
};
}

bool QF_SDFBudget::Take(QF_SDFCost aCost, uint64_t anAmount, char* aFault)
{
    if (aCost == QF_SDF_COST_TABLE)
    {
        const uint64_t locLimit = QF_SDF_MAX_TABLE_BYTES + QF_SDF_TABLE_BYTES_PER_BYTE * myArchiveBytes;
        if (anAmount <= locLimit)
            return true;
        return locFault(aFault, "the table would unpack to %llu bytes, more than the %llu an archive of %llu bytes may hold",
                        (unsigned long long) anAmount, (unsigned long long) locLimit,
                        (unsigned long long) myArchiveBytes);
    }
    if (anAmount <= myDataBytes - myEntryBytes)
    {
        myEntryBytes += anAmount;
        return true;
    }
    return locFault(aFault, "the entries take more than the %llu bytes of the data area, each at least one",
                    (unsigned long long) myDataBytes);
}

bool QF_SDFEqualNoCase(const char* aFirst, const char* aSecond)
{
    for (;; ++aFirst, ++aSecond)
    {
        const char locA = QC_ToUpper(*aFirst);
        if (locA != QC_ToUpper(*aSecond))
            return false;
        if (!locA)
            return true;
    }
}

bool QF_SDFIsLeafName(const char* aName)
{
    if (!aName[0] || !strcmp(aName, ".") || !strcmp(aName, ".."))
        return false;
    return !strpbrk(aName, "/\\");
}

bool QF_SDFIsEntryPath(const char* aPath)
{
    for (const char* locPart = aPath;; )
    {
        const size_t locLength = strcspn(locPart, "/\\");
        if (locLength == 0 || (locPart[0] == '.' && (locLength == 1 || (locLength == 2 && locPart[1] == '.'))))
            return false;
        if (!locPart[locLength])
            return true;
        locPart += locLength + 1;
    }
}

bool QF_SDFCheckFat(const uint8_t* aData, uint32_t aSize, QF_SDFBudget* aBudget, uint32_t* aDirTable, char* aFault)
{
    if (aSize < 8)
        return locFault(aFault, "the table of %u bytes cannot hold its two counts", aSize);
    locFatCheck locCheck = {aData, aSize, -1, aFault, aBudget, std::vector<uint8_t>(aSize / 4 + 1, 0)};
    if (const void* locNul = memrchr(aData, 0, aSize))
        locCheck.myLastNul = static_cast<const uint8_t*>(locNul) - aData;

    uint64_t locFileCount = locCheck.Word(0);
    uint64_t locDirTable = 4 + 8 * locFileCount;
    if (locDirTable + 4 > aSize)
        return locFault(aFault, "%llu files do not fit in a table of %u bytes", (unsigned long long) locFileCount, aSize);
    uint64_t locDirCount = locCheck.Word(locDirTable);
    if (locDirTable + 4 + 8 * locDirCount > aSize)
        return locFault(aFault, "%llu directories do not fit in a table of %u bytes", (unsigned long long) locDirCount,
                        aSize);

    for (uint64_t i = 0; i < locFileCount; ++i)
    {
        if (!locCheck.FileRecordOk(locCheck.Word(8 + 8 * i), 1) || !locCheck.EntryDataOk(locCheck.Word(8 + 8 * i)))
            return false;
    }

    // Directory records never overlap in a sound FAT, so their words together
    // cannot exceed it; this also bounds the work done on a hostile one.
    uint64_t locWords = 0;
    for (uint64_t i = 0; i < locDirCount; ++i)
    {
        uint64_t locRecord = locCheck.Word(locDirTable + 8 + 8 * i);
        if ((locRecord & 3) || locRecord + 4 > aSize)
            return locFault(aFault, "a directory record at %llu lies outside the table or off a multiple of 4",
                            (unsigned long long) locRecord);
        uint64_t locSubDirs = locCheck.Word(locRecord);
        if (locRecord + 8 + 4 * locSubDirs > aSize)
            return locFault(aFault, "the directory record at %llu runs past the table", (unsigned long long) locRecord);
        uint64_t locFiles = locCheck.Word(locRecord + 4 + 4 * locSubDirs);
        if (!locCheck.TextOk(locRecord + 8 + 4 * locSubDirs + 4 * locFiles))
            return locFault(aFault, "the directory record at %llu runs past the table", (unsigned long long) locRecord);
        locWords += 2 + locSubDirs + locFiles;
        if (locWords * 4 > aSize)
            return locFault(aFault, "the directory records overlap");
        for (uint64_t j = 0; j < locSubDirs; ++j)
        {
            if (!locCheck.TextOk(locCheck.Word(locRecord + 4 + 4 * j)))
                return locFault(aFault, "a sub-directory name of the directory record at %llu lies outside the table",
                                (unsigned long long) locRecord);
        }
        for (uint64_t j = 0; j < locFiles; ++j)
        {
            if (!locCheck.FileRecordOk(locCheck.Word(locRecord + 8 + 4 * locSubDirs + 4 * j), 2))
                return false;
        }
    }
    *aDirTable = uint32_t(locDirTable);
    return true;
}

// Runs after QF_SDFCheckFat, so every record and string lies inside the FAT.
bool QF_SDFCheckTree(const uint8_t* aData, uint32_t aSize, uint32_t aDirTable, char* aFault)
{
    struct locDir
    {
        uint32_t myPath;     // FAT offset of the path string
        uint32_t myLength;   // its length
        uint32_t myRecord;
    };
    const char* locText = reinterpret_cast<const char*>(aData);
    const uint32_t locCount = QC_GetLE32(aData + aDirTable);
    std::vector<locDir> locDirs;
    locDirs.reserve(locCount);
    for (uint32_t i = 0; i < locCount; ++i)
    {
        uint32_t locRecord = QC_GetLE32(aData + aDirTable + 8 + 8 * uint64_t(i));
        uint64_t locSubs = QC_GetLE32(aData + locRecord);
        uint64_t locFiles = QC_GetLE32(aData + locRecord + 4 + 4 * locSubs);
        uint32_t locPath = uint32_t(locRecord + 8 + 4 * locSubs + 4 * locFiles);
        // A path no writer may store is looked up by none either, listed or not.
        if (strnlen(locText + locPath, QF_SDF_MAX_PATH + 1) > QF_SDF_MAX_PATH)
            return locFault(aFault, "the directory path \"%s\" is longer than %u characters",
                            locShown(locText + locPath).c_str(), QF_SDF_MAX_PATH);
        if (locText[locPath] && !QF_SDFIsEntryPath(locText + locPath))
            return locFault(aFault, "the directory path \"%s\" has an empty, \".\" or \"..\" part",
                            locShown(locText + locPath).c_str());
        locDirs.push_back({locPath, uint32_t(strlen(locText + locPath)), locRecord});
    }
    std::sort(locDirs.begin(), locDirs.end(), [](const locDir& aLeft, const locDir& aRight) {
        return aLeft.myPath < aRight.myPath;
    });
    for (size_t i = 1; i < locDirs.size(); ++i)
    {
        if (locDirs[i].myPath == locDirs[i - 1].myPath)
            return locFault(aFault, "two directory records share the path \"%s\"",
                            locShown(locText + locDirs[i].myPath).c_str());
    }

    // Each sub-directory offset must point at the leaf of a directory's own path,
    // that path being the parent's path, '/', and a proper name. A child's path is
    // then longer than its parent's, so following children can never come back,
    // and no directory may be listed twice.
    std::vector<uint8_t> locListed(locDirs.size(), 0);
    for (const locDir& locParent : locDirs)
    {
        const char* locParentPath = locText + locParent.myPath;
        uint64_t locSubs = QC_GetLE32(aData + locParent.myRecord);
        for (uint64_t j = 0; j < locSubs; ++j)
        {
            uint32_t locLeaf = QC_GetLE32(aData + locParent.myRecord + 4 + 4 * j);
            if (locLeaf >= aSize || !QF_SDFIsLeafName(locText + locLeaf))
                return locFault(aFault,
                                "the directory \"%s\" lists a sub-directory whose name is empty, \".\", "
                                "\"..\" or holds a separator",
                                locShown(locParentPath).c_str());
            auto locAfter = std::upper_bound(locDirs.begin(), locDirs.end(), locLeaf,
                                             [](uint32_t anOffset, const locDir& aDir) { return anOffset < aDir.myPath; });
            const char* const locNoRecord = "the directory \"%s\" lists the sub-directory \"%s\", which has no record";
            if (locAfter == locDirs.begin())
                return locFault(aFault, locNoRecord, locShown(locParentPath).c_str(),
                                locShown(locText + locLeaf).c_str());
            const locDir& locChild = *(locAfter - 1);
            if (locLeaf >= uint64_t(locChild.myPath) + locChild.myLength)
                return locFault(aFault, locNoRecord, locShown(locParentPath).c_str(),
                                locShown(locText + locLeaf).c_str());
            const uint32_t locPrefix = locLeaf - locChild.myPath;
            if (locParent.myLength == 0 ? locPrefix != 0
                                        : (locPrefix != locParent.myLength + 1 || locText[locLeaf - 1] != '/' ||
                                           !locStartsWithNoCase(locText + locChild.myPath, locParentPath,
                                                               locParent.myLength)))
                return locFault(aFault, "the directory \"%s\" lists \"%s\", which is not directly inside it",
                                locShown(locParentPath).c_str(), locShown(locText + locChild.myPath).c_str());
            uint8_t& locMark = locListed[size_t(&locChild - locDirs.data())];
            if (locMark)
                return locFault(aFault, "the directory \"%s\" is listed as a sub-directory twice",
                                locShown(locText + locChild.myPath).c_str());
            locMark = 1;
        }
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Registry and opener
//-----------------------------------------------------------------------------

QF_SDFArchive::~QF_SDFArchive()
{
    QF_SDF::CloseArchive(this);
}

void QF_SDF::CloseArchive(QF_SDFArchive* anArchive)
{
    if (anArchive->myFileHand != INVALID_HANDLE_VALUE)
        OS_CloseFile(anArchive->myFileHand);
    anArchive->myFileHand = INVALID_HANDLE_VALUE;
    free(anArchive->myFAT);
    anArchive->myFAT = nullptr;
    anArchive->myFATSize = 0;
    anArchive->myFileTable = 0;
    anArchive->myDirTable = 0;
    anArchive->myTablesSorted = 0;
    delete[] anArchive->myName;
    anArchive->myName = nullptr;
    anArchive->myOpenFlag = 0;
}

static bool locIsSorted(const QF_SDFArchive* anArchive, uint32_t aTable)
{
    uint32_t locCount = QF_SDF::GetFATWord(anArchive, aTable);
    for (uint32_t i = 1; i < locCount; ++i)
    {
        if (QF_SDF::GetFATWord(anArchive, aTable + 8 * i - 4) > QF_SDF::GetFATWord(anArchive, aTable + 8 * i + 4))
            return false;
    }
    return true;
}

// A compressed block cannot unpack to more than its coder's best ratio allows
// (deflate stays under 1032:1, LZMA under about 7100:1): a size beyond that is
// damage, refused before a buffer of that size is allocated.
static bool locUnpackedSizeFits(uint32_t aMethod, uint32_t aStoredSize, uint32_t anUnpackedSize)
{
    const uint64_t locRatio = aMethod == QF_SDF_ZLIB ? 1032 : 8192;
    return anUnpackedSize <= uint64_t(aStoredSize) * locRatio + 1024;
}

// aText says what is wrong; null when QF_SDFErrorText already does.
static bool locOpenFailed(int aCode, const char* aText)
{
    QF_ErrorCode = aCode;
    if (aText)
        snprintf(QF_SDFErrorText, sizeof(QF_SDFErrorText), "%s", aText);
    return false;
}

bool QF_SDF::Open(QF_SDFArchive* anArchive, const char* aPath, uint8_t aPriority)
{
    CloseArchive(anArchive);
    anArchive->myPriority = aPriority;
    QF_SDFErrorText[0] = 0;

    std::string locName;
    if (!locNormalizeArchivePath(aPath, &locName))
        return locOpenFailed(QF_ERROR_NOT_FOUND, "the path is empty or longer than the system allows");
    anArchive->myFileHand = OS_OpenFile(locName.c_str(), OS_OPEN_READ);
    if (anArchive->myFileHand == INVALID_HANDLE_VALUE)
        return locOpenFailed(QF_ERROR_NOT_FOUND, strerror(errno));

    uint8_t locHeader[QF_SDF_HEADER_SIZE];
    if (OS_ReadFile(anArchive->myFileHand, locHeader, sizeof(locHeader), 0) != int64_t(sizeof(locHeader)))
        return locOpenFailed(QF_ERROR_READ, "the header is cut short");
    if (QC_GetLE32(locHeader) != QF_SDF_MAGIC)
        return locOpenFailed(QF_ERROR_NOT_SDF, "not an SDF archive");
    OS_FileInfo locInfo;
    if (!OS_GetHandleInfo(anArchive->myFileHand, &locInfo))
        return locOpenFailed(QF_ERROR_READ, strerror(errno));

    // The FAT block header, then the stored FAT, both inside the file.
    const uint32_t locFatBlock = QC_GetLE32(locHeader + 4);
    uint8_t locBlockHeader[QF_SDF_FAT_HEADER_SIZE];
    if (locFatBlock < QF_SDF_HEADER_SIZE || uint64_t(locFatBlock) + QF_SDF_FAT_HEADER_SIZE > locInfo.mySize ||
        OS_ReadFile(anArchive->myFileHand, locBlockHeader, sizeof(locBlockHeader), locFatBlock) !=
            int64_t(sizeof(locBlockHeader)))
        return locOpenFailed(QF_ERROR_READ, "the table's block lies outside the file");
    const uint32_t locUnpackedSize = QC_GetLE32(locBlockHeader);
    const uint32_t locPackedWord = QC_GetLE32(locBlockHeader + 4);
    const uint32_t locStoredSize = QF_SDFStoredSize(locPackedWord);
    const uint32_t locMethod = QF_SDFMethodOf(locPackedWord);
    const uint64_t locStoredAt = uint64_t(locFatBlock) + QF_SDF_FAT_HEADER_SIZE;
    if (locMethod == QF_SDF_INVALID || locStoredSize > locInfo.mySize - locStoredAt ||
        (locMethod == QF_SDF_STORED && locStoredSize != locUnpackedSize) ||
        !locUnpackedSizeFits(locMethod, locStoredSize, locUnpackedSize))
        return locOpenFailed(QF_ERROR_READ, "the table's sizes or method are damaged");
    QF_SDFBudget locBudget;
    locBudget.myArchiveBytes = locInfo.mySize;
    locBudget.myDataBytes = locFatBlock - QF_SDF_HEADER_SIZE;
    if (!locBudget.Take(QF_SDF_COST_TABLE, locUnpackedSize, QF_SDFErrorText))
        return locOpenFailed(QF_ERROR_CORRUPT_SDF, nullptr);

    uint8_t* locStored = static_cast<uint8_t*>(malloc(locStoredSize ? locStoredSize : 1));
    if (!locStored)
        return locOpenFailed(QF_ERROR_READ, "no memory for the table");
    if (OS_ReadFile(anArchive->myFileHand, locStored, locStoredSize, locStoredAt) != int64_t(locStoredSize))
    {
        free(locStored);
        return locOpenFailed(QF_ERROR_READ, "the table cannot be read");
    }
    uint8_t* locFat = locStored;
    if (locMethod != QF_SDF_STORED)
    {
        locFat = static_cast<uint8_t*>(malloc(locUnpackedSize ? locUnpackedSize : 1));
        bool locUnpacked = false;
        if (locFat && locMethod == QF_SDF_ZLIB)
            locUnpacked = QP_Pack::DecompressZlib(locUnpackedSize, locFat, locStoredSize, locStored) == locUnpackedSize;
        else if (locFat)
            locUnpacked = QP_Pack::DecompressLZMA(locStored, locStoredSize, locFat, locUnpackedSize);
        free(locStored);
        if (!locUnpacked)
        {
            free(locFat);
            return locOpenFailed(QF_ERROR_READ, "the table cannot be unpacked");
        }
    }
    anArchive->myFAT = locFat;
    anArchive->myFATSize = locUnpackedSize;

    uint32_t locDirTable = 0;
    if (!QF_SDFCheckFat(locFat, locUnpackedSize, &locBudget, &locDirTable, QF_SDFErrorText))
        return locOpenFailed(QF_ERROR_CORRUPT_SDF, nullptr);
    // Names that are no names, or directories that list themselves or each
    // other, would send a listing round in circles.
    if (!QF_SDFCheckTree(locFat, locUnpackedSize, locDirTable, QF_SDFErrorText))
        return locOpenFailed(QF_ERROR_CORRUPT_SDF, nullptr);
    anArchive->myFileTable = 0;
    anArchive->myDirTable = locDirTable;
    anArchive->myTablesSorted = locIsSorted(anArchive, 0) && locIsSorted(anArchive, locDirTable);

    anArchive->myName = QF_NewName(locName.c_str());
    if (!anArchive->myName)
        return locOpenFailed(QF_ERROR_READ, "no memory");
    anArchive->myOpenFlag = 1;
    return true;
}

static QF_SDFArchive* locFindArchive(const char* aName)
{
    return QF_SDFArchive::Find(aName, [](const char* aFirst, const char* aSecond) {
        return int(!QF_SDFEqualNoCase(aFirst, aSecond));
    });
}

QF_SDFArchive* QF_SDF::OpenByName(const char* aPath, uint8_t aPriority)
{
    std::string locName;
    if (!locNormalizeArchivePath(aPath, &locName))
    {
        locOpenFailed(QF_ERROR_NOT_FOUND, "the path is empty or longer than the system allows");
        return nullptr;
    }
    QF_SDFArchive* locArchive = locFindArchive(locName.c_str());
    if (locArchive)
    {
        // A failed entry read closed it for lookups: load it again before sharing it.
        if (!locArchive->myOpenFlag && !Open(locArchive, locName.c_str(), locArchive->myPriority))
        {
            // The holders' Close must still find it by name.
            CloseArchive(locArchive);
            locArchive->myName = QF_NewName(locName.c_str());
            return nullptr;
        }
        ++locArchive->myRefCount;
        return locArchive;
    }

    locArchive = new (std::nothrow) QF_SDFArchive;
    if (!locArchive)
    {
        locOpenFailed(QF_ERROR_READ, "out of memory");
        return nullptr;
    }
    if (!Open(locArchive, locName.c_str(), aPriority))
    {
        delete locArchive;
        return nullptr;
    }
    return locArchive;
}

bool QF_SDF::Close(const char* aName)
{
    if (!aName)
    {
        QF_SDFArchive::DestroyAll();
        return true;
    }
    QF_SDFArchive* locArchive = locFindArchive(aName);
    QF_SDFArchive::Release(locArchive);
    return locArchive != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Lookup and loading
//-----------------------------------------------------------------------------

// The pairs of a hash table (a count, then pairs of hash and record offset) that carry
// one hash, in table order. A sorted table is entered by halving and left at the
// first greater hash.
class locHashMatches
{
public:
    locHashMatches(const QF_SDFArchive* anArchive, uint32_t aTable, uint32_t aHash)
        : myArchive(anArchive), myTable(aTable), myHash(aHash), myCount(QF_SDF::GetFATWord(anArchive, aTable)),
          myIndex(0)
    {
        if (!anArchive->myTablesSorted)
            return;
        uint32_t locHigh = myCount;
        while (myIndex < locHigh)
        {
            uint32_t locMiddle = myIndex + (locHigh - myIndex) / 2;
            if (QF_SDF::GetFATWord(anArchive, aTable + 4 + 8 * locMiddle) < aHash)
                myIndex = locMiddle + 1;
            else
                locHigh = locMiddle;
        }
    }

    // The record offset of the next pair with the hash; false when there is none.
    bool Next(uint32_t* aRecordOut)
    {
        for (; myIndex < myCount; ++myIndex)
        {
            uint64_t locPair = uint64_t(myTable) + 4 + uint64_t(myIndex) * 8;
            if (locPair + 8 > myArchive->myFATSize)
                return false;
            uint32_t locHash = QF_SDF::GetFATWord(myArchive, uint32_t(locPair));
            if (locHash == myHash)
            {
                *aRecordOut = QF_SDF::GetFATWord(myArchive, uint32_t(locPair + 4));
                ++myIndex;
                return true;
            }
            if (myArchive->myTablesSorted && locHash > myHash)
                return false;
        }
        return false;
    }

private:
    const QF_SDFArchive* myArchive;
    uint32_t myTable;
    uint32_t myHash;
    uint32_t myCount;
    uint32_t myIndex;
};

bool QF_SDF::FindEntry(QF_SDFArchive* anArchive, uint32_t aHash, const char* aNormalizedPath,
                       QF_SDFFileRecord* aRecord, QF_File* aFile)
{
    locHashMatches locMatches(anArchive, anArchive->myFileTable, aHash);
    uint32_t locRecordAt;
    while (locMatches.Next(&locRecordAt))
    {
        QF_SDFFileRecord locRecord;
        if (!GetFileRecord(anArchive, locRecordAt, &locRecord))
            continue;
        const char* locLeaf = aNormalizedPath;
        size_t locDirLength = strlen(locRecord.myDirectory);
        if (locDirLength)
        {
            if (!locStartsWithNoCase(aNormalizedPath, locRecord.myDirectory, locDirLength) ||
                aNormalizedPath[locDirLength] != '/')
                continue;
            locLeaf = aNormalizedPath + locDirLength + 1;
        }
        if (!QF_SDFEqualNoCase(locLeaf, locRecord.myName))
            continue;
        if (aRecord)
            *aRecord = locRecord;
        return aFile ? LoadEntry(anArchive, locRecord, aFile) : true;
    }
    return false;
}

bool QF_SDF::LoadEntry(QF_SDFArchive* anArchive, const QF_SDFFileRecord& aRecord, QF_File* aFile)
{
    const uint32_t locMethod = QF_SDFMethodOf(aRecord.myPackedWord);
    const uint32_t locStored = QF_SDFStoredSize(aRecord.myPackedWord);
    aFile->myFileSize = aFile->myCapacity = aRecord.mySize;
    aFile->myTime = aRecord.myTime;
    if (locMethod != QF_SDF_STORED)
        aFile->myFlags &= ~uint32_t(OPEN_STREAMING);
    if (!CheckEntry(anArchive, aRecord))
        return false;

    if (aFile->myFlags & OPEN_STREAMING)
    {
        QC_ASSERT(aFile->myFileHand == INVALID_HANDLE_VALUE);
        OS_FileHandle locHandle = OS_OpenFile(anArchive->myName, OS_OPEN_READ);
        if (locHandle == INVALID_HANDLE_VALUE)
            aFile->myFlags &= ~uint32_t(OPEN_STREAMING);
        else
        {
            uint64_t locPos = 0;
            if (!OS_SeekFile(locHandle, aRecord.myDataOffset, 0, &locPos) || locPos != aRecord.myDataOffset)
            {
                OS_CloseFile(locHandle);
                return locArchiveReadFailed(anArchive);
            }
            aFile->myFileHand = locHandle;
            return true;
        }
    }

    aFile->myBuffer = static_cast<uint8_t*>(malloc(aRecord.mySize ? aRecord.mySize : 1));
    if (!aFile->myBuffer)
    {
        QF_ErrorCode = QF_ERROR_READ;
        return false;
    }
    if (locMethod == QF_SDF_STORED)
    {
        if (OS_ReadFile(anArchive->myFileHand, aFile->myBuffer, aRecord.mySize, aRecord.myDataOffset) !=
            int64_t(aRecord.mySize))
            return locArchiveReadFailed(anArchive);
        return true;
    }
    uint8_t* locPacked = static_cast<uint8_t*>(malloc(locStored ? locStored : 1));
    if (!locPacked)
    {
        QF_ErrorCode = QF_ERROR_READ;
        return false;
    }
    if (OS_ReadFile(anArchive->myFileHand, locPacked, locStored, aRecord.myDataOffset) != int64_t(locStored))
    {
        free(locPacked);
        return locArchiveReadFailed(anArchive);
    }
    // Both decoders must produce exactly the recorded size.
    bool locUnpacked = locMethod == QF_SDF_ZLIB
                           ? QP_Pack::DecompressZlib(aRecord.mySize, aFile->myBuffer, locStored, locPacked) == aRecord.mySize
                           : QP_Pack::DecompressLZMA(locPacked, locStored, aFile->myBuffer, aRecord.mySize);
    free(locPacked);
    // A bad entry leaves the archive usable.
    if (!locUnpacked)
        QF_ErrorCode = QF_ERROR_READ;
    return locUnpacked;
}

QF_SDFArchive* QF_SDF::FindArchiveEntry(const char* aPath, QF_SDFFileRecord* aRecord, uint8_t aPriority)
{
    char locPath[QF_SDF_MAX_PATH + 1];
    if (!ourFirstArchive || !OS_NormaliseName(aPath, locPath, sizeof(locPath), 0))
        return nullptr;
    uint32_t locHash = HashName(locPath, locPath);
    for (QF_SDFArchive* locArchive = ourFirstArchive; locArchive; locArchive = locArchive->myNext)
        if (IsSearched(locArchive, aPriority) && FindEntry(locArchive, locHash, locPath, aRecord, nullptr))
            return locArchive;
    return nullptr;
}

const char* QF_SDF::FindFile(const char* aPath, QF_SDFFileRecord* aRecord, uint8_t aPriority)
{
    QF_SDFArchive* locArchive = FindArchiveEntry(aPath, aRecord, aPriority);
    return locArchive ? locArchive->myName : nullptr;
}

bool QF_SDF::CheckEntry(QF_SDFArchive* anArchive, const QF_SDFFileRecord& aRecord)
{
    const uint32_t locMethod = QF_SDFMethodOf(aRecord.myPackedWord);
    const uint32_t locStored = QF_SDFStoredSize(aRecord.myPackedWord);
    if (locMethod == QF_SDF_INVALID)
    {
        QF_ErrorCode = QF_ERROR_INVALID_METHOD;
        return false;
    }
    // A stored entry is its contents: any other length is damage.
    if ((locMethod == QF_SDF_STORED && locStored != aRecord.mySize) ||
        !locUnpackedSizeFits(locMethod, locStored, aRecord.mySize))
    {
        QF_ErrorCode = QF_ERROR_READ;
        return false;
    }
    // The record's extent is checked against the archive before anything is allocated.
    OS_FileInfo locInfo;
    if (!OS_GetHandleInfo(anArchive->myFileHand, &locInfo) || uint64_t(aRecord.myDataOffset) + locStored > locInfo.mySize)
        return locArchiveReadFailed(anArchive);
    return true;
}

bool QF_SDF::OpenFile(const char* aPath, QF_File* aFile, uint8_t aPriority)
{
    char locPath[QF_SDF_MAX_PATH + 1];
    if (!ourFirstArchive || !OS_NormaliseName(aPath, locPath, sizeof(locPath), 0))
        return false;
    uint32_t locHash = HashName(locPath, locPath);
    const uint32_t locFlags = aFile->myFlags;
    for (QF_SDFArchive* locArchive = ourFirstArchive; locArchive; locArchive = locArchive->myNext)
    {
        if (!IsSearched(locArchive, aPriority))
            continue;
        QF_SDFFileRecord locRecord;
        if (FindEntry(locArchive, locHash, locPath, &locRecord, aFile))
            return true;
        // A failed load leaves no buffer or handle for the next archive to trip over.
        aFile->Release();
        aFile->myFlags = locFlags;
    }
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Listing
//-----------------------------------------------------------------------------

bool QF_SDF::ListArchiveDirectory(const char* aDirectory, QF_SDFArchive* anArchive, QF_FileList* aList)
{
    if (anArchive->myFileHand == INVALID_HANDLE_VALUE || !anArchive->myFAT)
        return false;
    char locPath[QF_SDF_MAX_PATH + 1];
    if (!OS_NormaliseName(aDirectory, locPath, sizeof(locPath), 0))
        return true;
    // Archive paths carry no trailing separator.
    size_t locLength = strlen(locPath);
    while (locLength > 0 && locPath[locLength - 1] == '/')
        locPath[--locLength] = 0;
    const uint32_t locHash = HashName(locPath, locPath);

    locHashMatches locMatches(anArchive, anArchive->myDirTable, locHash);
    uint32_t locRecord;
    while (locMatches.Next(&locRecord))
    {
        uint64_t locSubCount = GetFATWord(anArchive, locRecord);
        uint64_t locFileCountAt = uint64_t(locRecord) + 4 + locSubCount * 4;
        if (locFileCountAt + 4 > anArchive->myFATSize)
            continue;
        uint64_t locFileCount = GetFATWord(anArchive, uint32_t(locFileCountAt));
        uint64_t locPathAt = locFileCountAt + 4 + locFileCount * 4;
        if (locPathAt >= anArchive->myFATSize)
            continue;
        const char* locDirPath = GetFATText(anArchive, uint32_t(locPathAt));
        if (!locDirPath || !QF_SDFEqualNoCase(locDirPath, locPath))
            continue;
        for (uint64_t locSub = 0; locSub < locSubCount; ++locSub)
        {
            const char* locName = GetFATText(anArchive, GetFATWord(anArchive, uint32_t(locRecord + 4 + locSub * 4)));
            if (locName)
                aList->Add(locName, 0, 0, true);
        }
        for (uint64_t locFile = 0; locFile < locFileCount; ++locFile)
        {
            QF_SDFFileRecord locEntry;
            if (GetFileRecord(anArchive, GetFATWord(anArchive, uint32_t(locFileCountAt + 4 + locFile * 4)), &locEntry))
                aList->Add(locEntry.myName, locEntry.mySize, locEntry.myTime, false);
        }
        return true;
    }
    return true;
}

bool QF_SDF::ListDirectory(const char* aDirectory, QF_FileList* aList, uint8_t aPriority)
{
    for (QF_SDFArchive* locArchive = ourFirstArchive; locArchive; locArchive = locArchive->myNext)
        if (IsSearched(locArchive, aPriority))
            ListArchiveDirectory(aDirectory, locArchive, aList);
    return true;
}
