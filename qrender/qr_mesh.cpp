// Meshes: the list, sharing by name, the mesh-block reader, preparation through the
// vertex-shader kind, device-data release and the in-place triangle reordering.
//
// [SECTION] List and lifetime
// [SECTION] Mesh block reader
// [SECTION] Preparation and device data
// [SECTION] Triangle reordering and face normals
#include "qrender/qr_mesh.h"

#include <algorithm>
#include <functional>
#include <math.h>
#include <new>
#include <string.h>
#include <vector>

#include "qcommon/qc_assert.h"
#include "qcommon/qc_string.h"
#include "qfile/render/qf_file.h"
#include "qrender/qr_error.h"
#include "qrender/qr_render.h"
#include "qrender/qr_splinepath.h"
#include "qrender/qr_surface.h"
#include "qrender/qr_vertex.h"

// [SECTION] List and lifetime ---------------------------------------------------------------

QR_Mesh::QR_Mesh()
    : QC_Registered(this, nullptr)
{
    memset(&mySetupData, 0, sizeof(mySetupData));
    mySetupData.myNumStreams = 1;
    memset(&myDataBlock, 0, sizeof(myDataBlock));
}

QR_Mesh::~QR_Mesh()
{
    if (QR_Render::ourInstance)
    {
        QR_Render::ourInstance->ReleaseIndexBuffer(myIndexBuffer);
        QR_Render::ourInstance->ReleaseVertexBuffer(myVertexBuffer);
    }
    for (uint32_t i = 0; i < mySetupData.myNumUVs && i < QR_MAXSETUPUVS; i++)
    {
        delete myDataBlock.myTextureMatrixSpline[i];
        myDataBlock.myTextureMatrixSpline[i] = nullptr;
    }
    if (myVertexShader)
    {
        if (myCompiledVertexShader)
            myVertexShader->ReleaseCompiled(myCompiledVertexShader);
        myVertexShader->Release();
    }
    delete[] myVertexData;
    delete[] myIndexData;
    delete[] myFaceNormals;
    for (uint32_t i = 0; i < myNumLods && myLods; i++)
        delete[] myLods[i].myFrames;
    delete[] myLods;
    QR_Surface::Release(mySurface);
}

static void locLowerName(const char* aName, char* aResult)
{
    size_t i = 0;
    for (; aName && aName[i] && i < 255; i++)
        aResult[i] = QC_ToLower(aName[i]);
    aResult[i] = 0;
}

QR_Mesh* QR_Mesh::Find(const char* aName)
{
    char locName[256];
    locLowerName(aName, locName);
    QR_Mesh* locMesh = QC_Registered::Find(locName);
    if (locMesh)
        locMesh->myRefCount++;
    return locMesh;
}

QR_Mesh* QR_Mesh::Create(const char* aName)
{
    char locName[256];
    locLowerName(aName, locName);
    if (QC_Registered::Find(locName))
        return nullptr;
    QR_Mesh* locMesh = new (std::nothrow) QR_Mesh();
    if (!locMesh)
        return nullptr;
    size_t locLength = strlen(locName);
    locMesh->myName = new (std::nothrow) char[locLength + 1];
    if (!locMesh->myName)
    {
        delete locMesh;
        return nullptr;
    }
    memcpy(locMesh->myName, locName, locLength + 1);
    return locMesh;
}

void QR_Mesh::Release()
{
    QC_Registered::Release(this);
}

void QR_Mesh::ForgetVertexShader(const QR_VertexShader* aKind)
{
    for (QR_Mesh* locMesh = ourFirst; locMesh; locMesh = locMesh->myNext)
        if (locMesh->myVertexShader == aKind)
        {
            // The kind frees its own compiled records.
            locMesh->myCompiledVertexShader = nullptr;
            locMesh->myVertexShader = nullptr;
        }
}

// [SECTION] Mesh block reader ---------------------------------------------------------------

namespace
{
// Field-by-field reads that remember the first failure; every count is checked against
// the bytes left before anything is allocated from it.
class MeshBlockReader
{
public:
    explicit MeshBlockReader(QF_File& aFile)
        : myFile(aFile)
    {
    }

