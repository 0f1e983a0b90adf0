// Reading the command line: help, unknown options, operands as given.
#include "platform/os/os_cmdline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// QApplication takes these out of the line itself; a program that passes its
// line on to the toolkit must not refuse them.
const OS_Option ourToolkitOptions[] = {
    {"-platform", true}, {"-platformpluginpath", true}, {"-platformtheme", true}, {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowtitle", true}, {"-qwindowicon", true}, {"-style", true},
    {"-stylesheet", true}, {"-display", true}, {"-geometry", true}, {"-title", true}, {"-name", true},
    {"-reverse", false}, {"-session", true}, {"-widgetcount", false}, {"-nograb", false}, {"-dograb", false},
    {"-sync", false}};

const OS_Option* locFind(const OS_Option* anOptions, int aCount, const char* aName, size_t aLength)
{
    for (int i = 0; i < aCount; i++)
        if (strlen(anOptions[i].myName) == aLength && strncmp(anOptions[i].myName, aName, aLength) == 0)
            return &anOptions[i];
    return nullptr;
}
}

bool OS_Arguments::Has(const char* aName) const
{
    return std::any_of(myOptions.begin(), myOptions.end(),
                       [&](const auto& anOption) { return anOption.first == aName; });
}

const char* OS_Arguments::Get(const char* aName) const
{
    const char* locValue = nullptr;
    for (const auto& locOption : myOptions)
        if (locOption.first == aName)
            locValue = locOption.second;
    return locValue;
}

int OS_RefuseCommandLine(const OS_CommandLine& aLine, const char* aReason)
{
    fprintf(stderr, "%s: %s\n%s", aLine.myProgram ? aLine.myProgram : "program", aReason,
            aLine.myUsage ? aLine.myUsage : "");
    return OS_EXIT_USAGE;
}

int OS_ReadCommandLine(const OS_CommandLine& aLine, int argc, char** argv, OS_Arguments* anArguments)
{
    OS_Arguments locArguments;
    bool locOptionsEnded = false;
    for (int i = 1; i < argc; i++)
    {
        const char* locArgument = argv[i];
        if (locOptionsEnded || locArgument[0] != '-' || locArgument[1] == 0)
        {
            locArguments.myOperands.push_back(locArgument);
            continue;
        }
        if ((locOptionsEnded = strcmp(locArgument, "--") == 0))
            continue;
        if (strcmp(locArgument, "--help") == 0 || strcmp(locArgument, "-h") == 0)
        {
            fputs(aLine.myUsage ? aLine.myUsage : "", stdout);
            fflush(stdout);
            return 0;
        }
        const char* locEquals = strchr(locArgument, '=');
        const size_t locLength = locEquals ? size_t(locEquals - locArgument) : strlen(locArgument);
        const OS_Option* locOption = locFind(aLine.myOptions, aLine.myNumOptions, locArgument, locLength);
        const bool locToolkit = !locOption && aLine.myToolkitOptionsFlag;
        if (locToolkit)
            locOption = locFind(ourToolkitOptions, int(std::size(ourToolkitOptions)), locArgument, locLength);
        if (!locOption || (locEquals && !locOption->myValueFlag))
            return OS_RefuseCommandLine(aLine, (std::string("unknown option ") + locArgument).c_str());
        // A value after '=' or in the next argument.
        const char* locValue = locEquals ? locEquals + 1 : nullptr;
        if (locOption->myValueFlag && !locEquals && i + 1 == argc)
            return OS_RefuseCommandLine(
                aLine, (std::string("option ") + locOption->myName + " needs a value").c_str());
        if (locOption->myValueFlag && !locEquals)
            locValue = argv[++i];
        if (!locToolkit)
            locArguments.myOptions.emplace_back(locOption->myName, locValue);
    }
    const size_t locCount = locArguments.myOperands.size();
    if (aLine.myOperandsText && (locCount < aLine.myMinOperands || locCount > aLine.myMaxOperands))
        return OS_RefuseCommandLine(aLine, aLine.myOperandsText);
    if (anArguments)
        *anArguments = std::move(locArguments);
    return OS_COMMAND_LINE_GO_ON;
}
