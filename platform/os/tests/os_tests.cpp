// The POSIX layer against real files: path resolution, the save-file helper,
// mapped reads, the computer name and the rounding mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/os/os_file.h"
#include "platform/os/os_savefile.h"
#include "platform/os/os_system.h"

namespace fs = std::filesystem;

namespace
{
class OSFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myDir = fs::path(Q_TEST_TMP_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(myDir);
        fs::create_directories(myDir);
    }

    void WriteDisk(const fs::path& aPath, const std::string& aText)
    {
        fs::create_directories(aPath.parent_path());
        std::ofstream(aPath, std::ios::binary) << aText;
    }

    std::string ReadDisk(const fs::path& aPath)
    {
        std::ifstream locIn(aPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(locIn), {});
    }

    std::string Resolve(const std::string& aPath)
    {
        char locResult[4096];
        EXPECT_TRUE(OS_ResolvePath(aPath.c_str(), locResult, sizeof(locResult)));
        return locResult;
    }

    std::set<std::string> Names(const fs::path& aDir)
    {
        std::set<std::string> locNames;
        for (const fs::directory_entry& locEntry : fs::directory_iterator(aDir))
            locNames.insert(locEntry.path().filename().string());
        return locNames;
    }

    fs::path myDir;
};

TEST_F(OSFileTest, PathsResolveComponentByComponentWithoutCase)
{
    WriteDisk(myDir / "Levels/Forest/Trees.DAT", "t");
    const std::string locBase = myDir.string();
    EXPECT_EQ(Resolve(locBase + "/levels/FOREST/trees.dat"), locBase + "/Levels/Forest/Trees.DAT");
    EXPECT_EQ(Resolve(locBase + "\\LEVELS\\forest\\Trees.dat"), locBase + "/Levels/Forest/Trees.DAT");
    // Past the first missing component the rest stays as written.
    EXPECT_EQ(Resolve(locBase + "/levels/Desert/Sand.dat"), locBase + "/Levels/Desert/Sand.dat");
    EXPECT_EQ(Resolve(locBase + "//levels/./forest"), locBase + "/Levels/Forest");
    // A drive letter is dropped and the rest resolved the same way.
    EXPECT_EQ(Resolve("c:" + locBase + "/LEVELS"), locBase + "/Levels");
    EXPECT_EQ(Resolve("C:\\"), "/");

    OS_FileInfo locInfo;
    ASSERT_TRUE(OS_GetFileInfo((locBase + "\\levels\\forest\\TREES.dat").c_str(), &locInfo));
    EXPECT_EQ(locInfo.mySize, 1u);
    EXPECT_FALSE(locInfo.myIsDirectory);
    EXPECT_TRUE(OS_GetFileInfo((locBase + "/LEVELS/forest").c_str(), &locInfo) && locInfo.myIsDirectory);
    EXPECT_FALSE(OS_GetFileInfo((locBase + "/levels/forest/bushes.dat").c_str(), nullptr));
}

TEST_F(OSFileTest, DriveLettersMapToTheirFolderOrAreDropped)
{
    WriteDisk(myDir / "Game/Data/Ship.lwo", "s");
    const std::string locBase = myDir.string();
    unsetenv("Q_DRIVE_T");
    unsetenv("Q_DRIVE_X");
    setenv("Q_DRIVE_T", (locBase + "/Game").c_str(), 1);
    EXPECT_EQ(Resolve("t:/data/SHIP.LWO"), locBase + "/Game/Data/Ship.lwo");
    EXPECT_EQ(Resolve("T:\\Data\\ship.lwo"), locBase + "/Game/Data/Ship.lwo");
    EXPECT_EQ(Resolve("t:data"), locBase + "/Game/Data");
    EXPECT_EQ(Resolve("t:"), locBase + "/Game/");
    EXPECT_TRUE(OS_GetFileInfo("t:/DATA/ship.lwo", nullptr));
    // The folder itself is found without regard to case, given with '\\' too.
    setenv("Q_DRIVE_T", (locBase + "\\game\\").c_str(), 1);
    EXPECT_EQ(Resolve("t:/data/ship.lwo"), locBase + "/Game/Data/Ship.lwo");
    // Another letter, or an empty variable: dropped.
    EXPECT_EQ(Resolve("x:" + locBase + "/game"), locBase + "/Game");
    setenv("Q_DRIVE_T", "", 1);
    EXPECT_EQ(Resolve("t:" + locBase + "/game"), locBase + "/Game");
    unsetenv("Q_DRIVE_T");
}

