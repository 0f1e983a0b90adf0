// What the file layer shares with the save-file helper: the walk from a folder, folder handles and the cached listings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os_file.h"

// The folder aName in the folder open as aAt, opened (O_PATH) without following a link.
int OS_OpenFolderAt(int aAt, const char* aName);
// OS_WalkPath from the folder open as aStart (for a relative aPath), aPath taken as it is.
bool OS_WalkFrom(int aStart, const std::string& aPath, OS_WalkedPath* aWalked, const OS_WalkRequest& aRequest);
// The open of OS_OpenFile, of aLeaf in the folder aFolder; aPath names it in messages.
OS_FileHandle OS_OpenAt(int aFolder, const std::string& aLeaf, const std::string& aPath, OS_OpenMode aMode,
                        const OS_FileInfo* anExpected);
// Removes aName (a folder with aFolderFlag) from the folder aFolder; with anExpected only that file.
bool OS_DeleteAt(int aFolder, std::string aName, const OS_FileInfo* anExpected, bool aFolderFlag);
// The name in the folder open as aDirHandle that equals aName without regard to
// case (the smallest in byte order when several do).
bool OS_FindNoCaseAt(int aDirHandle, const char* aName, std::string* aFound);
// The folder's times (modified, changed) before this process changes its names.
typedef std::array<int64_t, 4> OS_FolderTimes;
OS_FolderTimes OS_FolderTimesAt(int aDirHandle);
// Tells the listings that this process added anAdded and/or removed aRemoved
// in the folder, its times aBefore before: they stay current without reading
// the folder again, unless another change came first.
void OS_NoteNameAt(int aDirHandle, const char* anAdded, const char* aRemoved, const OS_FolderTimes& aBefore);
// Of the folder's names aStem + x + ".tmp" (save-helper temporary files), each x.
void OS_TempNamesAt(int aDirHandle, const std::string& aStem, std::vector<std::string>* aNames);
// The console line for a file that is not regular (aMode as stat gives it) at
// aPath; the error code to fail with.
int OS_RefuseNotRegular(const std::string& aPath, unsigned aMode);
// Whether aPath starts with a drive letter and its colon ("c:").
bool OS_HasDrive(const std::string& aPath);
// A path with '/' for '\\' and its drive letter mapped (see OS_ResolvePath), not looked up.
std::string OS_NormalisePath(const char* aPath);
