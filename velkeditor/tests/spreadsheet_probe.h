// What tests and benches read of a spreadsheet editor: the grid it draws and the state its
// slots work on, which the program itself only shows in the pane.
#pragma once

#include "velkeditor/spreadsheeteditor2.h"

class SpreadSheetProbe
{
public:
    explicit SpreadSheetProbe(const SpreadSheetEditor2* aSheet) : mySheet(*aSheet) {}

    // Process-wide, kept from one spreadsheet to the next. Pixels.
    static int GetCellWidth() { return SpreadSheetEditor2::ourCellWidth; }
    static int GetCellHeight() { return SpreadSheetEditor2::ourCellHeight; }
    static bool GetExpandNestedMembers() { return SpreadSheetEditor2::ourExpandNestedFlag; }
    // Back to the start values (256 x 16, nesting off).
    static void ResetSharedState()
    {
        SpreadSheetEditor2::ourCellWidth = 256;
        SpreadSheetEditor2::ourCellHeight = 16;
        SpreadSheetEditor2::ourExpandNestedFlag = false;
    }

    static QC_String GetCellText(const SpreadSheetCell& aCell) { return SpreadSheetEditor2::GetCellText(aCell); }

    VelkType* GetSelection() const { return mySheet.mySelection; }
    int GetNumRows() const { return (int)mySheet.myRows.size(); }
    const SpreadSheetRow& GetRow(int anIndex) const { return mySheet.myRows[anIndex]; }
    int GetNumColumns() const { return (int)mySheet.myColumnTitles.size(); }
    const QC_String& GetColumnTitle(int anIndex) const { return mySheet.myColumnTitles[anIndex]; }
    int GetColumnScroll() const { return mySheet.myColumnScroll; }
    int GetRowScroll() const { return mySheet.myRowScroll; }
    int GetSourceColumn() const { return mySheet.mySourceColumn; }
    bool IsConfirming() const { return mySheet.myConfirmFlag; }

private:
    const SpreadSheetEditor2& mySheet;
};
