// Device textures of the renderer's back end: textures from prepared pixels, cube faces,
// render targets with their depth buffers, levels already in a device format, DDS files,
// locks of procedural textures and the render target.
#include <new>
#include <stdio.h>
#include <string.h>

#include "qcommon/qc_assert.h"
#include "qcommon/qc_bytereader.h"
#include "qfile/render/qf_file.h"
#include "qrender/qr_renderd3d_local.h"
#include "qrender/qr_texture.h"

// The cube texture whose faces are being filled: kind 2 makes it, kinds 3 to 7 fill it.
static GFX_Texture* ourCubeTexture = nullptr;
static uint32_t ourCubeEdge = 0;

uint32_t QR_ConvertPixels(GFX_Format aFormat, const uint32_t* aSource, uint32_t aWidth, uint32_t aHeight,
                          uint8_t* aDest, int32_t aPitch)
{
    uint32_t locBytes = GFX_FormatBytesPerPixel(aFormat);
    switch (aFormat)
    {
    case GFX_FORMAT_R8G8B8:
    case GFX_FORMAT_A8R8G8B8:
    case GFX_FORMAT_X8R8G8B8:
    case GFX_FORMAT_R5G6B5:
    case GFX_FORMAT_X1R5G5B5:
    case GFX_FORMAT_A1R5G5B5:
    case GFX_FORMAT_A4R4G4B4:
        break;
    default:
        return 0;
    }
    for (uint32_t y = 0; y < aHeight; y++)
    {
        const uint32_t* s = aSource + (size_t)y * aWidth;
        uint8_t* d = aDest + (ptrdiff_t)y * aPitch;
        for (uint32_t x = 0; x < aWidth; x++, d += locBytes)
        {
            uint32_t p = s[x];
            uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            uint32_t v;
            switch (aFormat)
            {
            case GFX_FORMAT_R8G8B8:
                d[0] = (uint8_t)b, d[1] = (uint8_t)g, d[2] = (uint8_t)r;
                continue;
            case GFX_FORMAT_A8R8G8B8:
            case GFX_FORMAT_X8R8G8B8:
                memcpy(d, &p, 4);
                continue;
            case GFX_FORMAT_R5G6B5:
                v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                break;
            case GFX_FORMAT_A4R4G4B4:
                v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
                break;
            default: // X1R5G5B5, A1R5G5B5
                v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                break;
            }
            d[0] = (uint8_t)v, d[1] = (uint8_t)(v >> 8);
        }
    }
    return aWidth * aHeight * locBytes;
}

static GFX_Texture* locCreateTexture(const GFX_TextureDesc& aDesc)
{
    return QR_CreateOrEvict([&] { return QR_RenderD3D::ourDevice->CreateTexture(aDesc); });
}

// Copies the rows of one level in a device format into a locked level.
static bool locFillLevel(GFX_Texture* aTexture, GFX_CubeFace aFace, uint32_t aLevel, uint32_t aLockFlags,
                         const uint8_t* aSource, uint32_t aRowBytes, uint32_t aRows)
{
    GFX_LockedRect locRect;
    if (!QR_RenderD3D::ourDevice->LockTexture(aTexture, aFace, aLevel, aLockFlags, &locRect))
        return false;
    for (uint32_t y = 0; y < aRows; y++)
        memcpy((uint8_t*)locRect.myBits + (ptrdiff_t)y * locRect.myPitch, aSource + (size_t)y * aRowBytes, aRowBytes);
    QR_RenderD3D::ourDevice->UnlockTexture(aTexture, aFace, aLevel);
    return true;
}

static bool locConvertLevel(GFX_Texture* aTexture, GFX_CubeFace aFace, uint32_t aLevel, uint32_t aLockFlags,
                            GFX_Format aFormat, const uint32_t* aPixels, uint32_t aWidth, uint32_t aHeight,
                            uint32_t* aBytesOut)
{
    GFX_LockedRect locRect;
    if (!aPixels || !QR_RenderD3D::ourDevice->LockTexture(aTexture, aFace, aLevel, aLockFlags, &locRect))
        return false;
    *aBytesOut = QR_ConvertPixels(aFormat, aPixels, aWidth, aHeight, (uint8_t*)locRect.myBits, locRect.myPitch);
    QR_RenderD3D::ourDevice->UnlockTexture(aTexture, aFace, aLevel);
    return *aBytesOut != 0;
}