    uint64_t Left() const { return myFile.myFilePos < myFile.myFileSize ? myFile.myFileSize - myFile.myFilePos : 0; }

    bool U32(uint32_t* aValue) { return myFile.ReadU32(aValue); }
    bool Float(float* aValue)
    {
        uint32_t locBits;
        if (!myFile.ReadU32(&locBits))
            return false;
        memcpy(aValue, &locBits, 4);
        return true;
    }
    bool Raw(void* aDestination, uint64_t aSize)
    {
        return aSize <= Left() && myFile.Read(aDestination, (uint32_t)aSize) == aSize;
    }
    // A name of at most 255 characters that ends in its NUL.
    bool Name(char* aDestination)
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            if (Left() == 0)
                return false;
            aDestination[i] = (char)myFile.ReadChar();
            if (aDestination[i] == 0)
                return true;
        }
        aDestination[255] = 0;
        return false;
    }

private:
    QF_File& myFile;
};

bool locRangeInside(uint64_t aStart, uint64_t aCount, uint64_t aSize)
{
    return aStart + aCount <= aSize;
}

// Drawing hands a range's vertices on by themselves, so each index of the
// range must name one of them; the ranges lie inside the data already.
bool locIndicesInside(const uint16_t* anIndices, uint32_t aStart, uint32_t aCount, uint32_t aFirstVertex,
                      uint32_t aNumVertices)
{
    for (uint32_t i = aStart; i < aStart + aCount; i++)
        if (anIndices[i] < aFirstVertex || anIndices[i] - aFirstVertex >= aNumVertices)
            return false;
    return true;
}
// What a step of the mesh reader found: the data damaged, a level damaged (named), or an
// error its own layer already set.
enum locReadResult
{
    LOC_READ_OK,
    LOC_READ_DAMAGED,
    LOC_READ_LEVEL_DAMAGED,
    LOC_READ_REFUSED
};

locReadResult locLevelDamaged(const char** aWhat, const char* aText)
{
    *aWhat = aText;
    return LOC_READ_LEVEL_DAMAGED;
}

// The surface, the vertex shader and its set-up: texture-coordinate sets, their matrix
// splines and the specular terms.
locReadResult locReadSetup(MeshBlockReader& r, QF_File& aFile, QR_Mesh& m)
{
    char locName[256];
    if (!r.Name(locName))
        return LOC_READ_DAMAGED;
    if (locName[0])
    {
        m.mySurface = QR_Surface::Acquire(locName);
        if (!m.mySurface)
            return LOC_READ_REFUSED;
    }
    if (!r.Name(locName))
        return LOC_READ_DAMAGED;
    m.myVertexShader = QR_VertexShader::Find(locName);
    if (!m.myVertexShader)
    {
        QR_Error::SetCode(QR_ERROR_VERTEX_SHADER_NAME);
        QR_Error::Printf("%s", locName);
        return LOC_READ_REFUSED;
    }

    QR_VertexShaderSetupData& s = m.mySetupData;
    uint32_t locNumUVs = 0, locFog = 0;
    if (!r.U32(&s.mySkinning) || !r.U32(&s.myLighting) || !r.U32(&s.myWord7) || !r.U32(&s.mySpecular) ||
        !r.U32(&s.myWord9) || !r.U32(&locNumUVs))
        return LOC_READ_DAMAGED;
    // The set-up holds four stages.
    if (locNumUVs > QR_MAXSETUPUVS)
        return LOC_READ_DAMAGED;
    for (uint32_t i = 0; i < locNumUVs; i++)
        if (!r.U32(&s.myUVs[i]))
            return LOC_READ_DAMAGED;
    if (!r.U32(&locFog))
        return LOC_READ_DAMAGED;
    s.myFogFlag = locFog != 0;
    s.myNumUVs = locNumUVs;
    for (uint32_t i = 0; i < locNumUVs; i++)
    {
        uint32_t locPresence = 0;
        if (!r.U32(&locPresence) || locPresence > 1)
            return LOC_READ_DAMAGED;
        if (locPresence == 1)
        {
            QR_SplinePath* locPath = new (std::nothrow) QR_SplinePath();
            if (!locPath)
                return LOC_READ_DAMAGED;
            m.myDataBlock.myTextureMatrixSpline[i] = locPath;
            if (!locPath->Read(aFile))
                return LOC_READ_DAMAGED;
        }
    }
    if (s.mySpecular == 1 || s.mySpecular == 2)
    {
        if (!r.Float(&m.myDataBlock.mySpecularPower))
            return LOC_READ_DAMAGED;
        if (s.mySpecular == 2 && !r.U32(&m.myDataBlock.myColor))
            return LOC_READ_DAMAGED;
    }
    return LOC_READ_OK;
}

