// Removing a tree of folders through folder handles.
#include "platform/os/os_tree.h"

#include "platform/os/os_file_local.h"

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
    // The folders being emptied, each below the one before: a list, not the stack, however deep.
    struct Level
    {
        std::unique_ptr<OS_Folder> myFolder = std::make_unique<OS_Folder>();
        std::string myName;                 // in the folder above
        std::vector<std::string> myFolders; // still to empty and remove
    };
    bool locRemoved = true;
    // Its files removed, its folders kept to empty next.
    auto locEmpty = [&locRemoved](Level* aLevel)
    {
        std::vector<std::pair<std::string, bool>> locEntries;
        locRemoved = aLevel->myFolder->List(
                         [](const OS_DirEntry& anEntry, void* aData) -> bool
                         {
                             static_cast<std::vector<std::pair<std::string, bool>>*>(aData)->push_back(
                                 {anEntry.myName, anEntry.myInfo.myIsDirectory});
                             return true;
                         },
                         &locEntries) &&
                     locRemoved;
        for (const auto& [n, locFolder] : locEntries)
            if (locFolder)
                aLevel->myFolders.push_back(n);
            else
                locRemoved = aLevel->myFolder->Delete(n.c_str()) && locRemoved;
    };
    std::vector<Level> locLevels(1);
    if (!locLevels[0].myFolder->Open(aPath))
        return false;
    locEmpty(&locLevels[0]);
    while (!locLevels.empty())
    {
        Level& l = locLevels.back();
        if (l.myFolders.empty())
        {
            const std::string locName = l.myName;
            locLevels.pop_back();
            if (!locLevels.empty())
                locRemoved =
                    OS_DeleteAt(locLevels.back().myFolder->GetHandle(), locName, nullptr, true) && locRemoved;
            continue;
        }
        Level locChild;
        locChild.myName = std::move(l.myFolders.back());
        l.myFolders.pop_back();
        if (!locChild.myFolder->Open(*l.myFolder, locChild.myName.c_str()))
        {
            locRemoved = false;
            continue;
        }
        locEmpty(&locChild);
        locLevels.push_back(std::move(locChild));
    }
    return OS_RemoveDirectory(aPath) && locRemoved;
}
