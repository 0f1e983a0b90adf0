#include "owncode/console.h"

#include "velk/velk_log.h"
#include "velkeditor/velk_uitext.h"

#include <cstring>

namespace
{
const char* const ourErrorPrefix = "ERROR: ";
}

std::string Console::GetFirstError() const
{
    return myFirstPlacedError.empty() ? myFirstError : myFirstPlacedError;
}

bool Console::Receive(int aKey, QC_String aText)
{
    if (aKey != VELK_LOG_KEY_LOG && aKey != VELK_LOG_KEY_ERROR && aKey != VELK_LOG_KEY_NOTICE)
        return true;
    if (aKey == VELK_LOG_KEY_ERROR && myFirstPlacedError.empty())
    {
        std::string locLine = VelkText_LineToUI(aText);
        if (locLine.rfind(ourErrorPrefix, 0) == 0)
            locLine.erase(0, std::strlen(ourErrorPrefix));
        if (locLine[0] == '(' && locLine.find(", line ") != std::string::npos)
            myFirstPlacedError = locLine;
        else if (myFirstError.empty())
            myFirstError = locLine;
    }
    if (myBatchFlag)
    {
        myHeldLines.push_back(VelkText_LineToUI(aText));
        myHeldKeys.push_back(aKey);
        // In pieces: the held copies stay small beside the combo's own.
        if (myHeldLines.size() >= 1024)
            Priv_AddHeld();
        return true;
    }
    int locIndex = UI_ComboAdd(myDialogBar, IDC_CONSOLE, VelkText_LineToUI(aText).c_str());
    if (locIndex >= 0 && Priv_TakeShownLine(aKey))
        UI_ComboSetCurSel(myDialogBar, IDC_CONSOLE, locIndex);
    return true;
}

bool Console::Priv_TakeShownLine(int aKey)
{
    if (myErrorShownFlag || (myNoticeShownFlag && aKey != VELK_LOG_KEY_ERROR))
        return false;
    myErrorShownFlag = aKey == VELK_LOG_KEY_ERROR;
    myNoticeShownFlag = aKey == VELK_LOG_KEY_NOTICE;
    return true;
}

void Console::Clear()
{
    UI_ComboReset(myDialogBar, IDC_CONSOLE);
    BeginOperation();
}

void Console::BeginOperation()
{
    myErrorShownFlag = false;
    myNoticeShownFlag = false;
    myFirstError.clear();
    myFirstPlacedError.clear();
}

void Console::BeginBatch()
{
    myBatchFlag = true;
}

void Console::EndBatch()
{
    myBatchFlag = false;
    Priv_AddHeld();
}

void Console::Priv_AddHeld()
{
    if (myHeldLines.empty())
        return;
    int locFirst = UI_ComboAddMany(myDialogBar, IDC_CONSOLE, myHeldLines);
    int locShown = -1;
    for (size_t i = 0; locFirst >= 0 && i < myHeldKeys.size() && !myErrorShownFlag; i++)
        if (Priv_TakeShownLine(myHeldKeys[i]))
            locShown = locFirst + int(i);
    if (locShown >= 0)
        UI_ComboSetCurSel(myDialogBar, IDC_CONSOLE, locShown);
    myHeldLines.clear();
    myHeldKeys.clear();
}
