// Template objects: the process-wide list, sharing by name, and the ".qrb" reader. Every
// count, index and name read from a file is checked against what is left before it is used;
// damaged data gives code 24 with the file name.
//
// [SECTION] Records
// [SECTION] The list
// [SECTION] Reading
#include "qrender/qr_templateobject.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "platform/os/os_file.h"
#include "qcommon/qc_assert.h"
#include "qcommon/qc_string.h"
#include "qfile/render/qf_file.h"
#include "qrender/qr_error.h"
#include "qrender/qr_light.h"
#include "qrender/qr_mesh.h"
#include "qrender/qr_sharedgenericparticledata.h"
#include "qrender/qr_surface.h"
#include "qrender/qr_vertexshader.h"


// [SECTION] Records ----------------------------------------------------------------------------

QR_TemplatePart::QR_TemplatePart()
    : myMaxDistanceSquared(1.0e15f)
{
    myMatrix.SetIdentity();
}

QR_TemplatePart::~QR_TemplatePart()
{
    delete[] myName;
    if (myMesh)
        myMesh->Release();
    delete[] myStates;
    delete[] myTextureNames;
}

QR_ParticleLink::~QR_ParticleLink()
{
    QR_SharedParticleData::Release(myDefinition);
}

// [SECTION] The list ---------------------------------------------------------------------------

QR_TemplateObject::QR_TemplateObject(const char* aNormalisedName)
    : QC_Registered(this, aNormalisedName)
{
}

QR_TemplateObject::~QR_TemplateObject()
{
    Empty();
}

void QR_TemplateObject::Empty()
{
    delete[] myParts;
    myParts = nullptr;
    myNumParts = 0;
    delete[] myLinks;
    myLinks = nullptr;
    myNumLinks = 0;
    for (uint32_t i = 0; i < myNumExpressions; i++)
        delete[] myExpressions[i];
    delete[] myExpressions;
    myExpressions = nullptr;
    myNumExpressions = 0;
    delete[] myLights;
    myLights = nullptr;
    myNumLights = 0;
}

QR_TemplateObject* QR_TemplateObject::Acquire(const char* aFileName)
{
    char locName[NAME_SIZE];
    if (!OS_NormaliseName(aFileName, locName, sizeof(locName), OS_NAME_LOWER))
    {
        QR_Error::SetCode(QR_ERROR_MODEL_OPEN);
        QR_Error::Printf("%s", aFileName);
        return nullptr;
    }
    if (QR_TemplateObject* locFound = Find(locName))
    {
        locFound->myRefCount++;
        return locFound;
    }
    QR_TemplateObject* locNew = new (std::nothrow) QR_TemplateObject(locName);
    if (!locNew)
        return nullptr;
    if (!locNew->LoadQRB())
    {
        delete locNew;
        return nullptr;
    }
    return locNew;
}

QR_TemplateObject* QR_TemplateObject::Create(const char* aName)
{
    char locName[NAME_SIZE];
    uint32_t n = 0;
    for (; aName[n] && n + 1 < NAME_SIZE; n++)
        locName[n] = QC_ToLower(aName[n]);
    locName[n] = 0;
    if (aName[n] || Find(locName))
        return nullptr;
    return new (std::nothrow) QR_TemplateObject(locName);
}

bool QR_TemplateObject::ReloadAll()
{
    // Oldest first: from the list's end back towards its head.
    QR_TemplateObject* locOldest = ourFirst;
    while (locOldest && locOldest->myNext)
        locOldest = locOldest->myNext;
    for (QR_TemplateObject* t = locOldest; t; t = t->myPrev)
        t->Empty();
    for (QR_TemplateObject* t = locOldest; t; t = t->myPrev)
        if (!t->LoadQRB())
            return false;
    return true;
}

// [SECTION] Reading ----------------------------------------------------------------------------