static bool locAttach(QR_Texture* aTexture, GFX_Texture* aPlain, GFX_Texture* aCube, GFX_Surface* aDepth,
                      uint32_t aMemory)
{
    QR_D3DTexture* locRecord = new (std::nothrow) QR_D3DTexture{aPlain, aCube, aDepth, aMemory, 0};
    if (!locRecord)
        return false;
    aTexture->myDeviceData = locRecord;
    QR_Render::ourStats.myTextureMemory += aMemory;
    return true;
}

// Attaches a texture just made, or releases it when that fails.
static bool locAttachOrRelease(QR_Texture* aTexture, GFX_Texture* aPlain, GFX_Texture* aCube, GFX_Surface* aDepth,
                               uint32_t aMemory)
{
    if (locAttach(aTexture, aPlain, aCube, aDepth, aMemory))
        return true;
    if (aDepth)
        QR_RenderD3D::ourDevice->ReleaseSurface(aDepth);
    QR_RenderD3D::ourDevice->ReleaseTexture(aPlain ? aPlain : aCube);
    return false;
}

// A render target in the back buffer's format, with its own depth surface.
static bool locCreateRenderTarget(QR_Texture* aTexture, GFX_TextureDesc& aDesc)
{
    if (!(aTexture->myFlags & QR_TEXTUREFLAG_RENDERTARGET_DEPTH))
        return false;
    aDesc.myFormat = QR_RenderD3D::ourBackBufferFormat;
    aDesc.myUsage = GFX_USAGE_RENDERTARGET;
    aDesc.myPool = GFX_POOL_DEFAULT;
    aTexture->myDeviceFormat = QR_RenderD3D::TextureFormatCode(QR_RenderD3D::ourBackBufferFormat);
    GFX_Texture* locTexture = locCreateTexture(aDesc);
    if (!locTexture)
        return false;
    GFX_Surface* locDepth = QR_CreateOrEvict([&] {
        return QR_RenderD3D::ourDevice->CreateDepthStencilSurface(aDesc.myWidth, aDesc.myHeight,
                                                                   QR_RenderD3D::ourDepthStencilFormat);
    });
    if (!locDepth)
    {
        QR_RenderD3D::ourDevice->ReleaseTexture(locTexture);
        return false;
    }
    return locAttachOrRelease(aTexture, locTexture, nullptr, locDepth, aDesc.myWidth * aDesc.myHeight * 8);
}

// The next level's side of levels kept as they are: DXT levels stop at one 4 x 4 block.
static uint32_t locHalveLevelSide(GFX_Format aFormat, uint32_t aSide)
{
    const uint32_t locLeast = GFX_FormatIsCompressed(aFormat) ? 4 : 1;
    return aSide > locLeast ? aSide / 2 : aSide;
}

// The levels of a DDS file as they are: DXT1/3/5 or V8U8.
static bool locCreateFromLevels(QR_Texture* aTexture, GFX_TextureDesc& aDesc, GFX_Format aFormat, void** aLevelList,
                                uint32_t aNumLevels)
{
    if (aFormat != GFX_FORMAT_DXT1 && aFormat != GFX_FORMAT_DXT3 && aFormat != GFX_FORMAT_DXT5 &&
        aFormat != GFX_FORMAT_V8U8)
        return false;
    aTexture->myDeviceFormat = 5;
    aDesc.myFormat = aFormat;
    aDesc.myLevels = aNumLevels;
    GFX_Texture* locTexture = locCreateTexture(aDesc);
    if (!locTexture)
        return false;
    uint32_t w = aDesc.myWidth, h = aDesc.myHeight, locMemory = 0;
    for (uint32_t i = 0; i < aNumLevels; i++, w = locHalveLevelSide(aFormat, w), h = locHalveLevelSide(aFormat, h))
    {
        uint32_t locRowBytes = GFX_FormatPitch(aFormat, w);
        uint32_t locRows = GFX_FormatIsCompressed(aFormat) ? (h + 3) / 4 : h;
        if (!locFillLevel(locTexture, GFX_CUBEFACE_POSITIVE_X, i, 0, (const uint8_t*)aLevelList[i], locRowBytes,
                          locRows))
        {
            QR_RenderD3D::ourDevice->ReleaseTexture(locTexture);
            return false;
        }
        locMemory += locRowBytes * locRows;
    }
    return locAttachOrRelease(aTexture, locTexture, nullptr, nullptr, locMemory);
}

