// Entry point of the model browser: Tessaly [FOLDER | FILE.qrb | FILE.dds].
#include "tessaly/main.h"

#include "platform/os/os_cmdline.h"
#include "platform/ui/ui_app.h"
#include "qcommon/qc_crash.h"

static const OS_Option ourOptions[] = {{QC_Mem::ourCrashReportFlag, true}};
static const OS_CommandLine ourLine = {
    "Tessaly",
    "usage: Tessaly [FOLDER | FILE.qrb | FILE.dds]\n"
    "The model browser: live views of every .qrb model and .dds texture of\n"
    "FOLDER (else of the current folder), or of the one file. Start it in the\n"
    "data folder the models' texture paths are relative to.\n"
    "  -h, --help  this text\n",
    ourOptions, 1, true, "one folder or file at most", 0, 1};

static int locMain(char** argv, const OS_Arguments& anArguments)
{
    const bool locFile = !anArguments.myOperands.empty();
    char* locArgv[] = {argv[0], const_cast<char*>(locFile ? anArguments.myOperands[0] : ""), nullptr};
    return ViewerMain(locFile ? 2 : 1, locArgv);
}

int main(int argc, char** argv)
{
    return UI_RunProgram(ourLine, QC_Mem::HandleCrashReportRun, locMain, &argc, argv);
}