TEST_F(OSFileTest, PathsUnderAMappedFolderAreWrittenInTheDrivesForm)
{
    WriteDisk(myDir / "Game/Data/Deep/Ship.lwo", "s");
    std::filesystem::create_symlink(myDir / "Game", myDir / "link");
    const std::string b = myDir.string();
    const auto locForm = [](const std::string& aPath) {
        char locOut[4096];
        return OS_DriveFormPath(aPath.c_str(), locOut, sizeof(locOut)) ? std::string(locOut) : std::string("(none)");
    };
    const char* const locLetters[] = {"Q_DRIVE_A", "Q_DRIVE_R", "Q_DRIVE_S", "Q_DRIVE_T", "Q_DRIVE_V", "Q_DRIVE_X", "Q_DRIVE_Z"};
    for (const char* v : locLetters)
        unsetenv(v);
    setenv("Q_DRIVE_T", (b + "\\game\\").c_str(), 1);
    setenv("Q_DRIVE_S", (b + "/Game").c_str(), 1);
    setenv("Q_DRIVE_Z", (b + "/Game/Data").c_str(), 1);
    setenv("Q_DRIVE_R", (b + "/Missing").c_str(), 1);
    // A folder named relative to the current one maps nothing.
    setenv("Q_DRIVE_A", "Game/Data/Deep", 1);
    const fs::path locOld = fs::current_path();
    fs::current_path(myDir);
    const std::pair<std::string, std::string> locCases[] = {
        {b + "/Game", "t:/"},
        {b + "/Game/", "t:/"},
        {b + "/Game/models/", "t:/models/"},
        {b + "/Game/Data/Deep/Ship.lwo", "z:/Deep/Ship.lwo"},
        {b + "/link/Data/Deep/Ship.lwo", "z:/Deep/Ship.lwo"},
        {b + "/Missing/new", "r:/new"},
        {b + "/Gamer/x", b + "/Gamer/x"},
        {"Game/Data", "Game/Data"},
        {"models\\\\fx", "models/fx"},
        {"T:\\models", "T:/models"},
        {"t:\\data\\\\\\fx//x", "t:/data/fx/x"},
        {"t:", "t:"},
        {"q:/elsewhere", "q:/elsewhere"},
    };
    for (const auto& c : locCases)
        EXPECT_EQ(locForm(c.first), c.second) << c.first;
    char locSmall[4];
    EXPECT_FALSE(OS_DriveFormPath((b + "/Game/models").c_str(), locSmall, sizeof(locSmall)));
    // The root as a drive: any path lies in it, a longer folder wins.
    setenv("Q_DRIVE_V", "/", 1);
    EXPECT_EQ(locForm(b + "/Gamer/x"), "v:" + b + "/Gamer/x");
    EXPECT_EQ(locForm("/"), "v:/");
    EXPECT_EQ(locForm(b + "/Game/x"), "t:/x");
    for (const char* v : locLetters)
        unsetenv(v);
    fs::current_path(locOld);
}

