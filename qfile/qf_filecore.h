// What the two builds of the file object share: contents held whole in memory
// (read, written in 64 KB growth steps, read as text lines), a write-mode file
// opened for a save at Close, and the name queries over archives of priority 1,
// the disk and archives of priority 0. Each build's QF_File keeps its own modes,
// error values and sources; it gives these templates myBuffer, myFileSize,
// myFilePos, myCapacity and myLineState, and IsStreaming(), SwapsBytes() and
// ReadStreamed(destination, count) for a count that is known to be there.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <type_traits>

#include "platform/os/os_file.h"
#include "qfile/qf_filelist.h"

class OS_SaveFile;

// The module's error code; each build's QF_File has its own values.
extern int QF_ErrorCode;

// Copies up to aCount bytes from the position, clamped at the end.
template <class File>
uint32_t QF_ReadBytes(File& aFile, void* aDestination, uint32_t aCount)
{
    if (aFile.myFilePos >= aFile.myFileSize)
        return 0;
    aCount = std::min(aCount, aFile.myFileSize - aFile.myFilePos);
    if (aCount == 0)
        return 0;
    if (aFile.IsStreaming())
        aCount = aFile.ReadStreamed(aDestination, aCount);
    else
        memcpy(aDestination, aFile.myBuffer + aFile.myFilePos, aCount);
    aFile.myFilePos += aCount;
    return aCount;
}

// A 16- or 32-bit word, byte-swapped when the file swaps bytes; false (and 0)
// when fewer bytes were left.
template <class Word, class File>
bool QF_ReadWord(File& aFile, Word* aValue)
{
    uint8_t locBytes[sizeof(Word)] = {};
    *aValue = 0;
    if (QF_ReadBytes(aFile, locBytes, sizeof(Word)) != sizeof(Word))
        return false;
    for (unsigned i = 0; i < sizeof(Word); i++)
        *aValue |= Word(Word(locBytes[aFile.SwapsBytes() ? i : sizeof(Word) - 1 - i]) << (8 * (sizeof(Word) - 1 - i)));
    return true;
}

// Up to and including the first character aStop(character) is true for (not
// stored), at most aSize - 1 characters; terminated unless aSize is 0.
// Returns the number stored.
template <class File, class Stop>
uint32_t QF_ReadUntil(File& aFile, char* aDestination, uint32_t aSize, Stop aStop)
{
    uint32_t locStored = 0;
    char locChar;
    while (locStored + 1 < aSize && QF_ReadBytes(aFile, &locChar, 1) == 1 && !aStop(locChar))
        aDestination[locStored++] = locChar;
    if (aSize > 0)
        aDestination[locStored] = 0;
    return locStored;
}

// One logical text line of 8- or 16-bit units (16-bit ones swapped with the
// file): lines end at CR LF or a lone LF, leading blanks and "//" comments are
// dropped, trailing units below 33 cut and empty lines skipped; at most
// aSize - 1 units, terminated. A line cut by aSize or the end of the contents
// sets the line state, and the next call goes on with that line.
template <class Unit, class File>
uint32_t QF_ReadLine(File& aFile, Unit* aDestination, uint32_t aSize)
{
    if (aSize == 0)
        return 0;
    aDestination[0] = 0;
    if (aFile.myFilePos >= aFile.myFileSize)
    {
        aFile.myLineState = 1;
        return 0;
    }
    if (aSize == 1)
        return 0;
    const bool locFromBuffer = !aFile.IsStreaming();
    auto locNext = [&](uint32_t* aUnit) -> bool {
        if (aFile.myFileSize - aFile.myFilePos < sizeof(Unit))
            return false;
        if (locFromBuffer && sizeof(Unit) == 1)
        {
            *aUnit = aFile.myBuffer[aFile.myFilePos++];
            return true;
        }
        std::make_unsigned_t<Unit> locWord;
        QF_ReadWord(aFile, &locWord);
        *aUnit = locWord;
        return true;
    };
    auto locPeekLF = [&]() -> bool {
        uint32_t locPos = aFile.myFilePos;
        uint32_t locUnit = 0;
        if (!locNext(&locUnit))
            return false;
        aFile.Seek(locPos, 0);
        return locUnit == '\n';
    };

    bool locAtLineStart = aFile.myLineState == 0;
    bool locInComment = false;
    uint32_t locStored = 0;
    uint32_t locUnit;
    while (locNext(&locUnit))
    {
        bool locLineEnd = locUnit == '\n';
        if (locUnit == '\r' && locPeekLF())
        {
            locNext(&locUnit);
            locLineEnd = true;
        }
        if (locLineEnd)
        {
            while (locStored > 0 && uint32_t(std::make_unsigned_t<Unit>(aDestination[locStored - 1])) < 33)
                --locStored;
            aDestination[locStored] = 0;
            locInComment = false;
            if (locStored > 0)
            {
                aFile.myLineState = 0;
                return locStored;
            }
            locAtLineStart = true;
            continue;
        }
        if (locInComment || (locAtLineStart && locUnit < 33))
            continue;
        locAtLineStart = false;
        if (locUnit == '/' && locStored > 0 && aDestination[locStored - 1] == '/')
        {
            --locStored;
            locInComment = true;
            continue;
        }
        aDestination[locStored++] = Unit(locUnit);
        if (locStored == aSize - 1)
            break;
        if (locFromBuffer && sizeof(Unit) == 1)
        {
            // The bytes that follow and end or start nothing go over as one run.
            const uint32_t locRoom = std::min(aSize - 1 - locStored, aFile.myFileSize - aFile.myFilePos);
            const uint8_t* const locRun = aFile.myBuffer + aFile.myFilePos;
            uint32_t locLength = 0;
            while (locLength < locRoom && locRun[locLength] != '\n' && locRun[locLength] != '\r' &&
                   locRun[locLength] != '/')
                ++locLength;
            memcpy(aDestination + locStored, locRun, locLength);
            locStored += locLength;
            aFile.myFilePos += locLength;
            if (locStored == aSize - 1)
                break;
        }
    }
    aDestination[locStored] = 0;
    aFile.myLineState = 1;
    return locStored;
}

