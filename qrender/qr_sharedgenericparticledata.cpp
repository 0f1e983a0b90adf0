// The generic particle definition and its ".pe" reader: one keyed line per item in a fixed
// order, numbers in the C locale whatever the user's.
#include "qrender/qr_sharedgenericparticledata.h"

#include <new>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "qfile/render/qf_file.h"
#include "qrender/qr_error.h"
#include "qrender/qr_surface.h"
#include "qrender/qr_texture.h"

QR_SharedGenericParticleData::QR_SharedGenericParticleData()
    : myFadeDistanceSquared(1e15f)
    , myOrigin(QR_PARTICLEORIGIN_POINT)
    , myParticleType(QR_PARTICLETYPE_CAMERAFACING)
    , myRotation(QR_PARTICLEROTATION_NONE)
    , mySpawnCap(DEFAULT_SPAWN_CAP)
{
}

QR_SharedGenericParticleData::~QR_SharedGenericParticleData()
{
    delete mySurfaceInstance;
    delete[] myPhases;
    delete[] myFrames;
}

bool QR_ParticleBudget::Take(uint64_t aMore, uint32_t aCode, const char* aFileName)
{
    if (aMore <= MAX_PARTICLES - myParticles)
    {
        myParticles += aMore;
        return true;
    }
    QR_Error::SetCode(aCode);
    QR_Error::Printf("%s: its emitters would keep more than the %llu particles a model may", aFileName,
                     (unsigned long long)MAX_PARTICLES);
    return false;
}

uint32_t QR_SharedGenericParticleData::ParseBlendMode(const char* aWord)
{
    static const char* const locWords[] = {"SET", "ADD", "MOD", "APPDEFINED"};
    for (uint32_t i = 0; i < 4; i++)
        if (strcasecmp(aWord, locWords[i]) == 0)
            return i;
    return QR_PARTICLEBLEND_INVALID;
}

namespace
{
// The shared keyed line reader, recording error 10 at a key that does not match.
class locLineReader
{
public:
    explicit locLineReader(QF_File& aFile) : myReader(aFile, 256) {}