// The radius, the vertex format, the vertices and the indices; false when damaged.
bool locReadGeometry(MeshBlockReader& r, QR_Mesh& m)
{
    if (!r.Float(&m.myRadius) || !r.U32(&m.myVertexFormat))
        return false;
    // Bits 12 and above name no component; more than 8 sets have no declaration.
    if ((m.myVertexFormat & 0xFFFFF000u) != 0 || QR_GetVertexUVCount(m.myVertexFormat) > 8)
        return false;
    m.myVertexSize = QR_GetVertexSize(m.myVertexFormat);
    m.myVertexBufferVertexFormat = m.myVertexFormat;

    uint32_t locNumVertices = 0;
    if (!r.U32(&locNumVertices) || (uint64_t)locNumVertices * m.myVertexSize > r.Left())
        return false;
    m.myVertexData = new (std::nothrow) uint8_t[(size_t)locNumVertices * m.myVertexSize + 1];
    if (!m.myVertexData || !r.Raw(m.myVertexData, (uint64_t)locNumVertices * m.myVertexSize))
        return false;
    m.myNumVertices = locNumVertices;

    uint32_t locNumIndices = 0;
    if (!r.U32(&m.myMeshIndexType) || m.myMeshIndexType > 1)
        return false;
    if (!r.U32(&locNumIndices) || (uint64_t)locNumIndices * 2 > r.Left())
        return false;
    m.myIndexData = new (std::nothrow) uint16_t[(size_t)locNumIndices + 1];
    if (!m.myIndexData || !r.Raw(m.myIndexData, (uint64_t)locNumIndices * 2))
        return false;
    m.myNumIndices = locNumIndices;
    for (uint32_t i = 0; i < m.myNumIndices; i++)
        if (m.myIndexData[i] >= m.myNumVertices)
            return false;
    return true;
}

// The frames of an animated level.
locReadResult locReadFrames(MeshBlockReader& r, const QR_Mesh& m, QR_MeshLod& l, const char** aWhat)
{
    float locFrameTime = 0.0f;
    uint32_t locNumFrames = 0;
    if (!r.Float(&locFrameTime) || !r.U32(&locNumFrames))
        return LOC_READ_DAMAGED;
    if (!(locFrameTime > 0.0f) || !isfinite(locFrameTime) || locNumFrames == 0 ||
        (uint64_t)locNumFrames * 16 > r.Left())
        return LOC_READ_DAMAGED;
    l.myFramesPerSecond = 1.0f / locFrameTime;
    l.myFrames = new (std::nothrow) QR_MeshFrame[locNumFrames];
    if (!l.myFrames)
        return LOC_READ_DAMAGED;
    l.myNumFrames = locNumFrames;
    for (uint32_t f = 0; f < locNumFrames; f++)
    {
        QR_MeshFrame& fr = l.myFrames[f];
        if (!r.U32(&fr.myFirstVertex) || !r.U32(&fr.myNumVertices) || !r.U32(&fr.myStartIndex) ||
            !r.U32(&fr.myNumIndices))
            return LOC_READ_DAMAGED;
        if (!locRangeInside(fr.myStartIndex, fr.myNumIndices, m.myNumIndices) ||
            !locRangeInside(fr.myFirstVertex, fr.myNumVertices, m.myNumVertices))
            return LOC_READ_DAMAGED;
        if (!locIndicesInside(m.myIndexData, fr.myStartIndex, fr.myNumIndices, fr.myFirstVertex, fr.myNumVertices))
            return locLevelDamaged(aWhat, "an index outside its frame's vertices");
    }
    return LOC_READ_OK;
}