// False when text other than blanks follows the last line end of aText, or
// it ends inside a CR LF: the writers of the text formats end every line, so
// that last line was cut short.
inline bool QF_LastLineEnded(const void* aText, size_t aSize)
{
    const uint8_t* const locText = static_cast<const uint8_t*>(aText);
    if (aSize > 0 && locText[aSize - 1] == '\r')
        return false;
    for (; aSize > 0 && locText[aSize - 1] != '\n'; aSize--)
        if (locText[aSize - 1] >= 33)
            return false;
    return true;
}

// The same for a file's contents; a streamed file, whose contents are not at
// hand, answers true.
template <class File>
bool QF_LastLineEnded(const File& aFile)
{
    return !aFile.myBuffer || aFile.IsStreaming() || QF_LastLineEnded(aFile.myBuffer, aFile.myFileSize);
}

// Copies at the position, growing the buffer (malloc'd) in 64 KB steps; false
// with QF_ErrorCode = anError past 4 GB or when memory runs out (the old
// buffer is kept).
bool QF_GrowBuffer(uint8_t** aBuffer, uint32_t* aCapacity, uint64_t anEnd);
template <class File>
bool QF_WriteBytes(File& aFile, const void* aSource, uint32_t aCount, int anError)
{
    if (aCount == 0)
        return true;
    uint64_t locEnd = uint64_t(aFile.myFilePos) + aCount;
    if (locEnd > aFile.myCapacity && !QF_GrowBuffer(&aFile.myBuffer, &aFile.myCapacity, locEnd))
    {
        QF_ErrorCode = anError;
        return false;
    }
    memcpy(aFile.myBuffer + aFile.myFilePos, aSource, aCount);
    aFile.myFilePos = uint32_t(locEnd);
    aFile.myFileSize = std::max(aFile.myFileSize, aFile.myFilePos);
    return true;
}

// The new position of a seek from the start (0), the position (1) or back
// from the end (2); false for another whence or past the end. With
// aWrapFlag the arithmetic is 32-bit, so that an offset of -n steps back.
bool QF_SeekPosition(uint32_t aPosition, uint32_t aSize, uint32_t anOffset, int aWhence, bool aWrapFlag,
                     uint32_t* aNewPosition);

// Reads aSize bytes from the start of aHandle into a new buffer of
// anAllocate (malloc unless given); false when that fails (*aRead then holds
// what was read).
bool QF_ReadWhole(OS_FileHandle aHandle, uint32_t aSize, uint8_t** aBuffer, uint32_t* aRead,
                  void* (*anAllocate)(size_t) = malloc);

// Creates every directory named by a prefix ending before a '/' or '\\'.
void QF_CreateDirectories(const char* aPath);