    const char* Next(const char* aKey)
    {
        const char* locValue = myReader.Next(aKey);
        if (!locValue)
            QR_Error::SetCode(QR_ERROR_PARTICLE_SYNTAX);
        return locValue;
    }
    uint32_t BytesLeft() const { return myReader.BytesLeft(); }

private:
    QR_ParticleLineReader myReader;
};

bool locFail()
{
    QR_Error::SetCode(QR_ERROR_PARTICLE_SYNTAX);
    return false;
}

// "WORLD" 0, "EMITTOR" 1.
bool locReadSpace(const char* aValue, uint8_t* aSpace)
{
    if (strcasecmp(aValue, "WORLD") == 0)
        *aSpace = 0;
    else if (strcasecmp(aValue, "EMITTOR") == 0)
        *aSpace = 1;
    else
        return locFail();
    return true;
}

// "%f %f %s": the bounds and a blend mode that must be one of the four.
bool locReadPhaseRange(const char* aValue, float* aMin, float* aMax, uint32_t* aBlend)
{
    char locWord[256] = "";
    QR_ParticleScanner(aValue).Float(aMin).Float(aMax).Word(locWord, sizeof(locWord));
    *aBlend = QR_SharedGenericParticleData::ParseBlendMode(locWord);
    return *aBlend != QR_PARTICLEBLEND_INVALID || locFail();
}

bool locReadPhaseAlpha(const char* aValue, float* aMin, float* aMax, uint32_t* aBlend)
{
    char locWord[256] = "";
    int32_t locMin = 0, locMax = 0;
    QR_ParticleScanner(aValue).Int(&locMin).Int(&locMax).Word(locWord, sizeof(locWord));
    *aMin = (float)locMin;
    *aMax = (float)locMax;
    *aBlend = QR_SharedGenericParticleData::ParseBlendMode(locWord);
    return *aBlend != QR_PARTICLEBLEND_INVALID || locFail();
}

uint32_t locReadFlags(const char* aValue)
{
    uint32_t locFlags = 0;
    if (strstr(aValue, "EMITTORSPACE"))
        locFlags |= QR_PARTICLEFLAG_EMITTORSPACE;
    if (strstr(aValue, "TEXTUREANIMATED"))
        locFlags |= QR_PARTICLEFLAG_TEXTUREANIMATED;
    if (strstr(aValue, "ENABLED"))
        locFlags |= QR_PARTICLEFLAG_ENABLED;
    if (strstr(aValue, "GLOBAL"))
        locFlags |= QR_PARTICLEFLAG_GLOBAL;
    return locFlags;
}

// "POINT", or a shape word and its extents.
bool locReadOrigin(const char* aValue, QR_SharedGenericParticleData& d)
{
    static const struct
    {
        const char* myWord;
        uint32_t myOrigin;
        int myNumExtents;
    } locShapes[] = {{"RECTANGLE ", QR_PARTICLEORIGIN_RECTANGLE, 2},
                     {"CIRCLE ", QR_PARTICLEORIGIN_CIRCLE, 2},
                     {"BOX ", QR_PARTICLEORIGIN_BOX, 3},
                     {"SPHERE ", QR_PARTICLEORIGIN_SPHERE, 3}};
    float* e = d.myOriginExtents;
    if (strcasecmp(aValue, "POINT") == 0)
    {
        d.myOrigin = QR_PARTICLEORIGIN_POINT;
        return true;
    }
    for (const auto& locShape : locShapes)
        if (const char* locRest = QR_ParticleAfterWord(aValue, locShape.myWord))
        {
            d.myOrigin = locShape.myOrigin;
            QR_ParticleScanner locScanner(locRest);
            for (int i = 0; i < locShape.myNumExtents; i++)
                locScanner.Float(&e[i]);
            // The file holds full sizes for rectangles and boxes, radii for circles and spheres.
            if (d.myOrigin == QR_PARTICLEORIGIN_RECTANGLE || d.myOrigin == QR_PARTICLEORIGIN_BOX)
                for (int i = 0; i < 3; i++)
                    e[i] *= 0.5f;
            return true;
        }
    return locFail();
}

bool locReadType(const char* aValue, uint32_t* aType)
{
    if (strcasecmp(aValue, "CAMERAFACING") == 0)
        *aType = QR_PARTICLETYPE_CAMERAFACING;
    else if (strcasecmp(aValue, "3D") == 0)
        *aType = QR_PARTICLETYPE_3D;
    else if (strcasecmp(aValue, "STREAK") == 0)
        *aType = QR_PARTICLETYPE_STREAK;
    else
        return locFail();
    return true;
}

// The frames of an animated texture: they run over frame 0 of slot 0, left to right, then
// downwards.
bool locReadAnimationFrames(locLineReader& aReader, QR_SharedGenericParticleData& d)
{
    const char* v;
    int32_t locCount, locWidth, locHeight;
    if (!(v = aReader.Next("NUMTEXTURES ")))
        return false;
    locCount = QR_ParticleScanner::ToInt(v);
    if (!(v = aReader.Next("PARTICLEWIDTH ")))
        return false;
    locWidth = QR_ParticleScanner::ToInt(v);
    if (!(v = aReader.Next("PARTICLEHEIGHT ")))
        return false;
    locHeight = QR_ParticleScanner::ToInt(v);
    if (!(v = aReader.Next("ANIMTIME ")))
        return false;
    float locFrameTime = QR_ParticleScanner::ToFloat(v);
    if (locCount <= 0 || locWidth <= 0 || locHeight <= 0 || !(locFrameTime > 0.0f))
        return locFail();
    d.myFramesPerSecond = 1.0f / locFrameTime;

    QR_SurfaceInstance* s = d.mySurfaceInstance;
    if (s->myNumTextures == 0 || s->myTextures[0].myNumFrames == 0 || !s->myTextures[0].myFrames[0])
        return locFail();
    const QR_Texture* t = s->myTextures[0].myFrames[0];
    int64_t W = t->mySourceWidth, H = t->mySourceHeight;
    if (W <= 0 || H <= 0)
        return locFail();
    // More frames than rows of the texture hold run past its bottom: refused before
    // anything is allocated.
    if ((uint64_t)locCount > QR_SharedGenericParticleData::MAX_FRAMES ||
        !QR_ParticleFramesMayFit(W, H, locWidth, locHeight, (uint32_t)locCount))
        return locFail();
    d.myFrames = new (std::nothrow) QR_ParticleFrame[locCount];
    if (!d.myFrames)
        return locFail();
    d.myNumFrames = (uint32_t)locCount;
    return QR_LayoutParticleFrames(W, H, locWidth, locHeight, d.myNumFrames, d.myFrames) || locFail();
}

// The surface and its texture, then the frames over it: the animation's, or the whole
// texture as one.
bool locReadSurface(locLineReader& aReader, QR_SharedGenericParticleData& d)
{
    const char* v;
    if (!(v = aReader.Next("SURFACE ")))
        return false;
    char locSurface[256];
    strcpy(locSurface, v);
    if (!(v = aReader.Next("TEXTURE ")))
        return false;
    d.mySurfaceInstance = QR_Surface::CreateInstanceWithTexture(locSurface, v);
    if (!d.mySurfaceInstance)
        return false; // the surface or texture layer's code stays
    if (d.myFlags & QR_PARTICLEFLAG_TEXTUREANIMATED)
        return locReadAnimationFrames(aReader, d);
    d.myFrames = new (std::nothrow) QR_ParticleFrame[1];
    if (!d.myFrames)
        return locFail();
    d.myNumFrames = 1;
    QR_SetWholeParticleFrame(d.myFrames[0]);
    return true;
}

bool locReadRotation(const char* aValue, QR_SharedGenericParticleData& d)
{
    const char* locRest;
    if (strcasecmp(aValue, "NONE") == 0)
        d.myRotation = QR_PARTICLEROTATION_NONE;
    else if (strcasecmp(aValue, "RANDOMONCE") == 0)
        d.myRotation = QR_PARTICLEROTATION_RANDOMONCE;
    else if ((locRest = QR_ParticleAfterWord(aValue, "SPEED ")))
    {
        d.myRotation = QR_PARTICLEROTATION_SPEED;
        QR_ParticleScanner(locRest).Float(&d.myRotationSpeedMin).Float(&d.myRotationSpeedMax);
    }
    else if ((locRest = QR_ParticleAfterWord(aValue, "RANDOMDIR ")))
    {
        d.myRotation = QR_PARTICLEROTATION_RANDOMDIR;
        QR_ParticleScanner(locRest).Float(&d.myRotationSpeedMin).Float(&d.myRotationSpeedMax);
    }
    else
        return locFail();
    return true;
}

const char* const locVelocityKeys[3] = {"VELX ", "VELY ", "VELZ "};

// The times, and a particle's velocity, size and alpha at its birth.
bool locReadBirth(locLineReader& aReader, QR_SharedGenericParticleData& d)
{
    const char* v;
    if (!(v = aReader.Next("TOTALTIME ")))
        return false;
    d.myTotalTime = QR_ParticleScanner::ToFloat(v);
    if (!(v = aReader.Next("SPAWNTIME ")))
        return false;
    d.mySpawnTime = QR_ParticleScanner::ToFloat(v);
    if (!(d.mySpawnTime > 0.0f))
        return locFail(); // emitters divide by it

    if (!(v = aReader.Next("SPACE ")) || !locReadSpace(v, &d.myVelocitySpace))
        return false;
    for (int i = 0; i < 3; i++)
    {
        if (!(v = aReader.Next(locVelocityKeys[i])))
            return false;
        QR_ParticleScanner(v).Float(&d.myVelocityMin[i]).Float(&d.myVelocityMax[i]);
    }
    if (!(v = aReader.Next("SIZE ")))
        return false;
    QR_ParticleScanner(v).Float(&d.mySizeMin).Float(&d.mySizeMax);
    if (!(v = aReader.Next("ALPHA ")))
        return false;
    // Signed, as the editor writes them: -100 stays -100.
    int32_t locAlphaMin = 0, locAlphaMax = 0;
    QR_ParticleScanner(v).Int(&locAlphaMin).Int(&locAlphaMax);
    d.myAlphaMin = (float)locAlphaMin;
    d.myAlphaMax = (float)locAlphaMax;
    return true;
}

bool locReadPhase(locLineReader& aReader, QR_ParticlePhase& ph)
{
    const char* v;
    if (!(v = aReader.Next("LENGTH ")))
        return false;
    ph.myLength = QR_ParticleScanner::ToFloat(v);
    if (!(v = aReader.Next("SPACE ")) || !locReadSpace(v, &ph.mySpace))
        return false;
    for (int i = 0; i < 3; i++)
        if (!(v = aReader.Next(locVelocityKeys[i])) ||
            !locReadPhaseRange(v, &ph.myVelocityMin[i], &ph.myVelocityMax[i], &ph.myVelocityBlend[i]))
            return false;
    if (!(v = aReader.Next("SIZE ")) || !locReadPhaseRange(v, &ph.mySizeMin, &ph.mySizeMax, &ph.mySizeBlend))
        return false;
    return (v = aReader.Next("ALPHA ")) && locReadPhaseAlpha(v, &ph.myAlphaMin, &ph.myAlphaMax, &ph.myAlphaBlend);
}

bool locReadPhases(locLineReader& aReader, QR_SharedGenericParticleData& d)
{
    const char* v;
    if (!(v = aReader.Next("NUM_PHASES ")))
        return false;
    int32_t locNumPhases = QR_ParticleScanner::ToInt(v);
    // A phase is seven lines of at least two bytes each.
    if (locNumPhases < 0 || (uint64_t)locNumPhases * 14 > aReader.BytesLeft() + 1)
        return locFail();
    d.myPhases = new (std::nothrow) QR_ParticlePhase[locNumPhases ? locNumPhases : 1]();
    if (!d.myPhases)
        return locFail();
    d.myNumPhases = (uint32_t)locNumPhases;
    d.myTotalLength = 0.0f;
    for (uint32_t p = 0; p < d.myNumPhases; p++)
    {
        if (!locReadPhase(aReader, d.myPhases[p]))
            return false;
        d.myTotalLength += d.myPhases[p].myLength;
    }
    return true;
}

} // namespace

