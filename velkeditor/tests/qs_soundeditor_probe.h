// What tests read of a sound editor beside its pane: the steps it logged, the sound it plays
// and how many editors are alive.
#pragma once

#include "velkeditor/qs_soundeditor.h"

class QS_SoundEditorProbe
{
public:
    static int GetEditorCount() { return QS_SoundEditor::ourEditorCount; }

    explicit QS_SoundEditorProbe(const VelkEditor* anEditor) : myEditor(*static_cast<const QS_SoundEditor*>(anEditor)) {}
    const std::vector<QC_String>& GetLog() const { return myEditor.myLog; }
    QS2_Sound* GetSound() const { return myEditor.mySound; }

private:
    const QS_SoundEditor& myEditor;
};
