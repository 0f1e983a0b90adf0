// The paths file "pranvel_paths.txt".
#include "modeleditor/pathsfile.h"
#include "modeleditor/settingsfile.h"
#include "qfile/qf_filecore.h"

#include <cstdlib>

bool PathsFile::Load(const char* aPath)
{
    std::string locText;
    // Written by the program with every line ended: an unended last line was cut.
    bool locRead = ReadWholeFile(aPath, &locText) && QF_LastLineEnded(locText.data(), locText.size());
    if (!locRead)
        locText.clear();
    LoadFromText(locText.data(), locText.size());
    return locRead;
}

void PathsFile::LoadFromText(const char* aText, size_t aSize)
{
    for (QC_String& locPath : myPaths)
        locPath = "";
    SettingsLineReader locReader(aText, aSize);
    std::string locLine;
    if (!locReader.Next(&locLine, nullptr))
        return;
    int locCount = atoi(locLine.c_str());
    for (int i = 0; i < locCount && i < PATHS_NUM_KINDS; i++)
    {
        if (!locReader.NextRaw(&locLine))
            break;
        myPaths[i] = locLine.c_str();
    }
}

std::string PathsFile::ToText() const
{
    std::string locText = "8\r\n";
    for (const QC_String& locPath : myPaths)
    {
        // A line end inside an entry would shift every later kind on reading.
        for (char c : StoredPath(locPath.GetBuffer()))
            locText.push_back(c == '\r' || c == '\n' ? ' ' : c);
        locText += "\r\n";
    }
    return locText;
}

bool PathsFile::Save(const char* aPath) const
{
    return WriteWholeFile(aPath, ToText());
}

const QC_String& PathsFile::Get(int aKind) const
{
    static const QC_String ourEmpty;
    if (aKind < 0 || aKind >= PATHS_NUM_KINDS)
        return ourEmpty;
    return myPaths[aKind];
}

void PathsFile::Set(int aKind, const char* aDirectory)
{
    if (aKind >= 0 && aKind < PATHS_NUM_KINDS)
        myPaths[aKind] = aDirectory ? aDirectory : "";
}