TEST(OSNames, OneFormForNamesAndDriveRoots)
{
    const struct
    {
        const char* myName;
        uint32_t myFlags;
        size_t mySize;
        const char* myResult;
        bool myWhole;
    } locCases[] = {
        {"Models\\Fx\\Spark.TGA", OS_NAME_LOWER | OS_NAME_NO_EXTENSION, 64, "models/fx/spark", true},
        {"Models\\Fx\\Spark.TGA", OS_NAME_LOWER, 64, "models/fx/spark.tga", true},
        {"Models\\Fx\\Spark.TGA", 0, 64, "Models/Fx/Spark.TGA", true},
        {"dir.v2/wood", OS_NAME_NO_EXTENSION, 64, "dir.v2/wood", true},
        {"a.b.c", OS_NAME_NO_EXTENSION, 64, "a.b", true},
        {".tga", OS_NAME_NO_EXTENSION, 64, "", true},
        {"abcdef", OS_NAME_LOWER, 4, "abc", false},
        {"ab.cdef", OS_NAME_NO_EXTENSION, 5, "ab", false},
        {"abc", 0, 4, "abc", true},
        {nullptr, OS_NAME_LOWER, 4, "", true},
    };
    for (const auto& c : locCases)
    {
        char locOut[64];
        EXPECT_EQ(OS_NormaliseName(c.myName, locOut, c.mySize, c.myFlags), c.myWhole) << c.myName;
        EXPECT_STREQ(locOut, c.myResult) << (c.myName ? c.myName : "(null)");
    }
    const std::pair<const char*, const char*> locRoots[] = {
        {"D:objects/box.lwo", "D:/objects/box.lwo"}, {"D:/objects", "D:/objects"}, {"D:\\objects", "D:\\objects"},
        {"D:", "D:/"}, {"objects/box.lwo", "objects/box.lwo"}, {"", ""},
    };
    for (const auto& r : locRoots)
        EXPECT_EQ(OS_DriveRooted(r.first), r.second) << r.first;
}

