// Line numbers and the cut-short check of the editor's text files.
#include "modeleditor/textlines.h"

#include "modeleditor/editorerror.h"
#include "qfile/render/qf_file.h"

uint32_t TextLineCounter::LineBefore(uint32_t aPos)
{
    const uint8_t* locText = myFile.myBuffer;
    if (aPos > myFile.myFileSize)
        aPos = myFile.myFileSize;
    for (; locText && myCountedTo < aPos; myCountedTo++)
        myLineEnds += locText[myCountedTo] == '\n';
    // A read that stopped at the end of an unended line handed out one more.
    const bool locUnended = aPos > 0 && locText && locText[aPos - 1] != '\n';
    return myLineEnds + (locUnended ? 1 : 0);
}

bool CheckLastLineEnded(const QF_File& aFile, const char* aFileName)
{
    if (QF_LastLineEnded(aFile))
        return true;
    TextLineCounter locCounter(aFile);
    SetErrorDetail("File: '%s', line %u has no line end", aFileName, locCounter.LineBefore(aFile.myFileSize));
    EditorError::Set(EDITOR_ERROR_CUT_SHORT);
    return false;
}

bool IsRestBlank(const QF_File& aFile)
{
    for (uint32_t i = aFile.GetPos(); aFile.myBuffer && i < aFile.myFileSize; i++)
        if (aFile.myBuffer[i] >= 33)
            return false;
    return true;
}
