// What tests and benches reach of the layout and skin editors that the program only draws.
#pragma once

#include "va_velkeditors/vave_guieditor.h"
#include "va_velkeditors/vave_guiskineditor.h"

class VAVE_GuiEditorProbe
{
public:
    static int GetGridSize() { return VAVE_GuiEditor::ourGridSize; }
    static void SetGridSize(int aSize) { VAVE_GuiEditor::ourGridSize = aSize < 100 ? 100 : aSize; }
    static int ToUnitsX(int aPixels) { return VAVE_GuiEditor::ToUnitsX(aPixels); }
    static int ToUnitsY(int aPixels) { return VAVE_GuiEditor::ToUnitsY(aPixels); }
    static int ToPixelsX(int aUnits) { return VAVE_GuiEditor::ToPixelsX(aUnits); }
    static int ToPixelsY(int aUnits) { return VAVE_GuiEditor::ToPixelsY(aUnits); }
    static int HitTest(int aPointX, int aPointY, int x, int y, int w, int h) { return VAVE_GuiEditor::HitTest(aPointX, aPointY, x, y, w, h); }
    static int RoundToGrid(int aValue, int aGrid) { return VAVE_GuiEditor::RoundToGrid(aValue, aGrid); }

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
    static void SetView(int aZoom, int anOffsetX, int anOffsetY) { VAVE_GuiSkinEditor::SetView(aZoom, anOffsetX, anOffsetY); }
    static void ToTexture(int anX, int anY, int* aTexX, int* aTexZ) { VAVE_GuiSkinEditor::ToTexture(anX, anY, aTexX, aTexZ); }
    static bool Normalise(VelkType* aPrefab, int aWidth, int aHeight) { return VAVE_GuiSkinEditor::Normalise(aPrefab, aWidth, aHeight); }

    explicit VAVE_GuiSkinEditorProbe(const VelkEditor* anEditor) : myEditor(*static_cast<const VAVE_GuiSkinEditor*>(anEditor)) {}
    VelkType* GetSelectedPrefab() const { return myEditor.mySelected; }
    int GetMode() const { return myEditor.myMode; }

private:
    const VAVE_GuiSkinEditor& myEditor;
};
