// The numbers of the lines of the editor's text files (.qre, .lws) as the file
// reader hands them out, and the check that the last line ends: the writers of
// these files end every line, so a last line without its end was cut short.
#pragma once

#include <stdint.h>

class QF_File;

class TextLineCounter
{
public:
    explicit TextLineCounter(const QF_File& aFile) : myFile(aFile) {}

    // The number (from 1) of the line that ends just before offset aPos: the
    // line a read that stopped at aPos handed out. Positions asked for only grow.
    uint32_t LineBefore(uint32_t aPos);

private:
    const QF_File& myFile;
    uint32_t myCountedTo = 0; // line ends counted in [0, myCountedTo)
    uint32_t myLineEnds = 0;
};

// False (EditorError 42, the file and the line in the detail) when text other
// than blanks follows the file's last line end.
bool CheckLastLineEnded(const QF_File& aFile, const char* aFileName);

// True when nothing but blanks and line ends follows the file's position: a
// reader that failed there ran into the end of a file cut short.
bool IsRestBlank(const QF_File& aFile);