// A face of the cube map: the first face makes the cube, the later ones need its size.
static bool locCreateCubeFace(QR_Texture* aTexture, GFX_TextureDesc& aDesc, GFX_CubeFace aFace, const uint32_t* aPixels)
{
    uint32_t w = aDesc.myWidth, h = aDesc.myHeight, locBytes = 0;
    GFX_Format locFormat = QR_RenderD3D::ourTextureFormat24;
    if (aFace != GFX_CUBEFACE_POSITIVE_X)
    {
        if (!ourCubeTexture || w != ourCubeEdge || h != ourCubeEdge)
            return false;
        return locConvertLevel(ourCubeTexture, aFace, 0, 0, locFormat, aPixels, w, h, &locBytes);
    }
    if (w != h)
        return false;
    aDesc.myFormat = locFormat;
    aDesc.myCubeFlag = true;
    GFX_Texture* locCube = locCreateTexture(aDesc);
    if (!locCube)
        return false;
    if (!locConvertLevel(locCube, aFace, 0, 0, locFormat, aPixels, w, h, &locBytes))
    {
        QR_RenderD3D::ourDevice->ReleaseTexture(locCube);
        return false;
    }
    if (!locAttachOrRelease(aTexture, nullptr, locCube, nullptr, locBytes * 6))
        return false;
    ourCubeTexture = locCube;
    ourCubeEdge = w;
    return true;
}

// A 24- or 32-bit texture from 0xAARRGGBB levels; a procedural one is dynamic where the
// device has dynamic textures.
static bool locCreateConverted(QR_Texture* aTexture, GFX_TextureDesc& aDesc, GFX_Format aFormat, void** aLevelList,
                               uint32_t aNumLevels)
{
    aDesc.myFormat = aFormat;
    aDesc.myLevels = aNumLevels;
    bool locDynamicFlag = (aTexture->myFlags & QR_TEXTUREFLAG_PROCEDURAL) && QR_RenderD3D::ourDynamicTexturesFlag;
    if (locDynamicFlag)
    {
        aDesc.myUsage = GFX_USAGE_DYNAMIC;
        aDesc.myPool = GFX_POOL_DEFAULT;
    }
    GFX_Texture* locTexture = locCreateTexture(aDesc);
    if (!locTexture)
        return false;
    uint32_t w = aDesc.myWidth, h = aDesc.myHeight, locMemory = 0;
    for (uint32_t i = 0; i < aNumLevels; i++)
    {
        uint32_t lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        uint32_t locBytes = 0;
        uint32_t locFlags = (locDynamicFlag && i == 0) ? (uint32_t)GFX_LOCK_DISCARD : 0u;
        if (!locConvertLevel(locTexture, GFX_CUBEFACE_POSITIVE_X, i, locFlags, aFormat, (const uint32_t*)aLevelList[i],
                             lw, lh, &locBytes))
        {
            QR_RenderD3D::ourDevice->ReleaseTexture(locTexture);
            return false;
        }
        locMemory += locBytes;
    }
    return locAttachOrRelease(aTexture, locTexture, nullptr, nullptr, locMemory);
}

