// The file object: the one way files are read and written. Reads look in the
// open SDF archives of priority 1, then on disk, then in archives of priority 0;
// writes go to the disk, edited in memory and written back whole at Close.
#pragma once

#include <cstdint>

#include "platform/os/os_file.h"
#include "qfile/qf_filecore.h"
#include "qfile/qf_filelist.h"
#include "qcommon/qc_assert.h"
#include "qcommon/qc_growingarray.h"

// Open-mode bits of QF_File::Open.
enum QF_OpenMode : uint32_t
{
    QFILE_NOT_OPEN = 0,
    OPEN_READ = 0x01,
    OPEN_WRITE = 0x02,          // contents kept in memory, written back at Close
    OPEN_APPEND = 0x04,         // implies OPEN_WRITE | OPEN_NO_TRUNCATE; starts at the end
    OPEN_NO_TRUNCATE = 0x08,    // write: keep the existing contents
    OPEN_STREAMING = 0x10,      // read: read from the handle on demand
    OPEN_COMPRESSED = 0x20,     // accepted and stored; no compressed file I/O here
    OPEN_SWAP_BYTES = 0x40,     // ReadU32 swaps the byte order
    OPEN_MAPPED = 0x80,         // read: a large file on disk is mapped, not copied (see Open)
};

// Values of QF_ErrorCode. Open resets it; nothing else clears it on success.
enum QF_Error
{
    QF_ERROR_NONE = 0,
    QF_ERROR_NOT_FOUND = 1,          // not found, or cannot be opened
    QF_ERROR_READ = 2,               // read, allocation while opening, archive read or unpacking
    QF_ERROR_OUT_OF_MEMORY = 3,      // growing a write buffer
    QF_ERROR_NOT_SDF = 4,            // wrong archive magic
    QF_ERROR_CORRUPT_SDF = 5,        // corrupt archive table
    QF_ERROR_INVALID_METHOD = 6,     // archive entry stored with method 3
    QF_ERROR_NOT_OPEN = 7,           // Close on a file that is not open
    QF_ERROR_TOO_LARGE = 8,          // a file of 4 GB or more
    QF_ERROR_WRITE = 9,              // writing back at Close failed; the old file is kept
};

class QF_File : public QF_FileCore<QF_File>
{
public:
    ~QF_File();   // closes an open file

    // A failed Open leaves the object closed, with QF_ErrorCode set.
    bool Open(const char* aName, uint32_t aMode);
    // Opens the disk file aName for reading while it is still the regular file
    // of aSeen's device and inode; else OS_INVALID_HANDLE and *aWhy says what
    // is there now ("replaced by a FIFO since the folder was read", "removed
    // since the folder was read", the system's reason, ...).
    static OS_FileHandle OpenSeenHandle(const char* aName, const OS_FileInfo& aSeen, const char** aWhy);

    uint32_t GetTime() const { return myTime; }
    bool IsOpen() const { return myFlags != QFILE_NOT_OPEN; }

    // What the shared members ask of the file.
    using enum QF_Error;
    static constexpr int WRITE_ERROR = QF_ERROR_OUT_OF_MEMORY;
    // 32-bit on purpose: an offset of -n from the position steps back.
    static constexpr bool SEEK_WRAPS = true;
    bool IsStreaming() const { return myFlags & OPEN_STREAMING; }
    bool SwapsBytes() const { return myFlags & OPEN_SWAP_BYTES; }
    uint32_t ReadStreamed(void* aDestination, uint32_t aCount);
    void AssertOpen() const { QC_ASSERT(myFlags != QFILE_NOT_OPEN); }
    void AssertReadable() const { QC_ASSERT(myFlags & OPEN_READ); }
    void AssertWritable() const { QC_ASSERT(myFlags & OPEN_WRITE); }

    static bool Exists(const char* aName);
    using QF_FileCore::GetTime;
    // True when the path names a directory on disk; else QF_ErrorCode 1.
    static bool IsDirectory(const char* aPath);

    // Readable by callers and set up by the archive reader, beside the shared
    // ones (myBuffer, see myBufferKind, read-only when read).
    uint32_t myFlags = QFILE_NOT_OPEN;
    uint32_t myTime = 0;      // packed last-write time, 0 when unknown
    OS_FileHandle myFileHand = OS_INVALID_HANDLE;

private:
    // Where myBuffer comes from: malloc, OS_AllocLarge(myCapacity), or a
    // mapping of a whole file of myCapacity bytes opened for reading.
    enum BufferKind : uint8_t
    {
        BUFFER_HEAP,
        BUFFER_LARGE,
        BUFFER_MAPPED,
    };
    BufferKind myBufferKind = BUFFER_HEAP;

    friend class QF_FileCore;
    friend class QF_SDF;   // releases a failed load before the next archive
    bool SaveContents() { return QF_SaveWhole(mySave, myBuffer, myFileSize); }
    bool MoveStream(uint32_t aPosition)
    {
        return !(myFlags & OPEN_STREAMING) || aPosition == myFilePos ||
               OS_SeekFile(myFileHand, int64_t(aPosition) - int64_t(myFilePos), 1);
    }
    void Release();
    static void AddArchiveNames(QF_FileList* aList, const char* aDirectory, int aPriority);
    static bool FindFileInfo(const char* aName, uint32_t* aTime, uint32_t* aSize, char* anArchiveName);
    bool OpenForWriting(const char* aName);
    bool OpenFromDisk(const char* aName);
};

// Closes and deletes every file of the array.
template <>
void QC_GrowingArray<QF_File*>::DeleteAll();
