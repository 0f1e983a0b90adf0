// Packs every file under a folder into an SDF archive, names relative to the
// folder: sdf_pack ARCHIVE DIR. Prints the number of entries.
#include "platform/os/os_cmdline.h"
#include "platform/os/os_file.h"
#include "platform/os/os_showtext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qfile/qf_file.h"
#include "qfile/qf_sdf.h"
#include "qfile/qf_sdfedit.h"
#include "tools/tool_common.h"

namespace
{
// The longest path an archive holds, in bytes.
constexpr size_t locMaxArchivePath = 255;

std::string locShown(const std::string& aName)
{
    return OS_ShowText(aName);
}

struct Found
{
    std::string myName; // relative, '/' between folders
    OS_FileInfo mySeen; // its device, inode and size
    const OS_Folder* myFolder; // the folder holding it; null for a link, walked by its name
};

// A folder to list: the entry myName of the folder myParent (an index in myFolders).
struct Pending
{
    size_t myParent;
    std::string myName;
    std::string mySub;
};

typedef std::pair<uint64_t, uint64_t> Identity; // device, inode

struct Walk
{
    // Every folder entered, open until the archive is written: its files are
    // opened through it, never through their path again.
    std::vector<std::unique_ptr<OS_Folder>> myFolders;
    std::vector<Found> myFiles;
    std::vector<Found> myLinks;         // links to files: packed when their file lies in the tree
    std::vector<std::string> mySkipped; // "NAME: why", shown: not files to pack
    std::vector<std::string> myRefused; // "NAME: why", shown: files or folders not packed
    std::vector<std::string> myEmpty;
    std::set<Identity> myEntered; // folders, against bind mounts back up the tree
    std::set<Identity> myInside;  // what is not a folder or a link in the tree
};

Identity locIdentity(const OS_FileInfo& anInfo)
{
    return {anInfo.myDevice, anInfo.myInode};
}

std::string locTooLong(const std::string& aName)
{
    return locShown(aName) + ": a path of " + std::to_string(aName.size()) +
           " bytes, longer than the 255 an archive holds";
}

// A file that is no folder or link, found as r (a link's name for its target).
void locAddFile(Walk* aWalk, const std::string& r, const OS_FileInfo& anInfo, const OS_Folder* aFolder)
{
    if (!S_ISREG(anInfo.myMode))
        aWalk->mySkipped.push_back(locShown(r) + ": not a regular file");
    else if (r.size() >= 4 && strcasecmp(r.c_str() + r.size() - 4, ".sdf") == 0)
        aWalk->mySkipped.push_back(locShown(r) + ": an archive is not packed into an archive");
    else if (r.size() > locMaxArchivePath)
        aWalk->myRefused.push_back(locTooLong(r));
    else if (anInfo.mySize == 0)
        aWalk->myEmpty.push_back(r);
    else
        aWalk->myFiles.push_back({r, anInfo, aFolder});
}

// One folder's entries, through its handle; its folders to list go to aPending, last first.
void locList(Walk* aWalk, const Pending& aFolder, std::vector<Pending>* aPending)
{
    const std::string& aSub = aFolder.mySub;
    const std::string locShownFolder = aSub.empty() ? std::string(".") : aSub;
    size_t locIndex = aFolder.myParent; // the root lists itself
    if (!aSub.empty())
    {
        auto locChild = std::make_unique<OS_Folder>();
        OS_FileInfo locInfo;
        if (!locChild->Open(aFolder.myName.c_str(), {.myFrom = aWalk->myFolders[locIndex].get()}) ||
            !locChild->GetInfo(nullptr, &locInfo))
        {
            aWalk->myRefused.push_back(locShown(locShownFolder) + ": a folder that cannot be listed (" +
                                       strerror(errno) + "): nothing in it is packed");
            return;
        }
        if (!aWalk->myEntered.insert(locIdentity(locInfo)).second)
        {
            aWalk->mySkipped.push_back(locShown(aSub) + ": a folder already packed");
            return;
        }
        aWalk->myFolders.push_back(std::move(locChild));
        locIndex = aWalk->myFolders.size() - 1;
    }
    const OS_Folder* locFolder = aWalk->myFolders[locIndex].get();
    // A folder that may be read but not searched lists names whose files cannot be looked at.
    OS_FileInfo locSelf;
    if (!locFolder->GetInfo(".", &locSelf))
    {
        aWalk->myRefused.push_back(locShown(locShownFolder) + ": a folder whose files cannot be looked at (" +
                                   strerror(errno) + "): nothing in it is packed");
        return;
    }
    std::vector<std::pair<std::string, OS_FileInfo>> locEntries;
    const bool locListed = locFolder->List(
        [](const OS_DirEntry& anEntry, void* aData) -> bool
        {
            static_cast<std::vector<std::pair<std::string, OS_FileInfo>>*>(aData)->push_back(
                {anEntry.myName, anEntry.myInfo});
            return true;
        },
        &locEntries);
    if (!locListed)
        aWalk->myRefused.push_back(locShown(locShownFolder) +
                                   ": a folder that cannot be listed to its end (" + strerror(errno) +
                                   "): what is not listed is not packed");
    std::sort(locEntries.begin(), locEntries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Pending> locFolders;
    for (const auto& [n, s] : locEntries)
    {
        const std::string r = aSub.empty() ? n : aSub + "/" + n;
        if (S_ISLNK(s.myMode))
        {
            // Its target, as the walk of its name allows it; packed only when that is a file of the tree.
            OS_FileInfo t;
            if (!OS_GetFileInfo(r.c_str(), &t))
            {
                const int locError = errno;
                if (locError == ENOENT)
                    aWalk->mySkipped.push_back(locShown(r) + ": a link to nothing");
                else if (locError == ELOOP)
                    aWalk->mySkipped.push_back(locShown(r) +
                                               ": a link in a loop of links, that leads to no file");
                else
                    aWalk->mySkipped.push_back(locShown(r) + ": a link whose target cannot be looked at (" +
                                               strerror(locError) + ")");
            }
            else if (t.myIsDirectory)
                aWalk->mySkipped.push_back(locShown(r) + ": a link to a folder");
            else
                aWalk->myLinks.push_back({r, t, nullptr});
        }
        else if (s.myIsDirectory)
        {
            // A file in it would need at least two bytes more.
            if (r.size() + 2 > locMaxArchivePath)
                aWalk->myRefused.push_back(locShown(r) +
                                           ": a folder whose files' paths would pass the 255 bytes an "
                                           "archive holds: nothing in it is packed");
            else
                locFolders.push_back({locIndex, n, r});
        }
        else
        {
            aWalk->myInside.insert(locIdentity(s));
            locAddFile(aWalk, r, s, locFolder);
        }
    }
    aPending->insert(aPending->end(), locFolders.rbegin(), locFolders.rend());
}

// No link to a folder is followed: a link back up the tree would never end,
// and one elsewhere would pack what does not lie in the folder. A link to a
// file is packed when that file is one of the tree's, and read only while it
// is. Only regular files are read (a FIFO would block the read). Folders wait
// in a list, not on the stack, however deep the tree.
void locWalkFolder(Walk* aWalk)
{
    std::vector<Pending> locPending(1, Pending{0, std::string(), std::string()});
    while (!locPending.empty())
    {
        const Pending locNext = std::move(locPending.back());
        locPending.pop_back();
        locList(aWalk, locNext, &locPending);
    }
    for (const Found& l : aWalk->myLinks)
    {
        if (!aWalk->myInside.count(locIdentity(l.mySeen)))
            aWalk->mySkipped.push_back(locShown(l.myName) + ": a link to a file outside the folder");
        else
            locAddFile(aWalk, l.myName, l.mySeen, nullptr);
    }
}

// What is missing from the writer's text for each failure that names a file.
const char* locReasonOf(int aError)
{
    switch (aError)
    {
        case QF_SDFEDIT_SDF_IN_SDF:
            return ": an archive is not packed into an archive";
        case QF_SDFEDIT_NOT_FOUND:
            return ": not found, or of 4 GB or more";
        case QF_SDFEDIT_EMPTY_FILE:
            return ": empty files cannot be stored in an SDF archive";
        case QF_SDFEDIT_SIZE_CHANGED:
            return ": its size changed since the folder was read";
        case QF_SDFEDIT_NOT_COMPRESSED:
            return ": the compression produced nothing";
        case QF_SDFEDIT_TOO_LARGE:
            return ": too large for an archive (2^30 bytes stored, or 4 GB in all)";
        case QF_SDFEDIT_BAD_NAME:
            return ": a name no archive may hold";
        default:
            return "";
    }
}

} // namespace

static const OS_CommandLine ourLine = {
    "sdf_pack",
    "usage: sdf_pack ARCHIVE DIR\n"
    "Packs every file under DIR into the SDF archive ARCHIVE, names stored\n"
    "relative to DIR. Links to folders, links to files outside DIR, FIFOs,\n"
    "sockets, devices and .sdf files are skipped and named. Files that cannot\n"
    "be packed (empty, unreadable, a path over 255 bytes, changed while being\n"
    "packed) are all named with the reason, and no archive is written.\n"
    "  -h, --help  this text\n",
    nullptr, 0, false};

// The archive's path made absolute, since the walk enters the folder.
bool locAbsolute(std::string* aPath)
{
    if (!aPath->empty() && (*aPath)[0] == '/')
        return true;
    char locCwd[4096];
    if (!OS_GetCurrentDirectory(locCwd, sizeof(locCwd)))
    {
        fprintf(stderr, "sdf_pack: cannot find the current folder: %s\n", strerror(errno));
        return false;
    }
    *aPath = std::string(locCwd) + "/" + *aPath;
    return true;
}

// Enters the folder and walks it; names are stored as added: relative to the folder.
bool locEnterAndWalk(const char* aFolder, Walk* aWalk)
{
    // Every folder stays open until the write: as many handles as the system lets this user have.
    struct rlimit locLimit;
    if (getrlimit(RLIMIT_NOFILE, &locLimit) == 0 && locLimit.rlim_cur < locLimit.rlim_max)
    {
        locLimit.rlim_cur = locLimit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &locLimit);
    }
    auto locRoot = std::make_unique<OS_Folder>();
    OS_FileInfo locRootInfo, locHere;
    // The working folder is the one walked: links in the tree are walked from it.
    if (!locRoot->Open(aFolder) || !locRoot->GetInfo(nullptr, &locRootInfo) ||
        !OS_SetCurrentDirectory(aFolder) || !OS_GetFileInfo(".", &locHere) ||
        (locIdentity(locHere) != locIdentity(locRootInfo) && (errno = ESTALE)))
    {
        fprintf(stderr, "sdf_pack: cannot enter %s: %s\n", locShown(aFolder).c_str(), strerror(errno));
        return false;
    }
    aWalk->myFolders.push_back(std::move(locRoot));
    aWalk->myEntered.insert(locIdentity(locRootInfo));
    locWalkFolder(aWalk);
    for (const std::string& s : aWalk->mySkipped)
        fprintf(stderr, "sdf_pack: skipped %s\n", s.c_str());
    return true;
}

