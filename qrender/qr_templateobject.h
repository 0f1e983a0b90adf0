// Template objects: one model as stored in a ".qrb" file (parts with their animation states
// and meshes, particle-emitter links, expression texts, lights), shared by normalised name
// through a process-wide list and reference-counted. Placed objects (qr_mainobject) use them.
#pragma once

#include <stdint.h>

#include "qrender/matrix44.h"
#include "qcommon/qc_registry.h"
#include "qrender/qr_splinepath.h"

class QF_File;
class QR_Light;
class QR_Mesh;
class QR_SharedParticleData;
struct QR_TextureNames;

// One animation state of a part.
struct QR_TemplateState
{
    QR_TemplateState() = default;

    uint32_t myId = 0;
    float myBlendTime = 0.0f; // seconds; changes from a state of the same parent blend over it
    QR_SplinePath myPath;     // the part's motion; its rate and loop flag are the state's
    float myDuration = 0.0f;  // seconds until myNextState
    int32_t myNextState = 0;  // -1: never ends; -2: back to the remembered previous state
    int32_t myParent = 0;     // part index, or -1: the placed object's matrix
    bool myRestarts = false;  // a return through -2 starts the path again
    bool myIsVisible = false;
    bool myIsRemembered = false;
};

class QR_TemplatePart
{
public:
    QR_TemplatePart();
    // Frees the name, releases the mesh, destroys the states and texture-name entries.
    ~QR_TemplatePart();
    QR_TemplatePart(const QR_TemplatePart&) = delete;
    QR_TemplatePart& operator=(const QR_TemplatePart&) = delete;

    char* myName = nullptr;               // owned
    QR_TemplateState* myStates = nullptr; // owned
    uint32_t myNumStates = 0;
    QR_Mesh* myMesh = nullptr;  // one reference, or null
    float myMaxDistanceSquared; // drawn below it, fading beyond 0.4 of it
    int32_t mySkinGroup = -1;   // consecutive parts of one group >= 0 draw as one skinned mesh
    Matrix44 myMatrix;          // rest transform
    uint32_t myNumTextureNames = 0;
    uint32_t myTextureWord = 0;
    QR_TextureNames* myTextureNames = nullptr; // owned, overrides of the mesh surface's slots
};

struct QR_ParticleLink
{
    QR_ParticleLink() = default;
    ~QR_ParticleLink();
    QR_ParticleLink(const QR_ParticleLink&) = delete;
    QR_ParticleLink& operator=(const QR_ParticleLink&) = delete;

    QR_SharedParticleData* myDefinition = nullptr; // one reference
    uint32_t myStateId = 0;                        // the emitter runs while its part is in this state
    uint32_t myPartIndex = 0xFFFFFFFF;             // -1: the object itself
};

class QR_TemplateObject : public QC_Registered<QR_TemplateObject>
{
public:
    static constexpr uint32_t NAME_SIZE = 256;
    static constexpr uint32_t EXPRESSION_SIZE = 1024;

    // The listed template of that normalised name with its count raised, or one read from
    // the file of that name. Null on failure, with the error code and text set: 7 the file
    // does not open, 8 not a version-9 model, 24 damaged data, or the code of the mesh,
    // surface or particle layer that failed.
    static QR_TemplateObject* Acquire(const char* aFileName);
    // A new, empty template (nothing read); null when the name is listed.
    static QR_TemplateObject* Create(const char* aName);
    // Empties every template and reads it again, in list order; false at the first failure,
    // the later templates left empty.
    static bool ReloadAll();

    bool LoadQRB();
    void Release() { QC_Registered::Release(this); }
    float GetBoundRadius() const { return myBoundRadius; }

    float myBoundCentre[3] = {0.0f, 0.0f, 0.0f};
    float myBoundRadius = 1.0f;
    QR_TemplatePart* myParts = nullptr; // owned
    uint32_t myNumParts = 0;
    QR_ParticleLink* myLinks = nullptr; // owned, or null
    uint32_t myNumLinks = 0;
    QR_Light* myLights = nullptr; // owned, or null
    uint32_t myNumLights = 0;
    char** myExpressions = nullptr; // owned texts, or null
    uint32_t myNumExpressions = 0;
    // Raised by every load, so that placed objects built on an earlier reading rebuild
    // their part instances.
    uint32_t myLoadCount = 0;

private:
    friend class QC_Registered<QR_TemplateObject>;
    explicit QR_TemplateObject(const char* aNormalisedName);
    ~QR_TemplateObject();
    QR_TemplateObject(const QR_TemplateObject&) = delete;
    QR_TemplateObject& operator=(const QR_TemplateObject&) = delete;
    void Empty();
};