bool QR_RenderD3D::CreateDeviceTexture(QR_Texture* aTexture, void** aLevelList, uint32_t aNumLevels,
                                       uint32_t aFormatKind)
{
    if (!ourDevice || aTexture->myWidth <= 0 || aTexture->myHeight <= 0 || aNumLevels == 0)
        return false;
    if ((aTexture->myFlags & QR_TEXTUREFLAG_EXACTSIZE) && !ourNonPow2ConditionalFlag)
        return false;
    GFX_TextureDesc locDesc;
    locDesc.myWidth = (uint32_t)aTexture->myWidth;
    locDesc.myHeight = (uint32_t)aTexture->myHeight;
    if (aTexture->myFlags & QR_TEXTUREFLAG_RENDERTARGET)
        return locCreateRenderTarget(aTexture, locDesc);
    if (aFormatKind >= 8)
        return locCreateFromLevels(aTexture, locDesc, (GFX_Format)(aFormatKind - 8), aLevelList, aNumLevels);
    if (aFormatKind >= 2 && aFormatKind <= 7)
        return locCreateCubeFace(aTexture, locDesc, (GFX_CubeFace)(aFormatKind - 2), (const uint32_t*)aLevelList[0]);
    GFX_Format locFormat = aFormatKind == 1 ? ourTextureFormat32 : ourTextureFormat24;
    return locCreateConverted(aTexture, locDesc, locFormat, aLevelList, aNumLevels);
}

void QR_RenderD3D::ReleaseTexture(QR_Texture* aTexture)
{
    QR_D3DTexture* locRecord = aTexture->myDeviceData;
    if (!locRecord)
        return;
    QR_Render::ourStats.myTextureMemory -= locRecord->myMemory;
    if (ourDevice)
    {
        if (locRecord->myTexture)
            ourDevice->ReleaseTexture(locRecord->myTexture);
        if (locRecord->myCubeTexture)
            ourDevice->ReleaseTexture(locRecord->myCubeTexture);
        if (locRecord->myDepthSurface)
            ourDevice->ReleaseSurface(locRecord->myDepthSurface);
    }
    if (locRecord->myCubeTexture && locRecord->myCubeTexture == ourCubeTexture)
        ourCubeTexture = nullptr;
    for (int i = 0; i < 8; i++)
        if (ourD3DStateCache.myTextures[i] == aTexture)
            ourD3DStateCache.myTextures[i] = nullptr;
    delete locRecord;
    aTexture->myDeviceData = nullptr;
}

// [SECTION] DDS files ---------------------------------------------------------------------------

static bool locIsFourTimesPow2(uint32_t aSide)
{
    return aSide >= 4 && aSide % 4 == 0 && ((aSide / 4) & (aSide / 4 - 1)) == 0;
}

