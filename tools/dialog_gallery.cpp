// dialog_gallery OUTDIR [SAMPLE_DIR]: every dialog and main window of
// Ostrane, Korrinth and Pranvel as a person sees them. Writes the sample
// tree (make_samples beside this program) to OUTDIR/data unless one
// is given, runs each program in gallery mode on it (Q_UI_GALLERY, offscreen)
// and leaves OUTDIR/<program>-<dialog>.png and OUTDIR/layout.tsv. Exits 1,
// naming the dialogs and controls, when two controls overlap, a text does not
// fit its control, or a program could not show all its dialogs.
#include "platform/os/os_cmdline.h"
#include "platform/os/os_file.h"
#include "tools/tool_common.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> locReadLines(const std::string& aPath)
{
    std::vector<std::string> locLines;
    FILE* locFile = OS_OpenStream(aPath.c_str(), "rb");
    if (!locFile)
        return locLines;
    char locLine[8192];
    while (fgets(locLine, sizeof(locLine), locFile))
    {
        size_t n = strlen(locLine);
        while (n > 0 && (locLine[n - 1] == '\n' || locLine[n - 1] == '\r'))
            locLine[--n] = 0;
        locLines.push_back(locLine);
    }
    fclose(locFile);
    return locLines;
}

// Leaves no picture or list of an earlier run behind.
void locClear(const std::string& aFolder)
{
    OS_Folder locFolder;
    std::vector<std::string> locNames;
    if (!locFolder.Open(aFolder.c_str()) ||
        !locFolder.List(
            [](const OS_DirEntry& anEntry, void* aNames) -> bool
            {
                const std::string locName = anEntry.myName;
                const bool locPicture =
                    locName.size() > 4 && locName.compare(locName.size() - 4, 4, ".png") == 0;
                if (locPicture || locName == "layout.tsv" || locName == "faults.txt")
                    static_cast<std::vector<std::string>*>(aNames)->push_back(locName);
                return true;
            },
            &locNames))
        return;
    for (const std::string& locName : locNames)
        locFolder.Delete(locName.c_str());
}

// The path as the walk finds it, from the working folder; empty when the walk refuses it.
std::string locAbsolute(const char* aPath)
{
    char locFound[PATH_MAX], locHere[PATH_MAX];
    if (!OS_ResolvePath(aPath, locFound, sizeof(locFound)))
        return std::string();
    if (locFound[0] == '/' || !OS_GetCurrentDirectory(locHere, sizeof(locHere)))
        return locFound;
    return std::string(locHere) + "/" + locFound;
}

struct Program
{
    const char* myName;
    const char* myPath;
    const char* myFolder;   // in the sample tree
    const char* myArgument; // the file it opens
};
} // namespace

int main(int argc, char** argv)
{
    static const OS_CommandLine ourLine = {
        "dialog_gallery",
        "usage: dialog_gallery OUTDIR [SAMPLE_DIR]\n"
        "Shoots every dialog and main window of Ostrane, Korrinth and Pranvel on\n"
        "the sample tree (SAMPLE_DIR, else one written into OUTDIR/data) into\n"
        "OUTDIR, and checks them for overlapping controls and cut texts.\n"
        "  -h, --help  this text\n",
        nullptr, 0, false};
    OS_Arguments locArguments;
    const int locCheck = OS_ReadCommandLine(ourLine, argc, argv, &locArguments);
    if (locCheck != OS_COMMAND_LINE_GO_ON)
        return locCheck;
    if (argc < 2 || argc > 3 || locArguments.myOperands.size() != size_t(argc - 1))
        return OS_RefuseCommandLine(ourLine, "an output folder and at most a sample folder");
    OS_CreateDirectories(argv[1]);
    const std::string locOut = locAbsolute(argv[1]);
    OS_FileInfo locInfo;
    if (locOut.empty() || !OS_GetFileInfo(locOut.c_str(), &locInfo) || !locInfo.myIsDirectory)
    {
        fprintf(stderr, "dialog_gallery: cannot make %s\n", argv[1]);
        return 2;
    }
    locClear(locOut);
    std::string locSamples = argc > 2 ? argv[2] : locOut + "/data";
    if (argc < 3)
    {
        if (!OS_RemoveTree(locSamples.c_str()) ||
            TOOL_Run("", {TOOL_OwnFolder() + "make_samples", locSamples}, locOut + "/make_samples.log") != 0)
            return TOOL_Fail("dialog_gallery: writing the sample tree failed, see %s\n", locOut.c_str());
    }
    else if (!locAbsolute(argv[2]).empty())
        locSamples = locAbsolute(argv[2]);

    // The sample tree is drive t: (its files name paths as t:/...).
    setenv("Q_DRIVE_T", locSamples.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("EGL_PLATFORM", "surfaceless", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("DISPLAY");
    unsetenv("Q_UI_GRAB");
    setenv("Q_UI_GALLERY", locOut.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (locOut + "/config").c_str(), 1);
    if (!getenv("XDG_RUNTIME_DIR"))
    {
        std::string locRuntime = locOut + "/runtime";
        OS_CreateDirectories(locRuntime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", locRuntime.c_str(), 1);
    }

    const Program locPrograms[] = {
        {"ostrane", Q_GALLERY_OSTRANE, "", "pack.sdf"},
        {"korrinth", Q_GALLERY_KORRINTH, "/velk", "level.velk"},
        {"pranvel", Q_GALLERY_PRANVEL, "/models", "tower.qre"},
    };
    int locResult = 0;
    for (const Program& locProgram : locPrograms)
    {
        std::string locLog = locOut + "/" + locProgram.myName + ".log";
        int locExit = TOOL_Run(locSamples + locProgram.myFolder, {locProgram.myPath, locProgram.myArgument}, locLog);
        if (locExit != 0)
        {
            fprintf(stderr, "dialog_gallery: %s ended with %d, see %s\n", locProgram.myName, locExit, locLog.c_str());
            for (const std::string& locLine : locReadLines(locLog))
                if (locLine.rfind("gallery:", 0) == 0)
                    fprintf(stderr, "  %s\n", locLine.c_str());
            locResult = 1;
        }
    }

    std::vector<std::string> locControls = locReadLines(locOut + "/layout.tsv");
    std::vector<std::string> locImages;
    for (const std::string& locLine : locControls)
    {
        std::string locImage = locLine.substr(0, locLine.find('\t'));
        if (locImages.empty() || locImages.back() != locImage)
            locImages.push_back(locImage);
    }
    std::vector<std::string> locFaults = locReadLines(locOut + "/faults.txt");
    printf("Dialog gallery: %s (%zu pictures with controls, %zu controls, %zu faults)\n", locOut.c_str(),
           locImages.size(), locControls.size(), locFaults.size());
    for (const std::string& locFault : locFaults)
        fprintf(stderr, "  %s\n", locFault.c_str());
    return locFaults.empty() ? locResult : 1;
}
