// The common part of the editor's modal dialogs: a control table run through
// platform/ui, with the handlers the dialog classes fill in.
#pragma once

#include "platform/ui/ui_dialog.h"
#include "qcommon/qc_list.h"
#include "qcommon/qc_string.h"

#include <algorithm>
#include <array>
#include <cstddef>

class CDlgBase
{
public:
    explicit CDlgBase(const UI_DialogTemplate& aTemplate);
    virtual ~CDlgBase();
    CDlgBase(const CDlgBase&) = delete;
    CDlgBase& operator=(const CDlgBase&) = delete;

    // Runs the dialog modally over its parent (or none); UI_IDOK or UI_IDCANCEL.
    int DoModal(CDlgBase* aParent = nullptr);

    // A name that the saved file reads back as one word: nothing below 33, no
    // '=' and no "//" (the rest of the line would be a comment).
    static bool IsNameText(const char* aText);

protected:
    // Fills the controls from the fields.
    virtual void OnInitDialog() {}
    virtual void OnCommand(int anId, int aNotifyCode) {}
    // Copy the controls back into the fields, then EndDialog; a dialog that
    // refuses its contents stays open by not ending.
    virtual void OnOK();
    virtual void OnCancel();
    // Before OnOK: true when every edit the user may change holds Velk text;
    // else the first that does not is told in a message box and the dialog
    // stays open.
    virtual bool TextsFit();
    void EndDialog(int aResult);

    // The texts of edits and lists are Velk text (Latin-1, see velk_uitext.h).
    // False when the control holds a character Velk text cannot: anOut is then
    // empty. OK never reaches OnOK while an edit the user may change holds one.
    bool GetText(int anId, QC_String& anOut) const;
    // The same, but a refused text is told in a message box first.
    bool TakeText(int anId, QC_String& anOut);
    void SetText(int anId, const char* aText);
    void Enable(int anId, bool anEnableFlag);
    void FillList(int anId, const QC_List<QC_String>& aTexts);
    // Appended at the end; its index.
    int AddListText(int anId, const char* aText);
    void GetListTexts(int anId, QC_List<QC_String>& anOut) const;
    QC_String GetListText(int anId, int anIndex) const;
    int GetListSelection(int anId) const;
    void SelectListEntry(int anId, int anIndex);
    // Swaps the selected entry with its neighbour aDelta away and keeps it
    // selected; nothing happens at the ends.
    void MoveListSelection(int anId, int aDelta);
    // Exact, case-sensitive: values of the data language keep their case.
    int FindListEntry(int anId, const char* aText) const;

    UI_Dialog* myDialog = nullptr;

private:
    static intptr_t Priv_Proc(UI_Dialog* aDialog, const UI_Message& aMessage);

    const UI_DialogTemplate& myTemplate;
};

// The font every dialog of the editor uses.
#define DLG_FONT "MS Shell Dlg", 8

// Control ids shared by the dialogs of the editor.
enum
{
    IDC_TYPE = 1000,
    IDC_NAME = 1001,
    IDC_VALUE = 1002,
    IDC_LIST = 1003,
    IDC_TYPE_LABEL = 1004,
    IDC_NAME_LABEL = 1005,
    IDC_VALUE_LABEL = 1006,
    IDC_LIST_LABEL = 1007,
};

// Pieces of the dialogs' control tables (dialog units), joined in order by Dlg_Join.
using DlgControl = UI_ControlTemplate;

// "Type" and "Name" with their edits aWidth wide from x 40, rows at y 7 and
// 24; the type is read-only, the name has aNameStyle.
constexpr std::array<DlgControl, 4> Dlg_TypeAndName(int aWidth, unsigned aNameStyle)
{
    return {{{IDC_TYPE_LABEL, UI_CONTROL_STATIC, "Type", 7, 9, 30, 8, 0},
             {IDC_TYPE, UI_CONTROL_EDIT, nullptr, 40, 7, aWidth, 12, UI_STYLE_BORDER | UI_STYLE_READONLY},
             {IDC_NAME_LABEL, UI_CONTROL_STATIC, "Name", 7, 26, 30, 8, 0},
             {IDC_NAME, UI_CONTROL_EDIT, nullptr, 40, 24, aWidth, 12, aNameStyle}}};
}

// The read-only type and name over a labelled list 193 wide from y 52.
constexpr std::array<DlgControl, 6> Dlg_TypeNameAndList(const char* aListLabel, int aListHeight, unsigned aListStyle)
{
    const std::array<DlgControl, 4> locTop = Dlg_TypeAndName(160, UI_STYLE_BORDER | UI_STYLE_READONLY);
    return {{locTop[0], locTop[1], locTop[2], locTop[3],
             {IDC_LIST_LABEL, UI_CONTROL_STATIC, aListLabel, 7, 42, 60, 8, 0},
             {IDC_LIST, UI_CONTROL_LISTBOX, nullptr, 7, 52, 193, aListHeight, UI_STYLE_BORDER | aListStyle}}};
}

// The default button (anOkText) over Cancel, 50 x 14 at x anX from y aY.
constexpr std::array<DlgControl, 2> Dlg_OkCancel(int anX, int aY = 7, const char* anOkText = "OK")
{
    return {{{UI_IDOK, UI_CONTROL_PUSHBUTTON, anOkText, anX, aY, 50, 14, UI_STYLE_DEFAULT_BUTTON},
             {UI_IDCANCEL, UI_CONTROL_PUSHBUTTON, "Cancel", anX, aY + 17, 50, 14, 0}}};
}

template <size_t... N>
constexpr std::array<DlgControl, (N + ...)> Dlg_Join(const std::array<DlgControl, N>&... aParts)
{
    std::array<DlgControl, (N + ...)> locOut{};
    size_t locNext = 0;
    ((std::copy(aParts.begin(), aParts.end(), locOut.begin() + locNext), locNext += N), ...);
    return locOut;
}

// A dialog over a control table that lives as long as the program.
template <size_t N>
constexpr UI_DialogTemplate Dlg_Template(int anId, const char* aCaption, int aWidth, int aHeight,
                                         const std::array<DlgControl, N>& aControls)
{
    return {anId, aCaption, aWidth, aHeight, DLG_FONT, aControls.data(), int(N)};
}
