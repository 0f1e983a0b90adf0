// The file object of the renderer build: whole-file buffers written back at
// Close, contents stored compressed or scrambled, read-only mapped reads,
// streaming handles, and reads through registered directory-block archives
// (searched before the disk at priority 1, after it at priority 0).
#pragma once

#ifndef QC_RENDER_BUILD
#error "This is the renderer build's file object: link qfile_r."
#endif

#include <stdint.h>
#include <strings.h>

#include "qcommon/qc_assert.h"
#include "qcommon/qc_registry.h"
#include "qfile/qf_filecore.h"

// Open-mode bits of QF_File::Open, kept in myStatus (without QF_CREATE_ALWAYS).
enum QF_OpenMode : uint32_t
{
    QF_FILE_NOT_OPEN = 0,
    QF_READ = 0x002,
    QF_WRITE = 0x004,           // edited in memory, written back at Close
    QF_SCRAMBLED = 0x008,       // the stored bytes are scrambled
    QF_MAPPED = 0x040,          // read through a read-only mapping
    QF_COMPRESSED = 0x080,      // stored as u32 unpacked size + zlib stream
    QF_SWAP_BYTES = 0x100,      // multi-byte reads swap their byte order
    QF_CREATE_ALWAYS = 0x400,   // write: start from an empty file
};

// Bits of QF_File::myFlags: where the contents came from and how they are stored.
enum QF_FileFlags : uint32_t
{
    QF_FLAG_SCRAMBLED = 0x008,
    QF_FLAG_ARCHIVE = 0x010,     // plain read out of a registered archive
    QF_FLAG_STREAMING = 0x020,
    QF_FLAG_MAPPED = 0x040,      // contents from an archive or a mapping
    QF_FLAG_COMPRESSED = 0x080,
    QF_FLAG_SWAP_BYTES = 0x100,
    QF_FLAG_NOT_OWNED = 0x200,   // the buffer is a view and is not freed
};

// Values of QF_ErrorCode in this build. Open sets QF_ERROR_NONE.
enum QF_Error
{
    QF_ERROR_NONE = -1,
    QF_ERROR_NOT_FOUND = 0,          // not found, or cannot be opened
    QF_ERROR_READ = 1,               // short read, archive read failure or a bad archive directory
    QF_ERROR_ARCHIVE_HEADER = 2,
    QF_ERROR_ARCHIVE_SIZE = 3,
    QF_ERROR_MAPPING = 4,
    QF_ERROR_DECOMPRESSION = 5,      // also a stored size that cannot be right
    QF_ERROR_NOT_OPEN = 6,           // Close on a file that is not open
    QF_ERROR_WRITE = 7,              // write-back or compression at Close failed; the old file is kept
};

// An open mapping of a whole file.
struct QF_Mapping
{
    const void* myAddress;
    uint64_t mySize;
};

// Unmaps and frees *aMapping and, unless aHandle is null, closes and frees
// *aHandle; either cell may be null, and both end null.
void QF_ReleaseCells(QF_Mapping** aMapping, int** aHandle);

// A registered directory-block archive, listed newest first under its
// upper-cased name (its count of references stays 1).
struct QF_ArchiveEntry : QC_Registered<QF_ArchiveEntry>
{
    QF_ArchiveEntry() : QC_Registered(this, nullptr) {}
    ~QF_ArchiveEntry();   // closes the archive

    int* myFileHandle = nullptr;       // heap cell, or null
    QF_Mapping* myMapping = nullptr;   // heap cell, or null
    const uint8_t* myView = nullptr;   // the whole archive, or null when not mapped
    uint32_t myDataFlags = 0;          // QF_FLAG_MAPPED (plain), _SCRAMBLED, _COMPRESSED or both
    uint8_t myNoMapping = 0;
    uint8_t myPriority = 0;            // 1: before the disk, 0: after it
    uint8_t myIsOpen = 0;
    uint32_t myVersion = 0;
    uint64_t myFileSize = 0;           // of the archive file, checked against its header
};

// What a lookup found of a file entry.
struct QF_ArchiveRecord
{
    uint32_t mySize;     // stored size
    uint32_t myOffset;   // of the data in the archive file
    uint8_t myFlags;
};

// One name of an archive directory listing.
struct QF_ArchiveListNode
{
    char* myName;        // upper-cased heap copy
    bool myIsDirectory;
    QF_ArchiveListNode* myNext;
};

class QF_File : public QF_FileCore<QF_File>
{
public:
    QF_File() = default;
    QF_File(const char* aName, uint32_t aMode) { Open(aName, aMode); }
    ~QF_File();

    bool Open(const char* aName, uint32_t aMode);
    bool IsOpen() const { return myStatus != QF_FILE_NOT_OPEN; }

    // False (and 0 stored) when fewer than 2 bytes were left.
    bool ReadU16(uint16_t* aValue) { return QF_ReadWord(*this, aValue); }
    // 0 at the end.
    uint8_t ReadChar()
    {
        uint8_t locChar = 0;
        Read(&locChar, 1);
        return locChar;
    }
    // Every byte up to the line end, which is removed; nothing trimmed.
    void ReadRawLine(char* aDestination, uint32_t aSize);
    // Up to a blank, tab, LF or CR; the delimiters after it are consumed too.
    void ReadWord(char* aDestination, uint32_t aSize);
    // ReadLine over 16-bit characters (swapped under QF_SWAP_BYTES).
    uint32_t ReadWideLine(uint16_t* aDestination, uint32_t aSize)
    {
        QC_ASSERT(myStatus & QF_READ);
        return QF_ReadLine(*this, aDestination, aSize);
    }

