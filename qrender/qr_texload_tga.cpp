// The TGA reader: uncompressed (type 2) and run-length (type 10) true colour, 24 or 32 bits,
// either origin. Every size is checked against the bytes the file holds before anything is
// allocated or read.
#include <new>
#include <stdio.h>
#include <string.h>

#include "qcommon/qc_bytereader.h"
#include "qfile/render/qf_file.h"
#include "qrender/qr_texture.h"

static const uint32_t locHeaderSize = 18;

namespace
{
// Where the file's pixels go: pixel i of the file order lands in row y (counted in the fill
// order) at column x, as 0xAARRGGBB.
struct TgaTarget
{
    uint32_t* myPixels;
    uint32_t myWidth;
    uint32_t myHeight;
    uint32_t myBytesPerPixel;
    bool myTopDownFlag;

    uint32_t Read(const uint8_t* p) const
    {
        uint32_t locAlpha = myBytesPerPixel == 4 ? p[3] : 255;
        return locAlpha << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    void Store(uint64_t i, uint32_t aValue) const
    {
        uint64_t y = i / myWidth, x = i % myWidth;
        uint64_t locRow = myTopDownFlag ? y : myHeight - 1 - y;
        myPixels[locRow * myWidth + x] = aValue;
    }
};

// Run-length packets up to the last pixel; false when the data ends before it.
bool locDecodeRuns(const TgaTarget& t, const uint8_t* aSource, const uint8_t* anEnd, uint64_t aNumPixels)
{
    uint64_t i = 0;
    while (i < aNumPixels)
    {
        if (aSource >= anEnd)
            return false;
        uint8_t locPacket = *aSource++;
        uint32_t locCount = (uint32_t)(locPacket & 127) + 1;
        bool locRunFlag = (locPacket & 128) != 0;
        uint64_t locNeeded = locRunFlag ? t.myBytesPerPixel : (uint64_t)locCount * t.myBytesPerPixel;
        if ((uint64_t)(anEnd - aSource) < locNeeded)
            return false;
        // A packet running past the last pixel stops there.
        if (locCount > aNumPixels - i)
            locCount = (uint32_t)(aNumPixels - i);
        if (locRunFlag)
        {
            uint32_t locValue = t.Read(aSource);
            aSource += t.myBytesPerPixel;
            for (uint32_t k = 0; k < locCount; k++)
                t.Store(i++, locValue);
        }
        else
        {
            for (uint32_t k = 0; k < locCount; k++, aSource += t.myBytesPerPixel)
                t.Store(i++, t.Read(aSource));
            aSource += (uint64_t)((locPacket & 127) + 1 - locCount) * t.myBytesPerPixel;
        }
    }
    return true;
}
} // namespace

int32_t QR_DecodeTGA(const uint8_t* aData, uint32_t aSize, uint32_t* aWidthOut, uint32_t* aHeightOut,
                     uint32_t* aBitsPerPixelOut, uint32_t** aPixelsOut)
{
    *aPixelsOut = nullptr;
    if (aSize < locHeaderSize)
        return 1;
    const uint8_t* h = aData;
    uint32_t locType = h[2];
    uint32_t locWidth = QC_GetLE16(h + 12);
    uint32_t locHeight = QC_GetLE16(h + 14);
    uint32_t locBits = h[16];
    *aWidthOut = locWidth;
    *aHeightOut = locHeight;
    if (locType != 2 && locType != 10)
        return 1;
    // Colour maps are not read; a file that carries one is refused rather than misread.
    if (h[1] != 0 || h[3] || h[4] || h[5] || h[6] || h[7])
        return 1;
    if ((locBits != 24 && locBits != 32) || locWidth == 0 || locHeight == 0)
        return 1;
    *aBitsPerPixelOut = locBits;

    uint64_t locPos = locHeaderSize + (uint64_t)h[0];
    if (locPos > aSize)
        return 1;
    const uint32_t locBytesPerPixel = locBits / 8;
    const uint64_t locNumPixels = (uint64_t)locWidth * locHeight;
    const uint64_t locLeft = aSize - locPos;
    // The file must be able to hold the image before its pixels are allocated: every pixel
    // stored, or at least one packet per 128 pixels.
    if (locType == 2 && locLeft < locNumPixels * locBytesPerPixel)
        return 1;
    if (locType == 10 && locLeft < (locNumPixels + 127) / 128 * (1 + locBytesPerPixel))
        return 1;

    uint32_t* locPixels = new (std::nothrow) uint32_t[locNumPixels];
    if (!locPixels)
        return 1;
    const TgaTarget t = {locPixels, locWidth, locHeight, locBytesPerPixel, (h[17] & 0x20) != 0};
    const uint8_t* locSource = aData + locPos;
    if (locType == 2)
    {
        for (uint64_t i = 0; i < locNumPixels; i++, locSource += locBytesPerPixel)
            t.Store(i, t.Read(locSource));
    }
    else if (!locDecodeRuns(t, locSource, aData + aSize, locNumPixels))
    {
        delete[] locPixels;
        return 1;
    }
    *aPixelsOut = locPixels;
    return 0;
}

int32_t QR_LoadTGA(QR_Texture* aTexture, uint32_t** aPixelsOut, uint32_t* aBitsPerPixelOut)
{
    *aPixelsOut = nullptr;
    char locName[1100];
    snprintf(locName, sizeof(locName), "%s.tga", aTexture->myName);
    QF_File locFile;
    if (!locFile.Open(locName, QF_READ))
        return -1;
    uint32_t locSize = locFile.GetSize();
    uint8_t* locData = new (std::nothrow) uint8_t[locSize ? locSize : 1];
    if (!locData)
        return 1;
    uint32_t locRead = locFile.Read(locData, locSize);
    locFile.Close();
    uint32_t locWidth = 0, locHeight = 0, locBits = 0;
    int32_t locResult = QR_DecodeTGA(locData, locRead, &locWidth, &locHeight, &locBits, aPixelsOut);
    delete[] locData;
    aTexture->mySourceWidth = (int32_t)locWidth;
    aTexture->mySourceHeight = (int32_t)locHeight;
    if (locResult == 0)
        *aBitsPerPixelOut = locBits;
    return locResult;
}
