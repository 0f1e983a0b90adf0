// What the file layer shares with the save-file helper: the walk from a folder, folder handles and the cached listings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/os_file.h"

// OS_WalkPath from the folder open as aStart (for a relative aPath), aPath taken as it is.
bool OS_WalkFrom(int aStart, const std::string& aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest);
// The open of OS_OpenFile, of aLeaf in the folder aFolder; aPath names it in messages.
OS_FileHandle OS_OpenAt(int aFolder, const std::string& aLeaf, const std::string& aPath, OS_OpenMode aMode,
                        const OS_FileInfo* anExpected);
// Runs aChange, which adds anAdded and/or removes aRemoved ("" none) in the
// folder aDir, and tells the listings: they stay current without reading the
// folder again, unless another change came first. False (errno) when aChange fails.
bool OS_ChangeAt(int aDir, const std::function<bool()>& aChange, const std::string& anAdded, const std::string& aRemoved);
// Of the folder's names aStem + x + ".tmp" (save-helper temporary files), each x.
std::vector<std::string> OS_TempNamesAt(int aDirHandle, const std::string& aStem);
// The console line for a file that is not regular (aMode as stat gives it) at
// aPath; the error code to fail with.
int OS_RefuseNotRegular(const std::string& aPath, unsigned aMode);
// Whether aPath starts with a drive letter and its colon ("c:").
bool OS_HasDrive(const std::string& aPath);
// A path with '/' for '\\' and its drive letter mapped (see OS_ResolvePath), not looked up.
std::string OS_NormalisePath(const char* aPath);
