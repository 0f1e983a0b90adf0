// Entry point of the data-language editor.
#include "korrinth/korrinth.h"

#include "platform/os/os_cmdline.h"
#include "platform/ui/ui_app.h"
#include "qcommon/qc_crash.h"

static const OS_Option ourOptions[] = {{"--select", true}, {QC_Mem::ourCrashReportFlag, true}};
static const OS_CommandLine ourLine = {
    "Korrinth",
    "usage: Korrinth [--select NAME] [FILE.velk]\n"
    "The Velk editor. Start it in the data folder that holds korrinth.velk and\n"
    "the .fruit types; it opens FILE.velk, or a new file without it.\n"
    "  --select NAME  select the root instance NAME in the tree, opening its editor\n"
    "  -h, --help     this text\n",
    ourOptions, 2, true, "one file at most", 0, 1};

static int locMain(char**, const OS_Arguments& anArguments)
{
    return KorrinthMain(anArguments.myOperands.empty() ? nullptr : anArguments.myOperands[0],
                        anArguments.Get("--select"));
}

int main(int argc, char** argv)
{
    return UI_RunProgram(ourLine, QC_Mem::HandleCrashReportRun, locMain, &argc, argv);
}
