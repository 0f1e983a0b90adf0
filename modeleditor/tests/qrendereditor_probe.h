// What tests read of a model editor that the program only shows in its view, its light and
// its tree, and the overlays they set up as the LightWave loaders do.
#pragma once

#include "modeleditor/qrendereditor.h"

class QRenderEditorProbe
{
public:
    explicit QRenderEditorProbe(QRenderEditor* anEditor) : myEditor(*anEditor) {}

    float GetCameraDistance() const { return myEditor.myCameraDistance; }
    float GetCameraHeading() const { return myEditor.myCameraHeading; }
    float GetCameraPitch() const { return myEditor.myCameraPitch; }
    const float* GetCameraTarget() const { return myEditor.myCameraTarget; }
    QR_Scene* GetLightScene() const { return myEditor.myLightScene; }
    uint32_t GetObjectColorIndex() const { return myEditor.myObjectColorIndex; }
    const QC_GrowingArray<QC_String>& GetExpandedItems() const { return myEditor.myExpandedItems; }
    bool FormatStatistics(char* aText, int aSize) const { return myEditor.FormatStatistics(aText, aSize); }
    bool SetBoneLines(const QRenderEditorBoneLine* l, uint32_t n) { return myEditor.SetBoneLines(l, n); }
    void SetLightVectorScale(float aScale) { myEditor.myLightVectorScale = aScale; }

private:
    QRenderEditor& myEditor;
};
