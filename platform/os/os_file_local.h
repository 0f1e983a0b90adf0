// What the file layer shares with the save-file helper.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/os_file.h"

// OS_OpenFile's open of aLeaf in the folder aFolder; aPath names it in messages.
OS_FileHandle OS_OpenAt(int aFolder, const std::string& aLeaf, const std::string& aPath, OS_OpenMode aMode,
                        const OS_FileInfo* anExpected);
// Runs aChange, which adds anAdded and/or removes aRemoved ("" none) in the folder
// aDir, and notes it in the folder's listing, unless another program changed it first.
bool OS_ChangeAt(int aDir, const std::function<bool()>& aChange, const std::string& anAdded, const std::string& aRemoved);
// Of the folder's names aStem + x + ".tmp" (temporary files of saves), each x.
std::vector<std::string> OS_TempNamesAt(int aDirHandle, const std::string& aStem);
// The console line refusing a file at aPath that is not regular; the error code.
int OS_RefuseNotRegular(const std::string& aPath, unsigned aMode);
// Whether aPath starts with a drive letter and its colon ("c:").
bool OS_HasDrive(const std::string& aPath);