namespace
{
// The smallest stored size of each record, to bound counts by the bytes left.
const uint32_t MIN_PART_BYTES = 1 + 4 + 64 + 4 + 4 + 4 + 4 + 4;
const uint32_t MIN_STATE_BYTES = 8 * 4 + 6 * 4;
const uint32_t MIN_TEXTURE_ENTRY_BYTES = 3 * 4;
const uint32_t MIN_LINK_BYTES = 4 + 1 + 4;
const uint32_t MIN_LIGHT_BYTES = 4 + 4 + 12 + 3 * 4 + 4;

// Field reads of one file, each bounded by what is left; a failure sets code 24 with the
// file name (other layers' failures keep their own codes).
class locReader
{
public:
    locReader(QF_File& aFile, const char* aFileName) : myFile(aFile), myFileName(aFileName) {}

    bool Damaged()
    {
        QR_Error::SetCode(QR_ERROR_MODEL_DATA);
        QR_Error::Printf("%s", myFileName);
        return false;
    }
    uint32_t Left() const { return myFile.GetSize() - myFile.GetPos(); }
    bool U32(uint32_t* aValue) { return myFile.ReadU32(aValue) || Damaged(); }
    bool I32(int32_t* aValue) { return U32((uint32_t*)aValue); }
    bool F32(float* aValue)
    {
        uint32_t locBits;
        if (!U32(&locBits))
            return false;
        memcpy(aValue, &locBits, 4);
        return true;
    }
    bool Flag(bool* aValue)
    {
        uint32_t locWord;
        if (!U32(&locWord))
            return false;
        *aValue = locWord != 0;
        return true;
    }
    bool Raw(void* aData, uint32_t aSize) { return myFile.Read(aData, aSize) == aSize || Damaged(); }
    // A count whose records, each at least aMinBytes long, fit in what is left.
    bool Count(uint32_t* aCount, uint32_t aMinBytes)
    {
        return U32(aCount) && ((uint64_t)*aCount * aMinBytes <= Left() || Damaged());
    }
    // A NUL-terminated string of at most aSize - 1 characters.
    bool String(char* aDestination, uint32_t aSize)
    {
        for (uint32_t n = 0; n < aSize; n++)
        {
            if (myFile.GetPos() >= myFile.GetSize())
                return Damaged();
            char c = (char)myFile.ReadChar();
            aDestination[n] = c;
            if (c == 0)
                return true;
        }
        return Damaged(); // no NUL within the limit: the rest would be read astray
    }
    bool Name(char* aDestination) { return String(aDestination, QR_TemplateObject::NAME_SIZE); }
    // The ring of one more emitter of the model.
    bool Particles(const QR_SharedParticleData* aDefinition)
    {
        const uint32_t locCapacity = static_cast<const QR_SharedGenericParticleData*>(aDefinition)->myCapacity;
        return myParticles.Take(locCapacity, QR_ERROR_MODEL_DATA, myFileName);
    }
    bool Path(QR_SplinePath* aPath) { return aPath->Read(myFile) || Damaged(); }
    // A presence word and, when it is 1, a path.
    bool OptionalPath(QR_SplinePath** aPath)
    {
        uint32_t locPresence;
        if (!U32(&locPresence))
            return false;
        if (locPresence > 1)
            return Damaged();
        if (locPresence == 0)
            return true;
        *aPath = new (std::nothrow) QR_SplinePath();
        return (*aPath && Path(*aPath)) || Damaged();
    }
    bool Skip(uint32_t aSize)
    {
        return (aSize <= Left() && myFile.Seek(myFile.GetPos() + aSize, 0)) || Damaged();
    }