// A write-mode file: its save begun (*aSave, new; its missing folders made by
// the walk, nothing at its name before Close) and the file it replaces open
// for reading in *anOld (OS_INVALID_HANDLE when there is none); false when the
// save cannot begin or the old file cannot be read.
bool QF_OpenForSave(const char* aName, OS_SaveFile** aSave, OS_FileHandle* anOld);
// Writes the contents through the save and commits it.
bool QF_SaveWhole(OS_SaveFile* aSave, const void* aData, uint32_t aSize);
// Ends the save (abandoned unless committed) and deletes it.
void QF_EndSave(OS_SaveFile** aSave);

// A copy of a name for a registry of archives (new[], which the registry
// frees), upper-cased when asked; null when memory runs out.
char* QF_NewName(const char* aName, bool anUpperFlag = false);

// A merged listing: anAddArchives(list, 1), the disk, anAddArchives(list, 0);
// the first source that names an entry wins. Null when out of memory.
QF_FileList* QF_ListDirectory(const char* aDirectory, void (*anAddArchives)(QF_FileList*, const char*, int));

// The members and readers both builds' QF_File share. File (the QF_File that
// derives from this) adds AssertOpen(), AssertReadable() and AssertWritable(),
// each one assertion in its own words, WRITE_ERROR, the error value of a
// write that cannot grow the contents, SEEK_WRAPS (see QF_SeekPosition), its
// error values as members (using enum) and IsOpen(); and, for this class
// only, FindFileInfo (GetFileInfo for a name that is not empty),
// SaveContents(), which writes a write-mode file back, MoveStream(position),
// which moves a streaming read there, Release(), which lets go of everything
// and leaves the file closed, and AddArchiveNames(), the archives' part of a
// listing.
template <class File>
class QF_FileCore
{
public:
    // Writes a write-mode file back and releases everything. False with
    // QF_ERROR_WRITE when the write-back failed (the file on disk is then as
    // it was), with QF_ERROR_NOT_OPEN when not open.
    bool Close()
    {
        myLineState = 0;
        if (!Self().IsOpen())
            return Fail(File::QF_ERROR_NOT_OPEN);
        const bool locWritten = !mySave || Self().SaveContents();
        if (!locWritten)
            QF_ErrorCode = File::QF_ERROR_WRITE;
        Self().Release();
        return locWritten;
    }
    // Returns the number of bytes copied, clamped at the end of the file.
    uint32_t Read(void* aDestination, uint32_t aCount)
    {
        Self().AssertReadable();
        return QF_ReadBytes(Self(), aDestination, aCount);
    }
    // The count goes in and comes out reduced to what was read.
    void ReadSome(void* aDestination, uint32_t* aCount) { *aCount = Read(aDestination, *aCount); }
    // False (and 0 stored) when fewer than 4 bytes were left.
    bool ReadU32(uint32_t* aValue) { return QF_ReadWord(Self(), aValue); }
    // Up to and including a NUL, at most aSize - 1 characters; always terminated.
    void ReadString(char* aDestination, uint32_t aSize)
    {
        Self().AssertReadable();
        QF_ReadUntil(Self(), aDestination, aSize, [](char aChar) { return aChar == 0; });
    }
    // One logical text line (see QF_ReadLine); returns the number of characters stored.
    uint32_t ReadLine(char* aDestination, uint32_t aSize)
    {
        Self().AssertReadable();
        return QF_ReadLine(Self(), aDestination, aSize);
    }
    bool Write(const void* aSource, uint32_t aCount)
    {
        Self().AssertWritable();
        return QF_WriteBytes(Self(), aSource, aCount, File::WRITE_ERROR);
    }
    // aWhence: 0 from the start, 1 from the position, 2 back from the end. False
    // for another whence or a position past the end (the position is kept).
    bool Seek(uint32_t anOffset, int aWhence)
    {
        Self().AssertOpen();
        uint32_t locPos;
        if (!QF_SeekPosition(myFilePos, myFileSize, anOffset, aWhence, File::SEEK_WRAPS, &locPos) ||
            !Self().MoveStream(locPos))
            return false;
        myFilePos = locPos;
        return true;
    }
    uint32_t GetPos() const
    {
        static_cast<const File*>(this)->AssertOpen();
        return myFilePos;
    }
    uint32_t GetSize() const { return myFileSize; }

