// Entry point of the archive tool: Ostrane [ARCHIVE.sdf], the archive's path
// taken as given.
#include "ostrane/main.h"

#include "platform/os/os_cmdline.h"
#include "platform/ui/ui_app.h"
#include "qcommon/qc_crash.h"

static const OS_Option ourOptions[] = {{QC_Mem::ourCrashReportFlag, true}};
static const OS_CommandLine ourLine = {
    "Ostrane",
    "usage: Ostrane [ARCHIVE.sdf]\n"
    "The SDF archive tool: lists ARCHIVE.sdf; without it starts empty\n"
    "(New SDF, Add files, Save SDF, Extract).\n"
    "  -h, --help  this text\n",
    ourOptions, 1, true, "one archive at most (quote a name with blanks)", 0, 1};

static int locMain(char**, const OS_Arguments& anArguments)
{
    const int locResult = OstraneMain(anArguments.myOperands.empty() ? "" : anArguments.myOperands[0]);
    OstraneShutdown();
    return locResult;
}

int main(int argc, char** argv)
{
    return UI_RunProgram(ourLine, QC_Mem::HandleCrashReportRun, locMain, &argc, argv);
}
