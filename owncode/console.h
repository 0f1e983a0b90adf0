// The console: the data-language core's log and error lines, appended to the
// combo box of the main frame's dialog bar. The first error of the operation
// under way stays the shown line, so it is not scrolled away by what follows.
#pragma once

#include "platform/ui/ui_dialog.h"
#include "qcommon/qc_publisher.h"
#include "qcommon/qc_string.h"

#include <string>
#include <vector>

class Console : public QC_Subscriber<int, QC_String>
{
public:
    enum
    {
        IDC_CONSOLE = 1003,
    };

    // The dialog bar is not owned.
    explicit Console(UI_Dialog* aDialogBar) : myDialogBar(aDialogBar) {}

    // Key 0: a log line, key 1: an error line, key 2: an error line the
    // compile went past; others are ignored.
    bool Receive(int aKey, QC_String aText) override;
    // Removes every line, and begins an operation.
    void Clear();
    // An operation begins (a merge, which keeps the lines before it): its
    // first error becomes the shown line and the one GetFirstError gives.
    void BeginOperation();
    // The first error line of the operation that names its file and line, else
    // the first one, without its "ERROR: "; empty when none came. Lines the
    // compile went past are never it: it names what stopped the operation.
    std::string GetFirstError() const;
    // Between the two the lines are held and then added at once, as they
    // would have been one by one: a compile logs a line per root.
    void BeginBatch();
    void EndBatch();

private:
    void Priv_AddHeld();
    // Whether a line of aKey becomes the shown one: an error holds the shown
    // line against every later line, a line the compile went past against all
    // but errors.
    bool Priv_TakeShownLine(int aKey);

    UI_Dialog* myDialogBar;
    bool myErrorShownFlag = false;
    bool myNoticeShownFlag = false;
    std::string myFirstError;
    std::string myFirstPlacedError; // "(file, line n) ..."
    bool myBatchFlag = false;
    std::vector<std::string> myHeldLines;
    std::vector<int> myHeldKeys;
};

