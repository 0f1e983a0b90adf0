// Placed objects: one animated instance of a template object with its own matrix, colour,
// per-part state machine (blends, overrides), emitters, expressions and light copies.
// Each frame the owner updates it and renders it into the current view.
#pragma once

#include <stdint.h>

#include "qrender/matrix44.h"
#include "qrender/qr_view.h"

class QR_Expression;
class QR_Light;
class QR_ParticleEmitter;
class QR_PoseBlend;
class QR_TemplateObject;

// What a placed object keeps of one template part; the view draws it as a QR_ViewPart.
class QR_PartInstance : public QR_ViewPart
{
public:
    QR_PartInstance();
    ~QR_PartInstance();
    QR_PartInstance(const QR_PartInstance&) = delete;
    QR_PartInstance& operator=(const QR_PartInstance&) = delete;

    float* myStateRates = nullptr;       // owned, one per state of the part
    QR_PoseBlend* myBlend = nullptr;     // owned, or null
    float* myRotationOverride = nullptr; // owned 3 x 3, or null
    float* myPositionOverride = nullptr; // owned 3 floats, or null
    uint32_t mySortKey = 0;              // negative (as signed) for transparent surfaces
    uint32_t myCurrentState = 0;
    uint32_t myPreviousState = 0;
    float myPreviousElapsed = 0.0f;
    uint32_t myColor = 0xFFFFFFFF; // 0xAARRGGBB; its alpha multiplies the object's
    bool myColorOverride = false;  // the part's RGB replaces the object's
};

class QR_MainObject
{
public:
    explicit QR_MainObject(QR_TemplateObject* aTemplate = nullptr);
    virtual ~QR_MainObject();
    QR_MainObject(const QR_MainObject&) = delete;
    QR_MainObject& operator=(const QR_MainObject&) = delete;

    // Acquires the template of that file and places it; null when either fails.
    static QR_MainObject* Create(const char* aFileName);
    // Only on an object without a template. False also when a part's surface cannot be had
    // (a texture that does not load, its error code set); the object is then still placed and
    // draws that part without its surface.
    bool SetTemplate(QR_TemplateObject* aTemplate);
    // State aStateId (0: the first state) on every part of that name (all parts for null).
    bool SetState(uint32_t aStateId, const char* aPartName = nullptr);
    // Parts once per renderer frame, lights on every call.
    void Update(const Matrix44& aParentMatrix);
    void UpdateIfShown();
    void UpdateScaled(float anX, float aY, float aZ);
    bool IsVisible() const;
    // Into the current view; the object must have been updated in this frame.
    void Render();
    void SetAlpha(uint8_t anAlpha, const char* aPartName = nullptr);
    // The model editor's tint, 0xRRGGBB, alpha kept: the object's colour, or with a part
    // name the colour of every part of that name (without regard to case), which then
    // overrides the object's.
    void SetColor(uint32_t aColor, const char* aPartName = nullptr);
    // Seconds of the first state aStateId of the matching parts at their slowest rate; -1.0
    // when no part matched.
    float GetStateLength(uint32_t aStateId, const char* aPartName = nullptr) const;
    void SetStateLength(float aLength, uint32_t aStateId, const char* aPartName = nullptr);
    bool SetPartPosition(float anX, float aY, float aZ, const char* aPartName);
    // A rotation (9 floats, rows) for the first part of that name, blended over aBlendTime.
    bool SetPartRotation(const float* aRotation, const char* aPartName, float aBlendTime);
    bool GetPartRotation(const char* aPartName, float* aRotationOut) const;

    Matrix44 myMatrix;
    int32_t myLastUpdateFrame;
    QR_PartInstance* myPartInstances = nullptr; // owned, one per template part
    uint32_t myNumPartInstances = 0;
    QR_ParticleEmitter** myEmitters = nullptr; // owned, one per link (null where none)
    uint32_t myNumEmitters = 0;
    QR_Expression** myExpressions = nullptr; // owned, one per text (null where it did not parse)
    char** myExpressionTexts = nullptr;      // owned copies the expressions were parsed from
    uint32_t myNumExpressions = 0;
    QR_Light* myLights = nullptr;       // owned copies; their halo is the template light's
    float* myLightStartTimes = nullptr; // renderer time each light was switched on; -1.0 off
    uint32_t myNumLights = 0;
    QR_TemplateObject* myTemplate = nullptr; // one reference
    uint32_t myColor = 0xFF000000;           // 0xAARRGGBB; alpha 0 hides the object
    uint32_t myLightMask = 0xFFFFFFFF;
    bool myDrawImmediately;
    uint32_t myTemplateLoadCount = 0; // of the template reading the instances were built from

private:
    // Builds everything again when the template was read again since (other parts, states,
    // lights); the const operations answer as for no part meanwhile.
    void Refresh();
    bool IsStale() const;
    bool Build();
    bool BuildParts();
    void BuildLinks();
    void BuildLights();
    void Clear();
    void SwitchState(uint32_t aPart, uint32_t aNewState, bool anIdGivenFlag, bool aSetStateFlag, float anOffset);
    bool LocalPose(uint32_t aPart, Matrix44& aPose) const;
    void StartBlend(uint32_t aPart, uint32_t aNewState, float anOffset);
    void UpdatePart(uint32_t aPart, const Matrix44& aParentMatrix);
    void UpdateLights(const Matrix44& aParentMatrix);
    void DrawImmediately(uint32_t aFirst, uint32_t aNumBones, uint32_t aColor, float aDistanceSquared);
    void SubmitPart(uint32_t aFirst, uint32_t aNumBones, float aDistanceSquared, QR_LightSet* aLights);
    int32_t FindPart(const char* aPartName) const;
};