TEST_F(OSFileTest, UserDataFolderIsMadeOnDemand)
{
    const char* locOldData = getenv("XDG_DATA_HOME");
    const char* locOldHome = getenv("HOME");
    std::string locSavedData = locOldData ? locOldData : "";
    std::string locSavedHome = locOldHome ? locOldHome : "";
    char locFolder[4096];

    setenv("XDG_DATA_HOME", (myDir / "xdg/data/").string().c_str(), 1);
    ASSERT_TRUE(OS_GetUserDataFolder("pranvel", locFolder, sizeof(locFolder)));
    EXPECT_EQ(std::string(locFolder), (myDir / "xdg/data/pranvel").string());
    EXPECT_TRUE(fs::is_directory(myDir / "xdg/data/pranvel"));
    EXPECT_EQ(fs::status(myDir / "xdg/data/pranvel").permissions() & fs::perms::all, fs::perms::owner_all);
    // Asked again: the same folder, no failure because it exists.
    ASSERT_TRUE(OS_GetUserDataFolder("pranvel", locFolder, sizeof(locFolder)));
    EXPECT_FALSE(OS_GetUserDataFolder("pranvel", locFolder, 8));
    EXPECT_FALSE(OS_GetUserDataFolder("../x", locFolder, sizeof(locFolder)));

    // Unset or relative: under the home folder.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("HOME", (myDir / "home").string().c_str(), 1);
    ASSERT_TRUE(OS_GetUserDataFolder("pranvel", locFolder, sizeof(locFolder)));
    EXPECT_EQ(std::string(locFolder), (myDir / "home/.local/share/pranvel").string());
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(OS_GetUserDataFolder("pranvel", locFolder, sizeof(locFolder)));
    EXPECT_EQ(std::string(locFolder), (myDir / "home/.local/share/pranvel").string());

    // A file where the folder should be: refused.
    WriteDisk(myDir / "blocked/pranvel", "x");
    setenv("XDG_DATA_HOME", (myDir / "blocked").string().c_str(), 1);
    EXPECT_FALSE(OS_GetUserDataFolder("pranvel", locFolder, sizeof(locFolder)));

    if (locOldData)
        setenv("XDG_DATA_HOME", locSavedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (locOldHome)
        setenv("HOME", locSavedHome.c_str(), 1);
}

TEST_F(OSFileTest, AHeldFolderListsAndOpensThroughItsHandleAndFollowsNoLink)
{
    WriteDisk(myDir / "tree/sub/a.txt", "abc");
    fs::create_symlink("sub/a.txt", myDir / "tree/link.txt");
    fs::create_symlink("sub", myDir / "tree/sublink");
    OS_Folder locTree, locSub;
    ASSERT_TRUE(locTree.Open((myDir / "tree").c_str()));
    OS_FileInfo locInfo;
    ASSERT_TRUE(locTree.GetInfo(nullptr, &locInfo));
    EXPECT_TRUE(locInfo.myIsDirectory);
    EXPECT_EQ(locInfo.myOwner, geteuid());
    // The held folder's listing gives a link as itself, the path's listing its target.
    std::map<std::string, OS_FileInfo> locHeld, locByPath;
    const auto locAdd = [](const OS_DirEntry& anEntry, void* aMap) {
        (*static_cast<std::map<std::string, OS_FileInfo>*>(aMap))[anEntry.myName] = anEntry.myInfo;
        return true;
    };
    ASSERT_TRUE(locTree.List(locAdd, &locHeld));
    ASSERT_TRUE(OS_ListDirectory((myDir / "tree").c_str(), locAdd, &locByPath));
    EXPECT_TRUE(S_ISLNK(locHeld["link.txt"].myMode));
    EXPECT_TRUE(S_ISREG(locByPath["link.txt"].myMode));
    EXPECT_EQ(locByPath["link.txt"].mySize, 3u);
    EXPECT_TRUE(locByPath["sublink"].myIsDirectory);
    int locSeen = 0;
    EXPECT_TRUE(locTree.List([](const OS_DirEntry&, void* aSeen) { return ++*static_cast<int*>(aSeen) > 1; }, &locSeen));
    EXPECT_EQ(locSeen, 1);   // the callback stops the listing
    // Beneath it: no link followed, a name in another case found.
    EXPECT_EQ(locTree.OpenFile("link.txt"), OS_INVALID_HANDLE);
    const OS_WalkRequest locBeneath = {.myFrom = &locTree};
    EXPECT_FALSE(locSub.Open("sublink", locBeneath));
    EXPECT_EQ(errno, ELOOP);
    ASSERT_TRUE(locSub.Open("SUB", locBeneath));
    EXPECT_EQ(locSub.GetPath(), (myDir / "tree/sub").string());
    const OS_FileHandle locHandle = locSub.OpenFile("A.TXT");
    ASSERT_NE(locHandle, OS_INVALID_HANDLE);
    OS_CloseFile(locHandle);
    ASSERT_TRUE(locSub.GetInfo("a.txt", &locInfo));
    OS_FileInfo locOther = locInfo;
    locOther.myInode++;
    EXPECT_FALSE(locSub.Delete("a.txt", &locOther));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(locSub.Delete("a.txt", &locInfo));
    EXPECT_FALSE(fs::exists(myDir / "tree/sub/a.txt"));
}

TEST_F(OSFileTest, ATreeIsRemovedWholeAndNoLinkInItIsFollowed)
{
    WriteDisk(myDir / "keep/k.txt", "kept");
    WriteDisk(myDir / "tree/a/b/c/deep.txt", "x");
    WriteDisk(myDir / "tree/top.txt", "x");
    fs::create_directories(myDir / "tree/a/empty");
    fs::create_symlink(myDir / "keep", myDir / "tree/a/folderlink");
    fs::create_symlink(myDir / "keep/k.txt", myDir / "tree/filelink");
    fs::create_symlink(myDir / "keep", myDir / "treelink");
    WriteDisk(myDir / "file.txt", "x");
    for (const char* locPath : {"tree", "treelink", "file.txt", "missing"})
        EXPECT_TRUE(OS_RemoveTree((myDir / locPath).c_str())) << locPath;
    EXPECT_EQ(Names(myDir), std::set<std::string>{"keep"});
    EXPECT_EQ(ReadDisk(myDir / "keep/k.txt"), "kept");
}

TEST_F(OSFileTest, AFolderOfAnotherUserOnTheWayIsFoundInAnyCaseForAWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    fs::create_directories(myDir / "Data");
    ASSERT_EQ(chown((myDir / "Data").c_str(), 65534, 65534), 0);
    OS_SaveFile locSave;
    ASSERT_TRUE(locSave.Begin((myDir / "data/x.txt").c_str()) && locSave.Write("x", 1) && locSave.Commit());
    EXPECT_EQ(Names(myDir / "Data"), std::set<std::string>{"x.txt"});
}

TEST_F(OSFileTest, ExactSpellingWinsAndTwinsAreNotCreated)
{
    WriteDisk(myDir / "a/File.txt", "upper");
    WriteDisk(myDir / "a/file.txt", "lower");
    EXPECT_EQ(Resolve((myDir / "a/file.txt").string()), (myDir / "a/file.txt").string());
    EXPECT_EQ(Resolve((myDir / "a/FILE.TXT").string()), (myDir / "a/File.txt").string());

    EXPECT_TRUE(OS_CreateDirectories((myDir / "A").string().c_str()));
    EXPECT_TRUE(OS_CreateDirectories((myDir / "A/New").string().c_str()));
    EXPECT_TRUE(fs::is_directory(myDir / "a/New"));
    EXPECT_EQ(Names(myDir), (std::set<std::string>{"a"}));
    EXPECT_TRUE(OS_RemoveTree((myDir / "A/NEW").string().c_str()));
    EXPECT_TRUE(OS_DeleteFile((myDir / "A/file.txt").string().c_str()));
    EXPECT_EQ(Names(myDir / "a"), (std::set<std::string>{"File.txt"}));
    // A name removed leaves the folder's listing: the other spelling is found then.
    WriteDisk(myDir / "a/file.txt", "lower");
    EXPECT_EQ(Resolve((myDir / "a/FILE.TXT").string()), (myDir / "a/File.txt").string());
    EXPECT_TRUE(OS_DeleteFile((myDir / "a/File.txt").string().c_str()));
    EXPECT_EQ(Resolve((myDir / "a/FILE.TXT").string()), (myDir / "a/file.txt").string());
    // A rename within the folder leaves no stale spelling behind it.
    WriteDisk(myDir / "a/File.txt", "upper");
    EXPECT_EQ(Resolve((myDir / "a/FILE.TXT").string()), (myDir / "a/File.txt").string());
    EXPECT_TRUE(OS_RenameFile((myDir / "a/File.txt").string().c_str(), (myDir / "a/other.txt").string().c_str()));
    EXPECT_EQ(Resolve((myDir / "a/FILE.TXT").string()), (myDir / "a/file.txt").string());
}

TEST_F(OSFileTest, LinksOnEveryPartOfAPathAreFollowedAsTheSystemFollowsThem)
{
    WriteDisk(myDir / "real" / "Target.txt", "t");
    fs::create_directories(myDir / "base");
    fs::create_symlink("../real/Target.txt", myDir / "base" / "rel");
    fs::create_symlink("../real", myDir / "base" / "folder");
    fs::create_symlink("../REAL/target.TXT", myDir / "base" / "upper");
    fs::create_symlink("rel", myDir / "base" / "chain");
    fs::create_directories(myDir / "d");
    const std::string locBase = myDir.string();
    const struct
    {
        const char* myFolder;   // the current folder, beneath the test's
        const char* myPath;     // relative to it
        const char* myFound;
    } locCases[] = {
        {"", "base/rel", "real/Target.txt"},
        {"", "./base//chain", "real/Target.txt"},
        {"", "base/upper", "real/Target.txt"},
        {"", "base/folder/Target.txt", "real/Target.txt"},
        // ".." after a link to a folder leaves the folder it names.
        {"", "base/folder/../real/Target.txt", "real/Target.txt"},
        {"", "base/folder/none/x.txt", "real/none/x.txt"},
        {"", "base/folder/", "real/"},
        {"", "base/..", "."},
        {"base", "../base/rel", "../real/Target.txt"},
        {"base", "../../x", "../../x"},
        {"real", "Target.txt", "Target.txt"},
        {"", "real/../d", "d"},
        {"base", "../../../x", "../../../x"},
    };
    char locCurrent[4096];
    ASSERT_TRUE(OS_GetCurrentDirectory(locCurrent, sizeof(locCurrent)));
    for (const auto& locCase : locCases)
    {
        SCOPED_TRACE(locCase.myPath);
        ASSERT_TRUE(OS_SetCurrentDirectory((myDir / locCase.myFolder).c_str()));
        std::string locPath = Resolve(locCase.myPath);
        EXPECT_EQ(locPath, locCase.myFound);
        locPath = Resolve(locBase + "/" + locCase.myFolder + "/" + locCase.myPath);
        const auto locNormal = [](const fs::path& aPath) {
            std::string locText = aPath.lexically_normal().string();
            return locText.size() > 1 && locText.back() == '/' ? locText.substr(0, locText.size() - 1) : locText;
        };
        EXPECT_EQ(locNormal(locPath), locNormal(myDir / locCase.myFolder / locCase.myFound));
    }
    ASSERT_TRUE(OS_SetCurrentDirectory(locCurrent));
    for (std::string locRoot : {std::string("/"), "/" + (++myDir.begin())->string() + "/.."})
    {
        EXPECT_EQ(Resolve(locRoot), "/");
    }
}

TEST_F(OSFileTest, OnlyRegularFilesOpenAndNoOpenWaits)
{
    ASSERT_EQ(mkfifo((myDir / "pipe").c_str(), 0600), 0);
    fs::create_directories(myDir / "folder");
    const size_t locOpenBefore = std::distance(fs::directory_iterator("/proc/self/fd"), {});
    for (const char* locPath : {"pipe", "/dev/null", "folder"})
        for (OS_OpenMode locMode : {OS_OPEN_READ, OS_OPEN_READ_WRITE, OS_OPEN_CREATE_ALWAYS})
        {
            SCOPED_TRACE(locPath);
            const std::string locFull = locPath[0] == '/' ? locPath : (myDir / locPath).string();
            EXPECT_EQ(OS_OpenFile(locFull.c_str(), locMode), OS_INVALID_HANDLE);
            EXPECT_EQ(errno, locPath[0] == 'f' ? EISDIR : EINVAL);
            EXPECT_EQ(OS_OpenStream(locFull.c_str(), "a"), nullptr);
        }
    EXPECT_TRUE(fs::is_fifo(myDir / "pipe"));
    // A regular file opens as before, with nothing else left open, and its
    // handle blocks as a plain one does; also as handle 0 (no standard input).
    WriteDisk(myDir / "plain.txt", "text");
    const int locInput = dup(0);
    close(0);
    const OS_FileHandle locHandle = OS_OpenFile((myDir / "plain.txt").c_str(), OS_OPEN_READ);
    ASSERT_NE(locHandle, OS_INVALID_HANDLE);
    char locText[8] = {};
    EXPECT_EQ(OS_ReadFile(locHandle, locText, sizeof(locText)), 4);
    EXPECT_EQ(fcntl(locHandle, F_GETFL) & O_NONBLOCK, 0);
    OS_CloseFile(locHandle);
    dup2(locInput, 0);
    close(locInput);
    EXPECT_EQ(std::distance(fs::directory_iterator("/proc/self/fd"), {}), locOpenBefore);
    // A file made by an open takes the mode the user's mask leaves.
    const mode_t locMask = umask(022);
    OS_CloseFile(OS_OpenFile((myDir / "made.txt").c_str(), OS_OPEN_CREATE_ALWAYS));
    umask(locMask);
    EXPECT_EQ(fs::status(myDir / "made.txt").permissions(), fs::perms(0644));
    FILE* locLog = OS_OpenStream((myDir / "plain.txt").c_str(), "a");
    ASSERT_NE(locLog, nullptr);
    fputs(" more", locLog);
    fclose(locLog);
    EXPECT_EQ(ReadDisk(myDir / "plain.txt"), "text more");
    // "w" empties the file, "r" makes none.
    locLog = OS_OpenStream((myDir / "plain.txt").c_str(), "w");
    ASSERT_NE(locLog, nullptr);
    fclose(locLog);
    EXPECT_EQ(ReadDisk(myDir / "plain.txt"), "");
    EXPECT_EQ(OS_OpenStream((myDir / "none.txt").c_str(), "r"), nullptr);
    EXPECT_FALSE(fs::exists(myDir / "none.txt"));
}

TEST_F(OSFileTest, PathsInTheFileLayersMessagesCannotActOnTheTerminal)
{
    // A FIFO, a device-like name and a save of a FIFO, each named with escape codes.
    const std::string locName = "bad\x1b[2J\x07name";
    ASSERT_EQ(mkfifo((myDir / locName).c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OS_OpenFile((myDir / locName).c_str(), OS_OPEN_READ), OS_INVALID_HANDLE);
    OS_SaveFile locSave;
    EXPECT_FALSE(locSave.Begin((myDir / locName).c_str()));
    const std::string locSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(locSaid.find_first_of("\x1b\x07"), std::string::npos) << locSaid;
    EXPECT_NE(locSaid.find("bad\\x1b[2J\\x07name' is a FIFO"), std::string::npos) << locSaid;
}

TEST_F(OSFileTest, HandlesReadWriteAndMapWholeFiles)
{
    const std::string locPath = (myDir / "h.bin").string();
    OS_FileHandle locHandle = OS_OpenFile(locPath.c_str(), OS_OPEN_CREATE_ALWAYS);
    ASSERT_NE(locHandle, OS_INVALID_HANDLE);
    EXPECT_EQ(OS_WriteFile(locHandle, "hello world", 11), 11);
    EXPECT_EQ(OS_WriteFile(locHandle, "W", 1, 6), 1);
    char locBuffer[16] = {};
    EXPECT_EQ(OS_ReadFile(locHandle, locBuffer, 16, 0), 11);
    EXPECT_STREQ(locBuffer, "hello World");
    uint64_t locPos = 0;
    EXPECT_TRUE(OS_SeekFile(locHandle, -5, 2, &locPos));
    EXPECT_EQ(locPos, 6u);
    EXPECT_FALSE(OS_SeekFile(locHandle, 0, 3));   // only the three starts there are
    EXPECT_EQ(ftruncate(locHandle, 5), 0);
    const void* locView = nullptr;
    uint64_t locSize = 0;
    ASSERT_TRUE(OS_MapFile(locHandle, &locView, &locSize));
    ASSERT_EQ(locSize, 5u);
    EXPECT_EQ(memcmp(locView, "hello", 5), 0);
    OS_UnmapFile(locView, locSize);
    OS_CloseFile(locHandle);

    EXPECT_EQ(OS_OpenFile((myDir / "missing").string().c_str(), OS_OPEN_READ), OS_INVALID_HANDLE);
    EXPECT_EQ(OS_OpenFile(myDir.string().c_str(), OS_OPEN_READ), OS_INVALID_HANDLE);

}

TEST_F(OSFileTest, SaveFileReplacesTheTargetOnlyOnCommit)
{
    const fs::path locTarget = myDir / "Save.txt";
    WriteDisk(locTarget, "old");
    fs::permissions(locTarget, fs::perms::owner_read | fs::perms::owner_write);
    {
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin((myDir / "SAVE.TXT").string().c_str()));
        EXPECT_EQ(fs::path(locSave.GetTempPath()).parent_path(), myDir);
        EXPECT_TRUE(locSave.Write("new ", 4));
        EXPECT_TRUE(locSave.Write("text", 4));
        EXPECT_EQ(ReadDisk(locTarget), "old");
        EXPECT_TRUE(locSave.Commit());
    }
    EXPECT_EQ(ReadDisk(locTarget), "new text");
    EXPECT_EQ(fs::status(locTarget).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(myDir), (std::set<std::string>{"Save.txt"}));
}

TEST_F(OSFileTest, AbandonedSaveLeavesTheTargetAndNoTemporaryFile)
{
    const fs::path locTarget = myDir / "keep.txt";
    WriteDisk(locTarget, "precious");
    {
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locTarget.string().c_str()));
        EXPECT_TRUE(locSave.Write("partial", 7));
        EXPECT_TRUE(fs::exists(locSave.GetTempPath()));
        locSave.Abandon();
        EXPECT_FALSE(locSave.Write("x", 1));
        EXPECT_FALSE(locSave.Commit());
    }
    {
        OS_SaveFile locSave;   // dropped without a commit
        ASSERT_TRUE(locSave.Begin(locTarget.string().c_str()));
        EXPECT_TRUE(locSave.Write("partial", 7));
    }
    EXPECT_EQ(ReadDisk(locTarget), "precious");
    EXPECT_EQ(Names(myDir), (std::set<std::string>{"keep.txt"}));

    OS_SaveFile locNowhere;
    EXPECT_FALSE(locNowhere.Begin((myDir / "no/such/dir/x.txt").string().c_str()));
    EXPECT_NE(locNowhere.GetError(), 0);
    EXPECT_FALSE(locNowhere.Write("x", 1));
}