    // Archives of priority 1, then the disk, then archives of priority 0; the
    // first source that names a file wins. anArchiveName (optional, 256 bytes)
    // gets the archive's name, or "" for a disk file.
    static bool GetFileInfo(const char* aName, uint32_t* aTime, uint32_t* aSize, char* anArchiveName)
    {
        if (anArchiveName)
            anArchiveName[0] = 0;
        return aName && aName[0] ? File::FindFileInfo(aName, aTime, aSize, anArchiveName)
                                 : Fail(File::QF_ERROR_NOT_FOUND);
    }
    static bool GetTime(const char* aName, uint32_t* aTime)
    {
        return GetFileInfo(aName, aTime, nullptr, nullptr);
    }
    // A merged listing of the disk and the archives (see QF_ListDirectory); the
    // caller deletes it. Null when out of memory.
    static QF_FileList* ListDirectory(const char* aDirectory)
    {
        return QF_ListDirectory(aDirectory, File::AddArchiveNames);
    }
    static bool Delete(const char* aName) { return aName && OS_DeleteFile(aName); }
    // Creates every directory named by a prefix ending before a '/' or '\\'.
    static void CreatePath(const char* aPath) { QF_CreateDirectories(aPath); }
    // A file time (seconds since 1970, UTC) packed; 0 when it cannot be.
    static uint32_t PackTime(int64_t aTime)
    {
        const time_t locTime = time_t(aTime);
        struct tm locDate;
        uint32_t locPacked = 0;
        // A leap second reads as 59.
        return gmtime_r(&locTime, &locDate) && PackDateTime(locDate.tm_year + 1900, locDate.tm_mon + 1, locDate.tm_mday,
                                                            locDate.tm_hour, locDate.tm_min, std::min(locDate.tm_sec, 59),
                                                            &locPacked)
                   ? locPacked
                   : 0;
    }
    // Seconds since 2000-01-01 as if every month had 31 days and every year
    // 372. False, and *aPackedTime untouched, for a date outside 2000..2133 or
    // a value that does not fit in 32 bits.
    static bool PackDateTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond,
                             uint32_t* aPackedTime)
    {
        if (aSecond < 0 || aSecond >= 60 || aMinute < 0 || aMinute >= 60 || aHour < 0 || aHour > 23 || aDay < 1 ||
            aDay > 31 || aMonth < 1 || aMonth > 12 || aYear < 2000 || aYear > 2133)
            return false;
        // 744031 = 2000 x 372 + 31: day 0 is 2000-01-01. Late in 2133 the
        // count passes 32 bits; a wrapped value would sort first.
        int64_t locDays = int64_t(aYear) * 372 + int64_t(aMonth) * 31 - 744031 + aDay - 1;
        int64_t locPacked = ((locDays * 24 + aHour) * 60 + aMinute) * 60 + aSecond;
        if (locPacked > 0xFFFFFFFFll)
            return false;
        *aPackedTime = uint32_t(locPacked);
        return true;
    }

    uint8_t* myBuffer = nullptr;   // the whole contents, or null
    uint32_t myFileSize = 0;
    uint32_t myFilePos = 0;
    uint32_t myCapacity = 0;       // allocated size of myBuffer
    uint8_t myLineState = 0;       // 1 when the last line read stopped inside a line
    OS_SaveFile* mySave = nullptr;   // write mode: the save Close commits (new)

    QF_FileCore() = default;
    QF_FileCore(const QF_FileCore&) = delete;
    QF_FileCore& operator=(const QF_FileCore&) = delete;

protected:
    static bool Fail(int anError)
    {
        QF_ErrorCode = anError;
        return false;
    }
    // For GetFileInfo: stores what was found (anArchive null for a disk file)
    // where asked; anArchiveName has 256 bytes.
    static bool ReportFile(uint32_t aTime, uint32_t aSize, const char* anArchive, uint32_t* aTimeOut,
                           uint32_t* aSizeOut, char* anArchiveName)
    {
        if (aTimeOut)
            *aTimeOut = aTime;
        if (aSizeOut)
            *aSizeOut = aSize;
        if (anArchiveName)
            snprintf(anArchiveName, 256, "%s", anArchive ? anArchive : "");
        return true;
    }
    // For Release: forgets the contents (which the file frees its own way) and
    // abandons a save not committed.
    void ForgetContents()
    {
        myBuffer = nullptr;
        QF_EndSave(&mySave);
        myFileSize = myCapacity = myFilePos = 0;
    }

private:
    File& Self() { return *static_cast<File*>(this); }
};
