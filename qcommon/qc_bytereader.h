// Little-endian values in memory: read and written at a known place, or read
// in order by QC_ByteReader, which refuses to read past the end of its bytes;
// big-endian values read at a known place.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

inline uint16_t QC_GetLE16(const uint8_t* aBytes)
{
    return uint16_t(aBytes[0] | (aBytes[1] << 8));
}

inline uint32_t QC_GetLE32(const uint8_t* aBytes)
{
    return uint32_t(aBytes[0]) | (uint32_t(aBytes[1]) << 8) | (uint32_t(aBytes[2]) << 16) | (uint32_t(aBytes[3]) << 24);
}

inline uint16_t QC_GetBE16(const uint8_t* aBytes)
{
    return uint16_t(aBytes[0] << 8 | aBytes[1]);
}

inline uint32_t QC_GetBE32(const uint8_t* aBytes)
{
    return uint32_t(aBytes[0]) << 24 | uint32_t(aBytes[1]) << 16 | uint32_t(aBytes[2]) << 8 | aBytes[3];
}

inline void QC_PutLE32(uint8_t* aBytes, uint32_t aValue)
{
    for (int i = 0; i < 4; i++)
        aBytes[i] = uint8_t(aValue >> (8 * i));
}

// A read that does not fit in what is left fails: it stores 0 and leaves the
// position where it was.
class QC_ByteReader
{
public:
    QC_ByteReader(const void* aData, size_t aSize) : myData(static_cast<const uint8_t*>(aData)), mySize(aData ? aSize : 0) {}

    bool ReadLE32(uint32_t* aValue)
    {
        const uint8_t* locBytes = Take(4);
        *aValue = locBytes ? QC_GetLE32(locBytes) : 0;
        return locBytes != nullptr;
    }
    bool ReadBytes(void* aDestination, size_t aCount)
    {
        if (aCount > Left())
            return false;
        if (aCount)
            memcpy(aDestination, myData + myPos, aCount);
        myPos += aCount;
        return true;
    }
    // The next aCount bytes in place (advancing past them), or null when they are not all there.
    const uint8_t* Take(size_t aCount)
    {
        if (aCount > Left())
            return nullptr;
        myPos += aCount;
        return myData + myPos - aCount;
    }
    bool Skip(size_t aCount) { return Take(aCount) != nullptr; }
    bool SeekTo(size_t aPos)
    {
        if (aPos > mySize)
            return false;
        myPos = aPos;
        return true;
    }
    size_t Left() const { return mySize - myPos; }

private:
    const uint8_t* myData;
    size_t mySize;
    size_t myPos = 0;
};