namespace
{
// What a DDS header says, once it is checked.
struct DDSLayout
{
    GFX_Format myFormat;
    uint32_t myWidth;
    uint32_t myHeight;
    uint32_t myLevels;
};

// Block-compressed (DXT1, 3, 5) or V8U8, sides of four times a power of two up to
// aMaxSide, and no more levels than the first level's whole chain.
bool locReadDDSHeader(QF_File& aFile, uint32_t aMaxSide, DDSLayout* aLayout)
{
    uint8_t h[128];
    if (aFile.Read(h, 128) != 128 || memcmp(h, "DDS ", 4) != 0)
        return false;
    const uint8_t* d = h + 4;
    uint32_t locFlags = QC_GetLE32(d + 4), locHeight = QC_GetLE32(d + 8), locWidth = QC_GetLE32(d + 12);
    uint32_t locMipCount = QC_GetLE32(d + 24);
    uint32_t locPFFlags = QC_GetLE32(d + 76), locFourCC = QC_GetLE32(d + 80);
    uint32_t locCaps = QC_GetLE32(d + 104);
    if ((locFlags & 0x1007) != 0x1007)
        return false;
    if ((locPFFlags & 0x4) && locFourCC == QC_GetLE32((const uint8_t*)"DXT1"))
        aLayout->myFormat = GFX_FORMAT_DXT1;
    else if ((locPFFlags & 0x4) && locFourCC == QC_GetLE32((const uint8_t*)"DXT3"))
        aLayout->myFormat = GFX_FORMAT_DXT3;
    else if ((locPFFlags & 0x4) && locFourCC == QC_GetLE32((const uint8_t*)"DXT5"))
        aLayout->myFormat = GFX_FORMAT_DXT5;
    else if (locPFFlags & 0x80000)
        aLayout->myFormat = GFX_FORMAT_V8U8;
    else
        return false;
    bool locMipFlag = (locFlags & 0x20000) != 0;
    if (!(locCaps & 0x1000) || (locMipFlag && (locCaps & 0x401008) != 0x401008))
        return false;
    if (!locIsFourTimesPow2(locWidth) || !locIsFourTimesPow2(locHeight))
        return false;
    if (locWidth > aMaxSide || locHeight > aMaxSide)
        return false;
    uint32_t locFullChain = 1;
    while (((locWidth > locHeight ? locWidth : locHeight) >> locFullChain) > 0)
        locFullChain++;
    aLayout->myLevels = locMipFlag ? (locMipCount ? locMipCount : 1) : 1;
    aLayout->myWidth = locWidth;
    aLayout->myHeight = locHeight;
    return aLayout->myLevels <= locFullChain;
}

// True when the levels the header declares pass the file's end: a file cut short.
bool locDDSCutShort(QF_File& aFile, const DDSLayout& aLayout)
{
    uint64_t locBytes = 0;
    uint32_t w = aLayout.myWidth, h = aLayout.myHeight;
    for (uint32_t i = 0; i < aLayout.myLevels; i++)
    {
        locBytes += GFX_FormatLevelSize(aLayout.myFormat, w, h);
        w = locHalveLevelSide(aLayout.myFormat, w);
        h = locHalveLevelSide(aLayout.myFormat, h);
    }
    return 128 + locBytes > aFile.GetSize();
}

// The levels from aSkip on (the last one always), which the file holds, read to its
// end exactly; the texture's size is the first level read.
bool locReadDDSLevels(QF_File& aFile, const DDSLayout& aLayout, int32_t aSkip, QR_Texture* aTexture,
                      uint8_t** aLevels, uint32_t* aNumRead)
{
    uint32_t w = aLayout.myWidth, h = aLayout.myHeight;
    for (uint32_t i = 0; i < aLayout.myLevels; i++)
    {
        uint64_t locBytes = GFX_FormatLevelSize(aLayout.myFormat, w, h);
        if ((int32_t)i < aSkip && i + 1 < aLayout.myLevels)
            aFile.Seek((uint32_t)locBytes, SEEK_CUR);
        else
        {
            if (*aNumRead == 0)
            {
                aTexture->myWidth = (int32_t)w;
                aTexture->myHeight = (int32_t)h;
            }
            uint8_t* locLevel = aLevels[(*aNumRead)++] = new (std::nothrow) uint8_t[locBytes];
            if (!locLevel || aFile.Read(locLevel, (uint32_t)locBytes) != locBytes)
                return false;
        }
        w = locHalveLevelSide(aLayout.myFormat, w);
        h = locHalveLevelSide(aLayout.myFormat, h);
    }
    return aFile.GetPos() == aFile.GetSize();
}
} // namespace