    QF_File& myFile;
    const char* myFileName;
    QR_ParticleBudget myParticles; // of the emitters of every link read
};

char* locCopy(const char* aText)
{
    size_t n = strlen(aText);
    char* locText = new (std::nothrow) char[n + 1];
    if (locText)
        memcpy(locText, aText, n + 1);
    return locText;
}

// A part's matrix is made from its parent's, computed earlier in the same
// update: a parent must come before the part (aPart is the part's index).
bool locReadState(locReader& r, QR_TemplateState& s, uint32_t aPart, const char* aPartName, uint32_t aNumParts,
                  uint32_t aNumStates)
{
    if (!r.U32(&s.myId) || !r.I32(&s.myParent) || !r.Flag(&s.myIsVisible) || !r.Flag(&s.myIsRemembered) ||
        !r.F32(&s.myBlendTime) || !r.F32(&s.myDuration) || !r.I32(&s.myNextState) || !r.Flag(&s.myRestarts) ||
        !r.Path(&s.myPath))
        return false;
    if (s.myParent < -1 || s.myParent >= (int64_t)aNumParts || s.myNextState < -2 ||
        s.myNextState >= (int64_t)aNumStates)
        return r.Damaged();
    if (s.myParent >= (int64_t)aPart)
    {
        r.Damaged();
        QR_Error::Printf("%s: part '%s': parent %d is not before the part", r.myFileName, aPartName, s.myParent);
        return false;
    }
    return true;
}

bool locReadMesh(locReader& r, QR_TemplatePart& p)
{
    uint32_t locKind;
    if (!r.U32(&locKind))
        return false;
    if (locKind != 1 && locKind != 2)
        return true; // no mesh
    char locName[QR_TemplateObject::NAME_SIZE];
    if (!r.Name(locName))
        return false;
    if (locKind == 1)
    {
        uint32_t locSize;
        if (QR_Mesh* locMesh = QR_Mesh::Create(locName))
        {
            p.myMesh = locMesh;
            return r.U32(&locSize) && locMesh->ReadMeshData(r.myFile, r.myFileName);
        }
        // Met before: its stored block is skipped.
        p.myMesh = QR_Mesh::Find(locName);
        if (!r.U32(&locSize) || !r.Skip(locSize))
            return false;
    }
    else
        p.myMesh = QR_Mesh::Find(locName);
    return p.myMesh != nullptr || r.Damaged();
}

bool locReadTextureNames(locReader& r, QR_TemplatePart& p)
{
    if (!r.Count(&p.myNumTextureNames, MIN_TEXTURE_ENTRY_BYTES) || !r.U32(&p.myTextureWord))
        return false;
    if (p.myNumTextureNames == 0)
        return true;
    p.myTextureNames = new (std::nothrow) QR_TextureNames[p.myNumTextureNames];
    if (!p.myTextureNames)
        return r.Damaged();
    const QR_Surface* locSurface = p.myMesh ? p.myMesh->mySurface : nullptr;
    for (uint32_t j = 0; j < p.myNumTextureNames; j++)
    {
        QR_TextureNames& t = p.myTextureNames[j];
        uint32_t locCount;
        if (!r.U32(&t.myType) || !r.F32(&t.myFramesPerSecond) || !r.Count(&locCount, 1))
            return false;
        // Only texture and bump-map slots carry names.
        if (t.myType > QR_SURFACETEXTURETYPE_BUMPMAP)
            return r.Damaged();
        if (locCount)
        {
            t.myNames = new (std::nothrow) QR_FrameName[locCount];
            if (!t.myNames)
                return r.Damaged();
            t.myNumNames = locCount;
        }
        for (uint32_t k = 0; k < locCount; k++)
        {
            char locName[QR_TemplateObject::NAME_SIZE];
            if (!r.Name(locName))
                return false;
            t.myNames[k] = locName;
        }
        // The entries override the mesh surface's slots one for one.
        if (p.myMesh &&
            (!locSurface || j >= locSurface->myNumTextureNames || locSurface->myTextureNames[j].myType != t.myType))
            return r.Damaged();
    }
    return true;
}

bool locReadPart(locReader& r, QR_TemplatePart& p, uint32_t aPart, uint32_t aNumParts)
{
    char locName[QR_TemplateObject::NAME_SIZE];
    if (!r.Name(locName))
        return false;
    p.myName = locCopy(locName);
    if (!p.myName || !r.F32(&p.myMaxDistanceSquared) || !r.Raw(p.myMatrix.myMatrix, 64) || !r.I32(&p.mySkinGroup) ||
        !r.Count(&p.myNumStates, MIN_STATE_BYTES))
        return false;
    if (p.myNumStates)
    {
        p.myStates = new (std::nothrow) QR_TemplateState[p.myNumStates];
        if (!p.myStates)
            return r.Damaged();
        for (uint32_t k = 0; k < p.myNumStates; k++)
            if (!locReadState(r, p.myStates[k], aPart, p.myName, aNumParts, p.myNumStates))
                return false;
    }
    return locReadMesh(r, p) && locReadTextureNames(r, p);
}

bool locReadHalo(locReader& r, QR_Light& l)
{
    char locSurface[QR_TemplateObject::NAME_SIZE], locTexture[QR_TemplateObject::NAME_SIZE];
    if (!r.Name(locSurface))
        return false;
    if (!locSurface[0])
        return true;
    if (!r.Name(locTexture))
        return false;
    l.myHalo = QR_Surface::CreateInstanceWithTexture(locSurface, locTexture);
    return l.myHalo != nullptr; // the surface or texture layer's code stays
}

bool locReadLight(locReader& r, QR_Light& l, uint32_t aNumParts)
{
    if (!r.U32(&l.myPartIndex) || !r.U32(&l.myType))
        return false;
    if ((l.myPartIndex != 0xFFFFFFFF && l.myPartIndex >= aNumParts) || l.myType > QR_LIGHT_SPOT)
        return r.Damaged();
    l.myLightMask = 2; // model lights form their own group
    if (!r.Raw(l.myColor, 12) || !r.OptionalPath(&l.myMotionPath) || !r.OptionalPath(&l.myColorPath) ||
        !r.OptionalPath(&l.myRangePath))
        return false;
    switch (l.myType)
    {
    case QR_LIGHT_DIRECTIONAL:
        if (!r.Raw(l.myDirection, 12))
            return false;
        break;
    case QR_LIGHT_POINT:
        if (!r.Raw(l.myPosition, 12) || !r.F32(&l.myRange) || !locReadHalo(r, l))
            return false;
        break;
    case QR_LIGHT_SPOT:
        if (!r.Raw(l.myPosition, 12) || !r.Raw(l.myDirection, 12) || !r.F32(&l.myRange) ||
            !r.F32(&l.myConeValues[0]) || !r.F32(&l.myConeValues[1]) || !r.F32(&l.myFallOff) || !locReadHalo(r, l))
            return false;
        break;
    default: // type 2 has no fields, as the editor writes it
        break;
    }
    return r.U32(&l.myStateId);
}

// Consecutive parts of one skin group are drawn as one mesh whose bones fill the palette.
bool locSkinRunsFit(const QR_TemplatePart* aParts, uint32_t aNumParts)
{
    uint32_t locRun = 0;
    for (uint32_t i = 0; i < aNumParts; i++)
    {
        bool locSame = i > 0 && aParts[i].mySkinGroup >= 0 && aParts[i].mySkinGroup == aParts[i - 1].mySkinGroup;
        locRun = locSame ? locRun + 1 : 1;
        if (aParts[i].mySkinGroup >= 0 && locRun > QR_MAXBONEMATRICES)
            return false;
    }
    return true;
}
// An array of aCount records for the reader to fill, or false (the count set to 0) when it
// cannot be had.
template <typename T>
bool locNewRecords(locReader& r, T** anArray, uint32_t* aCount)
{
    if (*aCount == 0)
        return true;
    *anArray = new (std::nothrow) T[*aCount];
    if (*anArray)
        return true;
    *aCount = 0;
    return r.Damaged();
}

bool locReadParts(locReader& r, QR_TemplateObject& t)
{
    if (!r.Count(&t.myNumParts, MIN_PART_BYTES) || !locNewRecords(r, &t.myParts, &t.myNumParts))
        return false;
    for (uint32_t i = 0; i < t.myNumParts; i++)
        if (!locReadPart(r, t.myParts[i], i, t.myNumParts))
            return false;
    return t.myNumParts == 0 || locSkinRunsFit(t.myParts, t.myNumParts) || r.Damaged();
}

bool locReadLinks(locReader& r, QR_TemplateObject& t)
{
    if (!r.Count(&t.myNumLinks, MIN_LINK_BYTES))
    {
        t.myNumLinks = 0;
        return false;
    }
    if (!locNewRecords(r, &t.myLinks, &t.myNumLinks))
        return false;
    for (uint32_t i = 0; i < t.myNumLinks; i++)
    {
        QR_ParticleLink& l = t.myLinks[i];
        char locName[QR_TemplateObject::NAME_SIZE];
        if (!r.U32(&l.myPartIndex) || !r.Name(locName))
            return false;
        if (l.myPartIndex != 0xFFFFFFFF && l.myPartIndex >= t.myNumParts)
            return r.Damaged();
        l.myDefinition = QR_SharedParticleData::Acquire(locName);
        if (!l.myDefinition || !r.Particles(l.myDefinition) || !r.U32(&l.myStateId))
            return false;
    }
    return true;
}

bool locReadExpressions(locReader& r, QR_TemplateObject& t)
{
    uint32_t locNumStrings;
    if (!r.Count(&locNumStrings, 1))
        return false;
    if (!locNumStrings)
        return true;
    uint32_t locIgnored;
    if (!r.U32(&locIgnored))
        return false;
    if (locNumStrings > r.Left())
        return r.Damaged();
    t.myExpressions = new (std::nothrow) char*[locNumStrings]();
    if (!t.myExpressions)
        return r.Damaged();
    for (; t.myNumExpressions < locNumStrings; t.myNumExpressions++)
    {
        char locText[QR_TemplateObject::EXPRESSION_SIZE];
        if (!r.String(locText, sizeof(locText)))
            return false;
        if (!(t.myExpressions[t.myNumExpressions] = locCopy(locText)))
            return r.Damaged();
    }
    return true;
}

bool locReadLights(locReader& r, QR_TemplateObject& t)
{
    if (!r.Count(&t.myNumLights, MIN_LIGHT_BYTES))
    {
        t.myNumLights = 0;
        return false;
    }
    if (!locNewRecords(r, &t.myLights, &t.myNumLights))
        return false;
    for (uint32_t i = 0; i < t.myNumLights; i++)
        if (!locReadLight(r, t.myLights[i], t.myNumParts))
            return false;
    return true;
}
} // namespace

bool QR_TemplateObject::LoadQRB()
{
    myLoadCount++;
    QF_File locFile;
    if (!locFile.Open(myName, QF_READ))
    {
        QR_Error::SetCode(QR_ERROR_MODEL_OPEN);
        QR_Error::Printf("%s", myName);
        return false;
    }
    locReader r(locFile, myName);
    uint32_t locMagic = 0;
    if (!locFile.ReadU32(&locMagic) || locMagic != ('Q' | 'R' << 8 | 'B' << 16 | 9u << 24))
    {
        QR_Error::SetCode(QR_ERROR_MODEL_VERSION);
        QR_Error::Printf("%s", myName);
        return false;
    }
    if (!r.F32(&myBoundRadius) || !r.Raw(myBoundCentre, 12))
        return false;
    return locReadParts(r, *this) && locReadLinks(r, *this) && locReadExpressions(r, *this) &&
           locReadLights(r, *this);
}
