// The sound fall-off editor: plots the volume-against-distance curve of every
// file of a "QS_Sound" instance, lets the user pick and drag the control
// points, and plays the sound at the distance under the pointer. What it did
// is kept as a short log drawn under the graph.
#pragma once

#include "velkeditor/velk_editor.h"

#include "qcommon/qc_string.h"

#include <vector>

class QD_Factory;
class QD_Font;
class QD_Line;
class QDGDI_Window;
class QS2_Sound;
class QS2_SoundTemplate;

class QS_SoundEditor : public VelkEditor
{
public:
    // Null when the plot cannot be made (the factory then answers no editor);
    // without a sound device it opens and says so when asked to load or play.
    // The window is not owned and must outlive the editor.
    static QS_SoundEditor* Create(VelkType* anInstance, QDGDI_Window* aWindow);
    ~QS_SoundEditor() override;

    void SelectInstance(VelkType* anInstance) override;
    void Draw(bool aClearFlag) override;
    EditorAction OnLeftButton(int anX, int anY, bool aShiftFlag) override;
    EditorAction OnRightButton(int anX, int anY, bool aShiftFlag, bool aControlFlag) override;
    EditorAction OnKeyUp(int aVirtualKey) override;
    VelkType* GetSelectedInstance() override { return mySelectedPoint; }
    void OnIdle() override;
    bool OnInstanceRemoved(VelkType* anInstance) override;

private:
    friend class QS_SoundEditorProbe; // what tests read of the log, the sound and the editors alive
    // Rebuilds the template and the sound from the instance, logging each step.
    void LoadSound();
    // Plays the loaded sound once at the graph distance of the pointer.
    void PlaySound();
    // The graph: distance d and volume v at pixel (64 + d, 150 + (1 - v) * 200).
    static void GraphToPixel(float aDistance, float aVolume, int* anX, int* aY);
    static void PixelToGraph(int anX, int aY, float* aDistance, float* aVolume);

    QS_SoundEditor(VelkType* anInstance, QDGDI_Window* aWindow);
    bool Init();
    void ReleaseSound();
    void Log(const char* aFormat, ...);
    void DrawText(float aDistance, float aVolume, const char* aText);

    QDGDI_Window* myWindow;
    QD_Factory* myPlot = nullptr;
    QD_Line* myLine = nullptr;
    QD_Font* myFont = nullptr;
    VelkType* mySelectedPoint = nullptr;   // a "QS_DistanceVolume" instance, not owned
    std::vector<QC_String> myLog;
    QS2_SoundTemplate* myTemplate = nullptr;   // a reference is held
    QS2_Sound* mySound = nullptr;              // owned through the engine

    static int ourEditorCount; // the first editor makes the sound engine, the last destroys it
};
