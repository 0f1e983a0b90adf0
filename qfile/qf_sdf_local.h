// The SDF archive layout shared by the opener, the entry reader and the writer.
// All values are little-endian u32; FAT offsets count from the start of the
// unpacked FAT, data offsets from the start of the archive file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qcommon/qc_bytereader.h"

// 'K', 'O', 'L', 0x09 read as a u32.
constexpr uint32_t QF_SDF_MAGIC = 0x094C4F4B;
constexpr uint32_t QF_SDF_HEADER_SIZE = 8;       // magic, FAT block offset
constexpr uint32_t QF_SDF_FAT_HEADER_SIZE = 8;   // unpacked size, packed word
constexpr uint32_t QF_SDF_FILE_RECORD_SIZE = 20; // before the leaf name
constexpr uint32_t QF_SDF_MAX_PATH = 255;

constexpr uint32_t QF_SDF_STORED_SIZE_MASK = 0x3FFFFFFF;

inline uint32_t QF_SDFStoredSize(uint32_t aPackedWord) { return aPackedWord & QF_SDF_STORED_SIZE_MASK; }
inline uint32_t QF_SDFMethodOf(uint32_t aPackedWord) { return aPackedWord >> 30; }
inline uint32_t QF_SDFPackWord(uint32_t aStoredSize, uint32_t aMethod) { return aStoredSize | (aMethod << 30); }

// Fields of a file record, by byte offset from the record's start.
enum QF_SDFFileRecordField : uint32_t
{
    QF_SDF_FR_TIME = 0,
    QF_SDF_FR_SIZE = 4,
    QF_SDF_FR_PACKED = 8,
    QF_SDF_FR_DATA_OFFSET = 12,
    QF_SDF_FR_DIR_PATH = 16,
    QF_SDF_FR_NAME = 20,
};

// Room for the text of a FAT check's fault, NUL included.
constexpr size_t QF_SDF_FAULT_SIZE = 256;

// What opening one archive may cost, from the archive's own size: its table
// unpacks to at most QF_SDF_MAX_TABLE_BYTES and QF_SDF_TABLE_BYTES_PER_BYTE
// more for each byte of the file (a sound table is a few dozen bytes an
// entry), and its entries' data, each at least a byte, fills no more than the
// data area. Every count and walk of the opener follows from these two.
constexpr uint64_t QF_SDF_MAX_TABLE_BYTES = 64 * 1024 * 1024;
constexpr uint64_t QF_SDF_TABLE_BYTES_PER_BYTE = 256;

enum QF_SDFCost
{
    QF_SDF_COST_TABLE,   // bytes the table unpacks to
    QF_SDF_COST_ENTRY,   // bytes of the data area an entry takes
};

struct QF_SDFBudget
{
    uint64_t myArchiveBytes = 0; // the whole file
    uint64_t myDataBytes = 0;    // between the header and the table's block
    uint64_t myEntryBytes = 0;   // taken by the entries so far

    // False, with aFault saying what and the limit, when that much more would
    // pass the archive's limit.
    bool Take(QF_SDFCost aCost, uint64_t anAmount, char* aFault);
};

// The checks applied to an unpacked FAT before it is used: counts against its
// size, every record and string inside it (an offset equal to the size lies
// outside), every name's NUL inside it and no name longer than an archive
// path, record offsets on multiples of 4, each file record listed once by the
// file table and at most once by the directories, every entry's data inside
// the data area and taken from aBudget.
// On success *aDirTable is the FAT offset of the directory count; on failure
// aFault (QF_SDF_FAULT_SIZE bytes) says what is wrong.
bool QF_SDFCheckFat(const uint8_t* aData, uint32_t aSize, QF_SDFBudget* aBudget, uint32_t* aDirTable, char* aFault);

// Archive paths compare by ASCII case only, whatever the locale, as they hash.
bool QF_SDFEqualNoCase(const char* aFirst, const char* aSecond);
// A leaf name an archive may hold: not empty, not "." or "..", no '/' or '\\'.
bool QF_SDFIsLeafName(const char* aName);
// The directory tree of a FAT that passed QF_SDFCheckFat: every directory path
// is an entry path (QF_SDFIsEntryPath) or the root's empty one, every
// sub-directory entry names, by a proper leaf name, a directory whose path is
// its parent's path and that name, and no directory is listed twice. On
// failure aFault says what is wrong.
bool QF_SDFCheckTree(const uint8_t* aData, uint32_t aSize, uint32_t aDirTable, char* aFault);

// Test seam: when set, the writer's compression of a file's data asks it first
// and fails as if the coder had (error 14) when it answers true. Called on the
// compressing threads.
extern bool (*QF_SDFEditCompressionFault)(const char* aPath);