// Every refusal at once, each with its reason; the files that can be stored in aGood.
// True when anything was refused.
bool locReportRefusals(const Walk& aWalk, const std::string& anOut, std::vector<const Found*>* aGood)
{
    bool locRefused = false;
    for (const std::string& s : aWalk.myRefused)
    {
        fprintf(stderr, "%s%s\n", anOut.c_str(), s.c_str());
        locRefused = true;
    }
    for (const std::string& f : aWalk.myEmpty)
    {
        fprintf(stderr, "%s%s: empty files cannot be stored in an SDF archive\n", anOut.c_str(),
                locShown(f).c_str());
        locRefused = true;
    }
    // Every pair that readers take for one entry, each name as the disk spells
    // it; a backslash is a folder separator to every reader, so a name holding
    // one that no pair explains would be read back from another file.
    std::map<std::string, const Found*> locKeys;
    std::set<const Found*> locPaired;
    for (const Found& f : aWalk.myFiles)
    {
        if (!QF_SDFIsEntryPath(f.myName.c_str()))
        {
            fprintf(stderr,
                    "%s%s: a name with an empty, \".\" or \"..\" part between backslashes cannot be stored "
                    "in an SDF "
                    "archive\n",
                    anOut.c_str(), locShown(f.myName).c_str());
            locRefused = true;
            continue;
        }
        aGood->push_back(&f);
        auto locKey = locKeys.emplace(QF_SDFNameKey(f.myName.c_str()), &f);
        if (!locKey.second)
        {
            fprintf(stderr, "%s%s and %s are one name in an archive\n", anOut.c_str(),
                    locShown(locKey.first->second->myName).c_str(), locShown(f.myName).c_str());
            locPaired.insert(locKey.first->second);
            locPaired.insert(&f);
            locRefused = true;
        }
    }
    for (const Found* f : *aGood)
        if (f->myName.find('\\') != std::string::npos && !locPaired.count(f))
        {
            fprintf(
                stderr,
                "%s%s: a backslash separates folders in an SDF archive, so the file would be read back as "
                "another\n",
                anOut.c_str(), locShown(f->myName).c_str());
            locRefused = true;
        }
    return locRefused;
}

