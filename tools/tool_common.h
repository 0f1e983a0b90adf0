// What the tools share: failing with a message, and starting a program and
// waiting for it (make_samples runs the tools beside it and Korrinth,
// dialog_gallery runs make_samples and the programs it shoots).
#pragma once

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/os/os_file.h"

// Writes the message to standard error; 1, a tool's exit code when it fails.
inline int TOOL_Fail(const char* aFormat, ...) __attribute__((format(printf, 1, 2)));
inline int TOOL_Fail(const char* aFormat, ...)
{
    va_list locArgs;
    va_start(locArgs, aFormat);
    vfprintf(stderr, aFormat, locArgs);
    va_end(locArgs);
    return 1;
}

// The folder this program lies in, with its '/'; empty when it cannot be told.
inline std::string TOOL_OwnFolder()
{
    char locProgram[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", locProgram, sizeof(locProgram) - 1);
    if (n <= 0)
        return std::string();
    const std::string locPath(locProgram, size_t(n));
    return locPath.substr(0, locPath.rfind('/') + 1);
}

// Runs the program anArgs[0] with the arguments anArgs and waits for it: in
// aFolder unless that is empty, with its standard output and error going to
// the file aLog unless that is empty, and with each variable of aSet set to
// its value (a null value unsets it). Its exit code, 127 when it could not be
// started; -1 when it could not be made or did not end by exiting.
inline int TOOL_Run(const std::string& aFolder, const std::vector<std::string>& anArgs, const std::string& aLog,
                    const std::vector<std::pair<const char*, const char*>>& aSet = {})
{
    fflush(stdout);
    const pid_t locChild = fork();
    if (locChild == 0)
    {
        if (!aFolder.empty() && !OS_SetCurrentDirectory(aFolder.c_str()))
            _exit(127);
        FILE* locLog = aLog.empty() ? nullptr : OS_OpenStream(aLog.c_str(), "w");
        if (!aLog.empty() && (!locLog || dup2(fileno(locLog), 1) < 0 || dup2(fileno(locLog), 2) < 0))
            _exit(127);
        for (const std::pair<const char*, const char*>& locVariable : aSet)
        {
            if (locVariable.second)
                setenv(locVariable.first, locVariable.second, 1);
            else
                unsetenv(locVariable.first);
        }
        std::vector<char*> locArgv;
        for (const std::string& locArg : anArgs)
            locArgv.push_back(const_cast<char*>(locArg.c_str()));
        locArgv.push_back(nullptr);
        execv(locArgv[0], locArgv.data());
        fprintf(stderr, "%s: cannot run %s\n", program_invocation_short_name, locArgv[0]);
        _exit(127);
    }
    int locStatus = 0;
    if (locChild < 0 || waitpid(locChild, &locStatus, 0) != locChild || !WIFEXITED(locStatus))
        return -1;
    return WEXITSTATUS(locStatus);
}
