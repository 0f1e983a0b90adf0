// Gallery mode (Q_UI_GALLERY): the main window and every dialog the program
// can show, each opened as the program opens it on the data of the working
// folder (the sample's Velk set: level.velk, menu.velk), shot and cancelled.
#include "korrinth/korrinth.h"

#include "owncode/appfacade.h"
#include "owncode/dlg_edit.h"
#include "owncode/dlg_filter.h"
#include "owncode/dlg_instance.h"
#include "owncode/dlg_treebrowser.h"
#include "owncode/dlg_type.h"
#include "owncode/velktree.h"
#include "platform/os/os_file.h"
#include "platform/os/os_savefile.h"
#include "platform/ui/ui_frame.h"
#include "platform/ui/ui_gallery.h"
#include "platform/ui/ui_qt.h"
#include "velk/velk_namespace.h"
#include "velk/velk_type.h"
#include "velk/velk_typemanager.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace
{
int ourMissing = 0;

// Runs the opener with the next modal dialog shot under the name; a dialog
// that did not open is counted.
void locShootModal(const char* aName, const std::function<void()>& anOpener)
{
    if (!UI_GalleryShootModal(aName, anOpener))
        ourMissing++;
}

// The member's value dialog, opened as a double click in the tree opens it.
void locShootEdit(AppFacade* aFacade, VelkType* anObject, const char* aMember, const char* aName)
{
    VelkType* locMember = anObject ? anObject->FindMember(aMember) : nullptr;
    locShootModal(aName, [&]() {
        if (locMember)
            aFacade->GetTree()->EditObject(locMember, aFacade->GetNameSpace(), aFacade->GetTypeManager());
    });
}

// The dialogs of the menus and of the tree's items, over the instance "tank".
void locShootItemDialogs(UI_Frame* aFrame, AppFacade* aFacade)
{
    VelkNameSpace& locNameSpace = aFacade->GetNameSpace();
    locShootModal("korrinth-about", [&]() { UI_FrameDoCommand(aFrame, UI_ID_APP_ABOUT); });
    locShootModal("korrinth-new-instance", [&]() { UI_FrameDoCommand(aFrame, ID_INSTANCE_NEW); });
    locShootModal("korrinth-new-type", [&]() { UI_FrameDoCommand(aFrame, ID_TYPE_NEW); });
    locShootModal("korrinth-view-types", [&]() { UI_FrameDoCommand(aFrame, ID_TYPE_VIEW); });
    locShootModal("korrinth-view-velk", [&]() { UI_FrameDoCommand(aFrame, ID_VIEW_VELK); });

    VelkType* locTank = locNameSpace.GetInstance("tank", false);
    locShootEdit(aFacade, locTank, "title", "korrinth-edit-free");
    locShootEdit(aFacade, locTank, "colour", "korrinth-edit-type");
    locShootEdit(aFacade, locTank, "next", "korrinth-edit-ref");
    locShootEdit(aFacade, locTank, "sound", "korrinth-edit-file");
    locShootEdit(aFacade, locTank, "script", "korrinth-edit-script-class");
    locShootModal("korrinth-add-script-content", [&]() {
        CDlgAddScriptClassContent locDialog;
        VelkType* locScript = locTank ? locTank->FindMember("script") : nullptr;
        if (locScript)
            locScript->GetLegalValues(locDialog.myTypes);
        locDialog.DoModal();
    });
    if (locTank)
    {
        aFacade->GetTree()->SelectObject(locTank);
        locShootModal("korrinth-rename-instance", [&]() { aFacade->TreeRename(); });
        aFacade->TreeCopy();
        // Pasted at the top level: nothing selected.
        UI_TreeSelect(UI_FrameGetPane(aFrame), IDC_LEFT_TREE, 0);
        locShootModal("korrinth-copy-instance", [&]() { aFacade->TreePaste(); });
    }
}

// The dialogs of ignored types and of type filters, and the file browser.
void locShootFilterDialogs(AppFacade* aFacade)
{
    VelkTypeManager& locTypes = aFacade->GetTypeManager();
    locShootModal("korrinth-ignore-instance", [&]() {
        CDlgIgnoreTypeInstance locDialog;
        locDialog.myTypeName = "Vehicle";
        locDialog.myInstanceName = "truck";
        locDialog.DoModal();
    });
    locShootModal("korrinth-ignore-member", [&]() {
        CDlgIgnoreTypeMember locDialog;
        locDialog.myTypeName = "Unit";
        locDialog.myMemberName = "armour";
        locDialog.DoModal();
    });
    VelkType* locUnit = locTypes.GetType("Unit");
    VelkTypeFilterManager::Type* locRecord = aFacade->GetTypeVis().GetFilterManager().GetType("Unit");
    if (locRecord && !locRecord->FindFilter("looks"))
        locRecord->AddFilter("looks")->AddMember("colour");
    locShootModal("korrinth-filter-list", [&]() {
        CDlgFilterList locDialog(locRecord, locUnit);
        locDialog.DoModal();
    });
    locShootModal("korrinth-filter-type", [&]() {
        CDlgFilterType locDialog(locUnit, locRecord ? locRecord->FindFilter("looks") : nullptr);
        locDialog.DoModal();
    });
    locShootModal("korrinth-new-filter", [&]() {
        CDlgNewFilter locDialog;
        locDialog.DoModal();
    });
    locShootModal("korrinth-browse", [&]() {
        CDlgTreeBrowser locDialog(aFacade->GetBaseDirectory(), "wav");
        locDialog.DoModal();
    });

}

// The GUI layout editor over the menu's screen, the skin editor over the sample's skin and
// the table of its fonts.
void locShootEditors(UI_Frame* aFrame, AppFacade* aFacade)
{
    VelkNameSpace& locNameSpace = aFacade->GetNameSpace();
    if (aFacade->OpenFile("menu.velk"))
    {
        VelkType* locMenu = locNameSpace.GetInstance("menu", false);
        aFacade->GetTree()->SelectObject(locMenu);
        aFacade->SelectInstance(locMenu);
        UI_GalleryShootFrame(aFrame, "korrinth-gui-editor");
        VelkType* locWidgets = locMenu ? locMenu->FindMember("myWidgets") : nullptr;
        locShootEdit(aFacade, locWidgets ? locWidgets->FindMember("title") : nullptr, "myFont",
                     "korrinth-edit-constrained");
    }
    else
    {
        fprintf(stderr, "gallery: menu.velk does not open\n");
        ourMissing++;
    }
    if (aFacade->OpenFile("skins/main.velk"))
    {
        const char* const locShots[][2] = {{"mySkinFile.mySkins.red", "korrinth-skin-editor"},
                                           {"mySkinFile.mySkins.red.myFonts", "korrinth-sheet-editor"}};
        for (const auto& locShot : locShots)
        {
            VelkType* locObject = locNameSpace.GetInstance(locShot[0], false);
            aFacade->GetTree()->SelectObject(locObject);
            aFacade->SelectInstance(locObject);
            if (!locObject || !aFacade->GetEditor())
            {
                fprintf(stderr, "gallery: %s has no editor\n", locShot[1]);
                ourMissing++;
            }
            UI_GalleryShootFrame(aFrame, locShot[1]);
        }
    }
    else
    {
        fprintf(stderr, "gallery: skins/main.velk does not open\n");
        ourMissing++;
    }
}
// The boxes of a file that does not compile and of a name a save refuses.
void locShootBoxes(UI_Frame* aFrame, AppFacade* aFacade)
{
    static const char locBroken[] = "INCLUDE game.fruit\r\nUnit gallery\r\n{\r\n\tcolour Purple\r\n}\r\n";
    char locFolder[4096];
    if (!OS_GetCurrentDirectory(locFolder, sizeof(locFolder)))
        return;
    const std::string locPath = std::string(locFolder) + "/gallery_broken.velk";
    OS_SaveFile locFile;
    if (locFile.Begin(locPath.c_str()) && locFile.Write(locBroken, sizeof(locBroken) - 1) && locFile.Commit())
    {
        // Nothing of the gallery's is saved.
        UI_FrameSetModified(aFrame, false);
        if (!UI_GalleryShootBox("korrinth-failed-compile", [&]() { UI_FrameOpenDocument(aFrame, locPath.c_str()); }))
            ourMissing++;
        OS_DeleteFile(locPath.c_str());
    }
    else
        ourMissing++;
    if (!UI_GalleryShootBox("korrinth-refused-name", [&]() { aFacade->SaveFile("gallery.txt"); }))
        ourMissing++;
}

// The file dialogs and the print preview, cancelled.
void locShootQtDialogs(UI_Frame* aFrame)
{
    const std::pair<const char*, int> locShots[] = {{"korrinth-save-as", UI_ID_FILE_SAVE_AS},
                                                    {"korrinth-merge", ID_FILE_MERGE},
                                                    {"korrinth-print-preview", UI_ID_FILE_PRINT_PREVIEW}};
    for (const auto& [locName, locId] : locShots)
        if (!UI_GalleryShootQtDialog(locName, [&]() { UI_FrameDoCommand(aFrame, locId); }))
            ourMissing++;
}
} // namespace

int Korrinth_Gallery(UI_Frame* aFrame)
{
    AppFacade* locFacade = AppFacade::Get();
    if (!aFrame || !locFacade)
        return 1;
    // The window of a 1024 x 768 screen.
    QWidget* locWindow = UI_GetFrameWidget(aFrame);
    locWindow->showNormal();
    locWindow->resize(1024, 768);
    QApplication::processEvents();
    UI_GalleryShootFrame(aFrame, "korrinth-main");
    locShootItemDialogs(aFrame, locFacade);
    locShootFilterDialogs(locFacade);
    locShootEditors(aFrame, locFacade);
    locShootBoxes(aFrame, locFacade);
    locShootQtDialogs(aFrame);
    return ourMissing == 0 ? 0 : 1;
}