TEST_F(OSFileTest, FailedWriteFailsTheCommit)
{
    const fs::path locTarget = myDir / "t.txt";
    WriteDisk(locTarget, "before");
    // A file-size limit makes writes fail the way a full disk does.
    struct rlimit locOld;
    getrlimit(RLIMIT_FSIZE, &locOld);
    struct rlimit locSmall = locOld;
    locSmall.rlim_cur = 1024;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &locSmall);
    OS_SaveFile locSave;
    bool locBegun = locSave.Begin(locTarget.string().c_str());
    std::string locBig(4096, 'x');
    bool locWritten = locSave.Write(locBig.data(), locBig.size());
    bool locLater = locSave.Write("y", 1);
    bool locCommitted = locSave.Commit();
    setrlimit(RLIMIT_FSIZE, &locOld);
    signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(locBegun);
    EXPECT_FALSE(locWritten);
    EXPECT_FALSE(locLater);
    EXPECT_FALSE(locCommitted);
    EXPECT_EQ(locSave.GetError(), EFBIG);
    EXPECT_EQ(ReadDisk(locTarget), "before");
    EXPECT_EQ(Names(myDir), (std::set<std::string>{"t.txt"}));
}

TEST(OSSystem, WorkingFolder)
{
    char locPath[4096];
    ASSERT_TRUE(OS_GetCurrentDirectory(locPath, sizeof(locPath)));
    EXPECT_EQ(fs::path(locPath), fs::current_path());
}
}

// A log or any file written in place is refused when it has another name: a
// hard link another user planted at the name would take the writes. Reading
// it goes on.
TEST_F(OSFileTest, AFileWithAnotherNameIsNotWrittenInPlace)
{
    WriteDisk(myDir / "theirs.txt", "kept");
    fs::create_hard_link(myDir / "theirs.txt", myDir / "debug.txt");
    const std::string locPath = (myDir / "debug.txt").string();
    for (const char* locMode : {"w", "a", "ab"})
    {
        SCOPED_TRACE(locMode);
        FILE* locStream = OS_OpenStream(locPath.c_str(), locMode);
        EXPECT_EQ(locStream, nullptr);
        if (locStream)
            fclose(locStream);
    }
    for (const OS_OpenMode locMode : {OS_OPEN_READ_WRITE, OS_OPEN_CREATE_ALWAYS})
        EXPECT_EQ(OS_OpenFile(locPath.c_str(), locMode), OS_INVALID_HANDLE);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(ReadDisk(myDir / "theirs.txt"), "kept");
    const OS_FileHandle locRead = OS_OpenFile(locPath.c_str(), OS_OPEN_READ);
    EXPECT_NE(locRead, OS_INVALID_HANDLE);
    OS_CloseFile(locRead);
}