// The levels of detail; a damaged level is named in *aLevel and *aWhat.
locReadResult locReadLevels(MeshBlockReader& r, QR_Mesh& m, uint32_t* aLevel, const char** aWhat)
{
    // A level takes at least 24 bytes.
    uint32_t locNumLods = 0;
    if (!r.U32(&locNumLods) || locNumLods == 0 || (uint64_t)locNumLods * 24 > r.Left())
        return LOC_READ_DAMAGED;
    m.myLods = new (std::nothrow) QR_MeshLod[locNumLods]();
    if (!m.myLods)
        return LOC_READ_DAMAGED;
    m.myNumLods = locNumLods;
    for (uint32_t k = 0; k < locNumLods; k++)
    {
        *aLevel = k;
        QR_MeshLod& l = m.myLods[k];
        if (!r.U32(&l.myIsAnimated) || !r.U32(&l.myNumVertices) || !r.U32(&l.myStartIndex) ||
            !r.U32(&l.myNumIndices) || !r.U32(&l.myFirstVertex) || !r.Float(&l.myLodDistance))
            return LOC_READ_DAMAGED;
        // The first level at least as far as the drawing distance is drawn:
        // behind a farther one a level would never be reached.
        if (k > 0 && !(l.myLodDistance >= m.myLods[k - 1].myLodDistance))
            return locLevelDamaged(aWhat, "distance below the previous level's");
        locReadResult locResult = LOC_READ_OK;
        if (l.myIsAnimated == 1)
            locResult = locReadFrames(r, m, l, aWhat);
        else if (!locRangeInside(l.myStartIndex, l.myNumIndices, m.myNumIndices) ||
                 !locRangeInside(l.myFirstVertex, l.myNumVertices, m.myNumVertices))
            locResult = LOC_READ_DAMAGED;
        else if (!locIndicesInside(m.myIndexData, l.myStartIndex, l.myNumIndices, l.myFirstVertex, l.myNumVertices))
            locResult = locLevelDamaged(aWhat, "an index outside the level's vertices");
        if (locResult != LOC_READ_OK)
            return locResult;
    }
    return LOC_READ_OK;
}
} // namespace

bool QR_Mesh::ReadMeshData(QF_File& aFile, const char* aFileName)
{
    MeshBlockReader r(aFile);
    const char* locText = aFileName ? aFileName : (myName ? myName : "");
    uint32_t locLevel = 0;
    const char* locWhat = "";
    locReadResult locResult = locReadSetup(r, aFile, *this);
    if (locResult == LOC_READ_OK)
        locResult = locReadGeometry(r, *this) ? locReadLevels(r, *this, &locLevel, &locWhat) : LOC_READ_DAMAGED;
    switch (locResult)
    {
    case LOC_READ_OK:
        break;
    case LOC_READ_DAMAGED:
        QR_Error::SetCode(QR_ERROR_MODEL_DATA);
        QR_Error::Printf("%s", locText);
        return false;
    case LOC_READ_LEVEL_DAMAGED:
        // The level rules name the mesh and the level.
        QR_Error::SetCode(QR_ERROR_MODEL_DATA);
        QR_Error::Printf("%s: mesh '%s', level %u: %s", locText, myName ? myName : "", locLevel, locWhat);
        return false;
    case LOC_READ_REFUSED:
        return false;
    }
    if (!CompileVertexShader())
    {
        // The kinds' own refusals keep their code; the mesh's checks are damage.
        if (QR_Error::ourCode == QR_ERROR_MODEL_DATA)
            QR_Error::Printf("%s", locText);
        return false;
    }
    return true;
}

// [SECTION] Preparation and device data -----------------------------------------------------