int32_t QR_RenderD3D::LoadDDS(QR_Texture* aTexture, const char* aName)
{
    if (aTexture->myFlags & QR_TEXTUREFLAG_NODDS)
        return -1;
    char locName[1100];
    snprintf(locName, sizeof(locName), "%s.dds", aName);
    QF_File locFile;
    DDSLayout locLayout;
    if (!locFile.Open(locName, QF_READ))
        return -1;
    // A header or a level that passes the end was cut short: refused, where a
    // header the loader does not take leaves the file unused.
    uint8_t locMagic[4];
    const uint32_t locMagicSize = locFile.Read(locMagic, 4);
    locFile.Seek(0, SEEK_SET);
    if (locFile.GetSize() < 128 && memcmp(locMagic, "DDS ", locMagicSize) == 0)
        return 1;
    if (!locReadDDSHeader(locFile, myCaps.myMaxTextureSize, &locLayout))
        return -1;
    if (locDDSCutShort(locFile, locLayout))
        return 1;
    aTexture->mySourceWidth = (int32_t)locLayout.myWidth;
    aTexture->mySourceHeight = (int32_t)locLayout.myHeight;
    aTexture->myFormatKind =
        (locLayout.myFormat == GFX_FORMAT_DXT3 || locLayout.myFormat == GFX_FORMAT_DXT5) ? 1 : 0;

    // Full-detail textures are not exempt here: their DDS files are made at the detail asked for.
    int32_t locSkip = myRenderSettings.myTextureReduction;
    uint8_t* locLevels[16] = {};
    uint32_t locNumRead = 0;
    bool locOk = locReadDDSLevels(locFile, locLayout, locSkip, aTexture, locLevels, &locNumRead) &&
                 CreateDeviceTexture(aTexture, (void**)locLevels, locNumRead, 8 + (uint32_t)locLayout.myFormat);
    for (uint32_t i = 0; i < locNumRead; i++)
        delete[] locLevels[i];
    locFile.Close();
    return locOk ? 0 : -1;
}

// [SECTION] Locks and the render target ---------------------------------------------------------

bool QR_RenderD3D::LockTexture(QR_Texture* aTexture, void** aBitsOut, int32_t* aPitchOut, uint32_t aLevel)
{
    QC_ASSERT(aTexture->myFlags & QR_TEXTUREFLAG_PROCEDURAL);
    QR_D3DTexture* locRecord = aTexture->myDeviceData;
    if (!ourDevice || !locRecord || !locRecord->myTexture)
        return false;
    uint32_t locFlags = (ourDynamicTexturesFlag && aLevel == 0) ? (uint32_t)GFX_LOCK_DISCARD : 0u;
    GFX_LockedRect locRect;
    if (!ourDevice->LockTexture(locRecord->myTexture, GFX_CUBEFACE_POSITIVE_X, aLevel, locFlags, &locRect))
        return false;
    *aBitsOut = locRect.myBits;
    *aPitchOut = locRect.myPitch;
    return true;
}

void QR_RenderD3D::UnlockTexture(QR_Texture* aTexture, uint32_t aLevel)
{
    QR_D3DTexture* locRecord = aTexture->myDeviceData;
    if (ourDevice && locRecord && locRecord->myTexture)
        ourDevice->UnlockTexture(locRecord->myTexture, GFX_CUBEFACE_POSITIVE_X, aLevel);
}

bool QR_RenderD3D::SetRenderTarget(QR_Texture* aTexture, bool aSetDepthBufferAlsoFlag)
{
    if (aTexture && !(aTexture->myFlags & QR_TEXTUREFLAG_RENDERTARGET))
        return false;
    if (aTexture == myRenderTarget && aTexture)
        return true;
    QC_ASSERT(aSetDepthBufferAlsoFlag);
    if (!aTexture)
    {
        if (ourDevice && ourBackBuffer)
        {
            ourDevice->SetDepthStencilSurface(ourDepthStencil);
            ourDevice->SetRenderTarget(ourBackBuffer);
        }
        myRenderTarget = nullptr;
        myRenderTargetWord = 0;
        return true;
    }
    QR_D3DTexture* locRecord = aTexture->myDeviceData;
    if (!ourDevice || !locRecord || !locRecord->myTexture)
        return false;
    GFX_Surface* locSurface = ourDevice->GetTextureSurface(locRecord->myTexture, GFX_CUBEFACE_POSITIVE_X, 0);
    if (!locSurface || !ourDevice->SetRenderTarget(locSurface) ||
        !ourDevice->SetDepthStencilSurface(locRecord->myDepthSurface))
        return false;
    myRenderTarget = aTexture;
    return true;
}