// A write that failed: the writer stops at the first file that is no longer the one the
// walk saw, so every such file is named, with what is there now; else the writer's error.
void locReportWriteFailure(const std::vector<const Found*>& aGood, const std::string& anOut)
{
    bool locNamed = false;
    for (const Found* f : aGood)
    {
        const char* locWhy = nullptr;
        const OS_FileHandle locHandle =
            QF_SDFEdit::OpenSeenFile(f->myName.c_str(), f->mySeen, f->myFolder, &locWhy);
        if (locHandle != OS_INVALID_HANDLE)
            OS_CloseFile(locHandle);
        else if (locWhy)
        {
            fprintf(stderr, "%s%s: %s\n", anOut.c_str(), locShown(f->myName).c_str(), locWhy);
            locNamed = true;
        }
    }
    const int locError = QF_SDFEditError;
    if (locNamed && (locError == QF_SDFEDIT_CHANGED || locError == QF_SDFEDIT_CANNOT_READ))
        return;
    switch (locError)
    {
        case QF_SDFEDIT_NO_FILES:
        case QF_SDFEDIT_CANNOT_CREATE:
        case QF_SDFEDIT_CANCELLED:
        case QF_SDFEDIT_WRITE_FAILED:
            // The text names the archive itself.
            fprintf(stderr, "sdf_pack: cannot write %s\n", QF_SDFEditErrorText);
            break;
        case QF_SDFEDIT_NO_MEMORY:
            fprintf(stderr, "%snot enough memory for %s\n", anOut.c_str(), QF_SDFEditErrorText);
            break;
        default:
            fprintf(stderr, "%s%s%s\n", anOut.c_str(), QF_SDFEditErrorText, locReasonOf(locError));
            break;
    }
}

