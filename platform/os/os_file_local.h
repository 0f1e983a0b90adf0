// What the file layer shares with the save-file helper: folder handles and the cached listings.
#pragma once

#include <string>
#include <vector>

// The folder aName in the folder open as aAt, opened (O_PATH) without following a link.
int OS_OpenFolderAt(int aAt, const char* aName);
// The name in the folder open as aDirHandle that equals aName without regard to
// case (the smallest in byte order when several do).
bool OS_FindNoCaseAt(int aDirHandle, const char* aName, std::string* aFound);
// Tells the listings that this process added or removed aName in the folder,
// so they stay current without reading the folder again.
void OS_NoteNameAt(int aDirHandle, const char* aName, bool anAdded);
// Of the folder's names aStem + x + ".tmp" (save-helper temporary files), each x.
void OS_TempNamesAt(int aDirHandle, const std::string& aStem, std::vector<std::string>* aNames);
// The console line for a file that is not regular (aMode as stat gives it) at
// aPath; the error code to fail with.
int OS_RefuseNotRegular(const std::string& aPath, unsigned aMode);
// A path with '/' for '\\' and its drive letter mapped (see OS_ResolvePath), not looked up.
std::string OS_NormalizePath(const char* aPath);
