// What tests and benches read of the layout and skin editors that the program only draws.
#pragma once

#include "va_velkeditors/vave_guieditor.h"
#include "va_velkeditors/vave_guiskineditor.h"

class VAVE_GuiEditorProbe
{
public:
    static int GetGridSize() { return VAVE_GuiEditor::ourGridSize; }
    static void SetGridSize(int aSize) { VAVE_GuiEditor::ourGridSize = aSize < 100 ? 100 : aSize; }

    explicit VAVE_GuiEditorProbe(const VelkEditor* anEditor) : myEditor(*static_cast<const VAVE_GuiEditor*>(anEditor)) {}
    bool IsGridOn() const { return myEditor.myGridFlag; }
    int GetNumSkins() const { return myEditor.mySkins.myCount; }

private:
    const VAVE_GuiEditor& myEditor;
};

class VAVE_GuiSkinEditorProbe
{
public:
    static int GetZoom() { return VAVE_GuiSkinEditor::ourZoom; }
    static int GetOffsetX() { return VAVE_GuiSkinEditor::ourOffsetX; }
    static int GetOffsetY() { return VAVE_GuiSkinEditor::ourOffsetY; }

    explicit VAVE_GuiSkinEditorProbe(const VelkEditor* anEditor) : myEditor(*static_cast<const VAVE_GuiSkinEditor*>(anEditor)) {}
    VelkType* GetSelectedPrefab() const { return myEditor.mySelected; }

private:
    const VAVE_GuiSkinEditor& myEditor;
};