bool QR_Mesh::CompileVertexShader()
{
    if (!myVertexShader)
        return false;
    myVertexBufferVertexFormat = myVertexFormat;
    // What the set-up asks of the vertex data is checked before any device data is made:
    // a source no kind knows, a stage reading a set the format lacks, or a matrix stage
    // without its path.
    uint32_t locSets = QR_GetVertexUVCount(myVertexFormat);
    for (uint32_t i = 0; i < mySetupData.myNumUVs && i < QR_MAXSETUPUVS; i++)
    {
        uint32_t locUV = mySetupData.myUVs[i];
        if ((locUV & UV_MASK) > UV_CAMERASPACE_REFLECTION ||
            ((locUV & UV_MASK) < UV_CAMERASPACE_POSITION && (locUV & UV_MASK) >= locSets) ||
            ((locUV & UV_TEXTUREMATRIX) && !myDataBlock.myTextureMatrixSpline[i] && !myDataBlock.myTextureMatrix[i]))
        {
            QR_Error::SetCode(QR_ERROR_MODEL_DATA);
            QR_Error::Printf("%s", myName ? myName : "");
            return false;
        }
    }
    if (myCompiledVertexShader)
        return false;
    if (!myVertexShader->PrepareMesh(this))
        return false;
    mySetupData.myVertexFormatList[0] = myIndexBuffer ? myVertexBufferVertexFormat : myVertexFormat;
    myCompiledVertexShader = myVertexShader->Compile(mySetupData);
    return myCompiledVertexShader != nullptr;
}

bool QR_Mesh::CompileAllVertexShaders()
{
    for (QR_Mesh* locMesh = ourFirst; locMesh; locMesh = locMesh->myNext)
    {
        // A mesh that lost its kind with an earlier renderer cannot be drawn; it is left.
        if (!locMesh->myVertexShader || locMesh->myCompiledVertexShader)
            continue;
        if (!locMesh->CompileVertexShader())
            return false;
    }
    return true;
}

void QR_Mesh::ReleaseDeviceData()
{
    if (myCompiledVertexShader && myVertexShader)
        myVertexShader->ReleaseCompiled(myCompiledVertexShader);
    myCompiledVertexShader = nullptr;
    if (QR_Render::ourInstance)
    {
        QR_Render::ourInstance->ReleaseIndexBuffer(myIndexBuffer);
        QR_Render::ourInstance->ReleaseVertexBuffer(myVertexBuffer);
    }
    myIndexBuffer = nullptr;
    myVertexBuffer = nullptr;
}

void QR_Mesh::ReleaseAllDeviceData()
{
    for (QR_Mesh* locMesh = ourFirst; locMesh; locMesh = locMesh->myNext)
        locMesh->ReleaseDeviceData();
}

// [SECTION] Triangle reordering and face normals --------------------------------------------