bool QR_SharedGenericParticleData::Load(QF_File& aFile)
{
    locLineReader locReader(aFile);
    const char* v;
    if (!(v = locReader.Next("FLAGS")))
        return false;
    myFlags = locReadFlags(v);
    if (!(v = locReader.Next("RADIUS ")))
        return false;
    myRadius = QR_ParticleScanner::ToFloat(v);
    if (!(v = locReader.Next("EMITORIGIN ")) || !locReadOrigin(v, *this))
        return false;
    if (!(v = locReader.Next("TYPE ")) || !locReadType(v, &myParticleType))
        return false;
    if (!locReadSurface(locReader, *this))
        return false;
    if (!(v = locReader.Next("TEXTUREROTATION ")) || !locReadRotation(v, *this))
        return false;
    if (!locReadBirth(locReader, *this) || !locReadPhases(locReader, *this))
        return false;

    // The ring of an emitter holds a particle's life over the spawn time; a ring of none
    // (the emitter divides by it) is refused, and one larger than a model may keep.
    float locCapacity = myTotalLength / mySpawnTime;
    if (!(locCapacity >= 1.0f))
        return locFail();
    char locFileName[NAME_SIZE + 3];
    snprintf(locFileName, sizeof(locFileName), "%s.pe", myName ? myName : "");
    QR_ParticleBudget locBudget;
    if (!locBudget.Take(locCapacity < 1e18f ? (uint64_t)locCapacity : UINT64_MAX, QR_ERROR_PARTICLE_SYNTAX, locFileName))
        return false;
    myCapacity = (uint32_t)locCapacity;
    mySpawnCap = myCapacity < DEFAULT_SPAWN_CAP ? myCapacity : DEFAULT_SPAWN_CAP;
    return true;
}
