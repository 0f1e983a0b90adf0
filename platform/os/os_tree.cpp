// Removing a tree of folders through folder handles.
#include "platform/os/os_tree.h"

#include "platform/os/os_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

bool OS_RemoveTree(const char* aPath)
{
    OS_FileInfo locInfo;
    if (!OS_GetFileInfo(aPath, &locInfo, true))
        return errno == ENOENT;
    if (!locInfo.myIsDirectory)
        return OS_DeleteFile(aPath);
    // The folders being emptied, each below the one before; a list, not the stack, however deep.
    struct Level
    {
        std::unique_ptr<OS_Folder> myFolder;
        std::string myName;                 // in the folder above
        std::vector<std::string> myFolders; // still to empty and remove
    };
    std::vector<Level> locLevels;
    bool locRemoved = true;
    auto locEnter = [&locLevels, &locRemoved](std::unique_ptr<OS_Folder> aFolder, std::string aName) {
        Level locLevel{std::move(aFolder), std::move(aName), {}};
        std::vector<std::pair<std::string, bool>> locEntries;
        locRemoved = locLevel.myFolder->List(
                         [](const OS_DirEntry& anEntry, void* aData) -> bool {
                             static_cast<std::vector<std::pair<std::string, bool>>*>(aData)->push_back(
                                 {anEntry.myName, anEntry.myInfo.myIsDirectory});
                             return true;
                         },
                         &locEntries) &&
                     locRemoved;
        for (const auto& [n, locFolder] : locEntries)
            if (locFolder)
                locLevel.myFolders.push_back(n);
            else
                locRemoved = locLevel.myFolder->Delete(n.c_str()) && locRemoved;
        locLevels.push_back(std::move(locLevel));
    };
    auto locRoot = std::make_unique<OS_Folder>();
    if (!locRoot->Open(aPath))
        return false;
    locEnter(std::move(locRoot), std::string());
    while (locLevels.size() > 1 || !locLevels.back().myFolders.empty())
    {
        Level& locLevel = locLevels.back();
        if (locLevel.myFolders.empty())
        {
            const std::string locName = locLevel.myName;
            locLevels.pop_back();
            locRemoved = unlinkat(locLevels.back().myFolder->GetHandle(), locName.c_str(), AT_REMOVEDIR) == 0 &&
                         locRemoved;
            continue;
        }
        std::string locName = std::move(locLevel.myFolders.back());
        locLevel.myFolders.pop_back();
        auto locChild = std::make_unique<OS_Folder>();
        if (locChild->Open(*locLevel.myFolder, locName.c_str()))
            locEnter(std::move(locChild), std::move(locName));
        else
            locRemoved = false;
    }
    locLevels.clear();
    return OS_RemoveDirectory(aPath) && locRemoved;
}