    // Reads on demand through a handle of its own; returns the handle cell or null.
    int* OpenStreaming(const char* aName);

    static bool Exists(const char* aName);
    // Re-checks the registered archives first when aRefreshArchives is set.
    static bool Exists(const char* aName, bool aRefreshArchives);
    static bool IsDirectory(const char* aName);
    static bool Move(const char* aFrom, const char* aTo);
    static bool DeleteDirectory(const char* aDirectory);

    // zlib level 9 into a destination of GetCompressBound(n) bytes; the
    // compressed size, or -1.
    static long Compress(const void* aSource, uint32_t aSize, void* aDestination, long aDestinationSize);
    static long GetCompressBound(uint32_t aSize) { return (long)(aSize * 1.05 + 16); }
    // Into a buffer of the known unpacked size; that size, or 0 when the
    // stream does not inflate to exactly that many bytes.
    static uint32_t Uncompress(const void* aSource, uint32_t aSize, void* aDestination, uint32_t anUnpackedSize);

    // The self-inverse scrambling of the disk files: the key of the archive
    // blocks of version 5 and 6, (NOT n) XOR 0x3a9c6e15.
    static void Scramble(void* aData, uint32_t aSize) { ScrambleBlock(aSize, aData, 5); }

    // Directory-block archives (a process-wide registry).
    static bool AddArchive(const char* aName, bool aNoMapping, int aPriority);
    static bool OpenArchive(QF_ArchiveEntry* anEntry, const char* aName);
    static void CloseArchive(QF_ArchiveEntry* anEntry);
    static void DestroyEntry(QF_ArchiveEntry* anEntry) { delete anEntry; }
    static void CloseAllArchives() { QF_ArchiveEntry::DestroyAll(); }
    static bool ReopenArchive(QF_ArchiveEntry* anEntry);
    static bool RefreshArchives();
    // The newest archive of that name, compared without case.
    static QF_ArchiveEntry* FindArchive(const char* aName)
    {
        return aName ? QF_ArchiveEntry::Find(aName, strcasecmp) : nullptr;
    }
    static QF_ArchiveEntry* GetFirstArchive() { return QF_ArchiveEntry::ourFirst; }
    // aBuffer (optional) receives the contents: a view into a mapped archive
    // (*aNotOwned set) or a malloc'd block of the unpacked size.
    static bool LookupInArchive(QF_ArchiveEntry* anEntry, const char* aPath, QF_ArchiveRecord* aRecord,
                                uint8_t** aBuffer, uint32_t* aBufferSize, bool* aNotOwned);
    // Appends the names of a directory not yet in *aList; an empty path is the root.
    static bool ListArchiveDirectory(const char* aPath, QF_ArchiveEntry* anEntry, QF_ArchiveListNode** aList);
    static void FreeArchiveList(QF_ArchiveListNode* aList);
    static void ScrambleBlock(uint32_t aSize, void* aData, uint32_t aVersion);

    // What the shared members ask of the file.
    using enum QF_Error;
    static constexpr int WRITE_ERROR = QF_ERROR_WRITE;
    static constexpr bool SEEK_WRAPS = false;
    bool IsStreaming() const { return myFlags & QF_FLAG_STREAMING; }
    bool SwapsBytes() const { return myFlags & QF_FLAG_SWAP_BYTES; }
    uint32_t ReadStreamed(void* aDestination, uint32_t aCount);
    void AssertOpen() const { QC_ASSERT(myStatus != QF_FILE_NOT_OPEN); }
    void AssertReadable() const
    {
        AssertOpen();
        QC_ASSERT(myStatus & QF_READ);
    }
    void AssertWritable() const { QC_ASSERT(myStatus & QF_WRITE); }

    // Beside the shared members (myBuffer malloc'd unless QF_FLAG_NOT_OWNED):
    uint32_t myStatus = QF_FILE_NOT_OPEN;   // the open mode without QF_CREATE_ALWAYS
    uint32_t myFlags = 0;                   // QF_FileFlags
    int64_t myFileTime = 0;      // last write of the disk file, seconds since 1970 UTC; 0 when unknown
    int* myFileHandle = nullptr;            // heap cell, or null
    QF_Mapping* myMapping = nullptr;        // heap cell of a mapped read, or null
    uint64_t myStreamBase = 0;   // a streaming handle reads at myStreamBase + myFilePos

private:
    bool PrepareOpen(const char* aName);
    bool OpenForWriting(const char* aName, uint32_t aMode);
    bool OpenForReading(const char* aName, uint32_t aMode);
    bool FindInArchives(const char* aName, int aPriority, bool aMapped);
    bool ReadContents(uint32_t aSize, uint32_t aMode);
    bool Inflate();
    friend class QF_FileCore;
    // Compressed and scrambled as the mode asks, committed through mySave.
    bool SaveContents();
    bool MoveStream(uint32_t) { return true; }   // streaming reads are at absolute offsets
    void Release();
    static void AddArchiveNames(QF_FileList* aList, const char* aDirectory, int aPriority);
    // Archive entries have time 0.
    static bool FindFileInfo(const char* aName, uint32_t* aTime, uint32_t* aSize, char* anArchiveName);
    // Shared with the archive reader: "u32 unpacked size + zlib stream"
    // inflated into a malloc'd block (false for contents under 4 bytes, an
    // impossible size or a stream of another size).
    static bool InflateStored(const uint8_t* aStored, uint32_t aStoredSize, uint8_t** anOut, uint32_t* anOutSize);
};
