// What tests reach of a sound editor beside its pane: the steps it logged, the sound it plays,
// the graph's mapping and how many editors are alive.
#pragma once

#include "velkeditor/qs_soundeditor.h"

class QS_SoundEditorProbe
{
public:
    static int GetEditorCount() { return QS_SoundEditor::ourEditorCount; }
    static void GraphToPixel(float aDistance, float aVolume, int* anX, int* aY) { QS_SoundEditor::GraphToPixel(aDistance, aVolume, anX, aY); }
    static void PixelToGraph(int anX, int aY, float* aDistance, float* aVolume) { QS_SoundEditor::PixelToGraph(anX, aY, aDistance, aVolume); }

    explicit QS_SoundEditorProbe(VelkEditor* anEditor) : myEditor(*static_cast<QS_SoundEditor*>(anEditor)) {}
    const std::vector<QC_String>& GetLog() const { return myEditor.myLog; }
    QS2_Sound* GetSound() const { return myEditor.mySound; }
    QS2_SoundTemplate* GetTemplate() const { return myEditor.myTemplate; }
    void LoadSound() { myEditor.LoadSound(); }
    void PlaySound() { myEditor.PlaySound(); }

private:
    QS_SoundEditor& myEditor;
};
