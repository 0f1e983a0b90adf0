// Removing a tree of folders, for tools that clear what they made.
#pragma once

// Removes aPath and, when it is a folder, everything beneath it: each folder is
// listed, emptied and removed through its own handle (OS_Folder) and no link in
// it is followed (a link is removed itself). A link at aPath itself is removed,
// not followed. True when nothing is left at aPath.
bool OS_RemoveTree(const char* aPath);
