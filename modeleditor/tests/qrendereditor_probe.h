// What tests read of a model editor that the program only shows in its view, its light and
// its tree.
#pragma once

#include "modeleditor/qrendereditor.h"

class QRenderEditorProbe
{
public:
    explicit QRenderEditorProbe(const QRenderEditor* anEditor) : myEditor(*anEditor) {}

    float GetCameraDistance() const { return myEditor.myCameraDistance; }
    float GetCameraHeading() const { return myEditor.myCameraHeading; }
    float GetCameraPitch() const { return myEditor.myCameraPitch; }
    const float* GetCameraTarget() const { return myEditor.myCameraTarget; }
    QR_Scene* GetLightScene() const { return myEditor.myLightScene; }
    uint32_t GetObjectColorIndex() const { return myEditor.myObjectColorIndex; }
    const QC_GrowingArray<QC_String>& GetExpandedItems() const { return myEditor.myExpandedItems; }

private:
    const QRenderEditor& myEditor;
};