int main(int argc, char** argv)
{
    OS_Arguments locArguments;
    const int locCheck = OS_ReadCommandLine(ourLine, argc, argv, &locArguments);
    if (locCheck != OS_COMMAND_LINE_GO_ON)
        return locCheck;
    if (argc != 3 || locArguments.myOperands.size() != 2)
        return OS_RefuseCommandLine(ourLine, "an archive and a folder");
    std::string locPath = argv[1];
    if (!locAbsolute(&locPath))
        return 1;
    const std::string locOut = "sdf_pack: cannot write " + locShown(locPath) + ": ";
    // An archive already there is replaced, any other file is left alone.
    const bool locReplace = OS_GetFileInfo(locPath.c_str(), nullptr);
    if (locReplace && !QF_SDF::OpenByName(locPath.c_str(), 0))
        return TOOL_Fail("%sthe file there is not replaced: %s\n", locOut.c_str(), QF_SDFErrorText);
    QF_SDF::Close(nullptr);
    Walk locWalk;
    if (!locEnterAndWalk(argv[2], &locWalk))
        return 1;
    std::vector<const Found*> locGood;
    if (locReportRefusals(locWalk, locOut, &locGood))
        return 1;
    if (locGood.empty())
        return TOOL_Fail("sdf_pack: no files in %s\n", locShown(argv[2]).c_str());

    QF_SDFEdit locEditor;
    for (const Found* f : locGood)
        if (!locEditor.AddSeenFile(f->myName.c_str(), f->mySeen, f->myFolder))
            return TOOL_Fail("%s%s: %s\n", locOut.c_str(), locShown(f->myName).c_str(),
                             QF_SDFEditError == QF_SDFEDIT_BAD_NAME ? "a name no archive may hold" : "out of memory");
    locEditor.SetDefaultCompression(2);
    if (!locEditor.Write(locPath.c_str(), locReplace))
    {
        locReportWriteFailure(locGood, locOut);
        return 1;
    }
    printf("archive: %zu entries in %s\n", locGood.size(), locShown(locPath).c_str());
    return 0;
}