namespace
{
struct TriangleKey
{
    uint32_t myTriangle;
    float myKey;
    bool myOutwardFlag;
};

void locPosition(const QR_Mesh* aMesh, uint16_t anIndex, float* anOut)
{
    memcpy(anOut, aMesh->myVertexData + (size_t)anIndex * aMesh->myVertexSize, 12);
}

float locDistanceSquared(const float* a, const float* b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

void locCross(const float* a, const float* b, float* anOut)
{
    anOut[0] = a[1] * b[2] - a[2] * b[1];
    anOut[1] = a[2] * b[0] - a[0] * b[2];
    anOut[2] = a[0] * b[1] - a[1] * b[0];
}
} // namespace

// The range Draw draws: the level's own, or each frame's.
static bool locForEachRange(QR_Mesh* aMesh, uint32_t aLevel, const std::function<bool(uint32_t, uint32_t)>& aSort)
{
    if (aLevel >= aMesh->myNumLods || aMesh->myMeshIndexType != QR_DRAWTYPES_TRIANGLELIST ||
        !aMesh->myVertexData || (aMesh->myVertexFormat & QR_VERTEXFLAG_XYZ) == 0)
        return false;
    const QR_MeshLod& l = aMesh->myLods[aLevel];
    if (l.myIsAnimated == 1)
    {
        for (uint32_t f = 0; f < l.myNumFrames; f++)
            if (!aSort(l.myFrames[f].myStartIndex, l.myFrames[f].myNumIndices))
                return false;
        return true;
    }
    return aSort(l.myStartIndex, l.myNumIndices);
}

bool QR_Mesh::SortLodTriangles(uint32_t aLevel, const float* aViewDirection)
{
    return locForEachRange(this, aLevel, [&](uint32_t aStart, uint32_t aCount)
                           { return SortRange(aStart, aCount, aViewDirection, QR_MESHSORT_ALL); });
}

bool QR_Mesh::SortLodTriangles(uint32_t aLevel, QR_MeshSortMode aMode)
{
    return locForEachRange(this, aLevel, [&](uint32_t aStart, uint32_t aCount)
                           { return SortRange(aStart, aCount, nullptr, aMode); });
}

// Triangles seen from far along the view direction: the farthest vertex first, ties broken
// by the nearest vertex, farther first.
static void locSortFromView(QR_Mesh* aMesh, uint16_t* anIndices, const std::vector<uint16_t>& aCopy,
                            uint32_t aNumTriangles, const float* aViewDirection)
{
    float d[3] = {aViewDirection[0], aViewDirection[1], aViewDirection[2]};
    float locLength = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (locLength > 0.0f)
    {
        locLength = sqrtf(locLength);
        for (float& c : d)
            c /= locLength;
    }
    float locEye[3];
    for (int k = 0; k < 3; k++)
        locEye[k] = d[k] * (-2.0f * aMesh->myRadius);
    struct Far
    {
        uint32_t myTriangle;
        float myFar;
        float myNear;
    };
    std::vector<Far> locOrder(aNumTriangles);
    for (uint32_t t = 0; t < aNumTriangles; t++)
    {
        float locFar = 0.0f, locNear = 0.0f;
        for (int k = 0; k < 3; k++)
        {
            float p[3];
            locPosition(aMesh, aCopy[t * 3 + k], p);
            float locD = locDistanceSquared(p, locEye);
            locFar = k == 0 || locD > locFar ? locD : locFar;
            locNear = k == 0 || locD < locNear ? locD : locNear;
        }
        locOrder[t] = {t, locFar, locNear};
    }
    std::sort(locOrder.begin(), locOrder.end(), [](const Far& a, const Far& b)
              { return a.myFar != b.myFar ? a.myFar > b.myFar : a.myNear > b.myNear; });
    for (uint32_t t = 0; t < aNumTriangles; t++)
        memcpy(anIndices + t * 3, &aCopy[locOrder[t].myTriangle * 3], 6);
}

// Whether each vertex of triangle t is opaque; without a diffuse colour every triangle
// counts as opaque.
static bool locOpaqueTriangle(const QR_Mesh* aMesh, const std::vector<uint16_t>& aCopy, uint32_t t, int32_t aDiffuse)
{
    if (aDiffuse < 0)
        return true;
    for (int k = 0; k < 3; k++)
    {
        uint32_t locColor;
        memcpy(&locColor, aMesh->myVertexData + (size_t)aCopy[t * 3 + k] * aMesh->myVertexSize + aDiffuse, 4);
        if ((locColor >> 24) != 255)
            return false;
    }
    return true;
}

// Triangles around the eye at the average of every index's position (repeats counted):
// opaque ones first when asked, then the ones facing outward, farthest first, then the
// ones facing inward, nearest first.
static void locSortAroundCentre(QR_Mesh* aMesh, uint16_t* anIndices, const std::vector<uint16_t>& aCopy,
                                uint32_t aNumTriangles, QR_MeshSortMode aMode)
{
    float locEye[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < aNumTriangles * 3; i++)
    {
        float p[3];
        locPosition(aMesh, aCopy[i], p);
        for (int k = 0; k < 3; k++)
            locEye[k] += p[k];
    }
    for (float& c : locEye)
        c /= (float)(aNumTriangles * 3);

    std::vector<uint32_t> locFront, locBack;
    int32_t locDiffuse = QR_GetVertexComponentOffset(QR_VERTEXFLAG_DIFFUSE, aMesh->myVertexFormat);
    for (uint32_t t = 0; t < aNumTriangles; t++)
    {
        if (aMode == QR_MESHSORT_OPAQUE_FIRST && locOpaqueTriangle(aMesh, aCopy, t, locDiffuse))
            locFront.push_back(t);
        else
            locBack.push_back(t);
    }
    std::vector<TriangleKey> locKeys;
    locKeys.reserve(locBack.size());
    for (uint32_t t : locBack)
    {
        float p[3][3];
        for (int k = 0; k < 3; k++)
            locPosition(aMesh, aCopy[t * 3 + k], p[k]);
        float c[3], e1[3], e2[3], n[3];
        for (int k = 0; k < 3; k++)
        {
            c[k] = (p[0][k] + p[1][k] + p[2][k]) * 0.33333334f;
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[1][k];
        }
        locCross(e1, e2, n);
        float locOutward = n[0] * (c[0] - locEye[0]) + n[1] * (c[1] - locEye[1]) + n[2] * (c[2] - locEye[2]);
        locKeys.push_back({t, locDistanceSquared(c, locEye), !(locOutward < 0.0f)});
    }
    std::sort(locKeys.begin(), locKeys.end(), [](const TriangleKey& a, const TriangleKey& b)
              {
                  if (a.myOutwardFlag != b.myOutwardFlag)
                      return a.myOutwardFlag;
                  return a.myOutwardFlag ? a.myKey > b.myKey : a.myKey < b.myKey;
              });
    uint32_t locOut = 0;
    for (uint32_t t : locFront)
        memcpy(anIndices + 3 * locOut++, &aCopy[t * 3], 6);
    for (const TriangleKey& k : locKeys)
        memcpy(anIndices + 3 * locOut++, &aCopy[k.myTriangle * 3], 6);
}

bool QR_Mesh::SortRange(uint32_t aStart, uint32_t aCount, const float* aViewDirection, QR_MeshSortMode aMode)
{
    if (!locRangeInside(aStart, aCount, myNumIndices))
        return false;
    uint16_t* locIndices = myIndexData + aStart;
    uint32_t locNumTriangles = aCount / 3;
    for (uint32_t i = 0; i < locNumTriangles * 3; i++)
        if (locIndices[i] >= myNumVertices)
            return false;
    if (locNumTriangles == 0)
        return true;
    std::vector<uint16_t> locCopy(locIndices, locIndices + locNumTriangles * 3);
    if (aViewDirection)
        locSortFromView(this, locIndices, locCopy, locNumTriangles, aViewDirection);
    else
        locSortAroundCentre(this, locIndices, locCopy, locNumTriangles, aMode);
    return true;
}

bool QR_Mesh::BuildFaceNormals()
{
    if (myMeshIndexType != QR_DRAWTYPES_TRIANGLELIST || !(myVertexFormat & QR_VERTEXFLAG_XYZ))
        return false;
    uint32_t locNumTriangles = myNumIndices / 3;
    for (uint32_t i = 0; i < locNumTriangles * 3; i++)
        if (myIndexData[i] >= myNumVertices)
            return false;
    float* locNormals = new (std::nothrow) float[(size_t)locNumTriangles * 3 + 1];
    if (!locNormals)
        return false;
    for (uint32_t t = 0; t < locNumTriangles; t++)
    {
        float p[3][3], e1[3], e2[3], n[3];
        for (int k = 0; k < 3; k++)
            locPosition(this, myIndexData[t * 3 + k], p[k]);
        for (int k = 0; k < 3; k++)
        {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[1][k];
        }
        locCross(e1, e2, n);
        float locLength = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++)
            locNormals[t * 3 + k] = locLength > 0.0f ? n[k] / locLength : 0.0f;
    }
    delete[] myFaceNormals;
    myFaceNormals = locNormals;
    myNumFaceNormals = locNumTriangles;
    return true;
}
