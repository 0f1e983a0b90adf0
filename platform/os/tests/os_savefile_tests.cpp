// The save-file helper against links, hard links, closed folders, read-only
// files, names in another case, disks that fail, leftovers of killed saves,
// paths that try to leave the folder they are saved under, saves that overlap,
// and files and folders another user plants or swaps to mislead it.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <csignal>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os_file.h"
#include "platform/os/os_savefile.h"
#include "platform/os/tests/os_kill_points.h"


namespace fs = std::filesystem;

// The next flushes of a file's data that fail as a failing disk's would: the
// system reports such a failure once, to the first flush that meets it.
static std::atomic<int> ourDataFlushesToFail{0};

// Flushes of a file's data, counted.
static std::atomic<int> ourDataFlushes{0};

extern "C" int fdatasync(int aHandle)
{
    ++ourDataFlushes;
    if (ourDataFlushesToFail.load() > 0 && ourDataFlushesToFail.fetch_sub(1) > 0)
    {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fdatasync, aHandle));
}

// A disk that fails every write once this many more bytes are written (-1: never).
static std::atomic<int64_t> ourWritesLeft{-1};

// While set, flushes of folders and renames are noted in order.
static std::atomic<bool> ourTracing{false};
static std::vector<std::string> ourTrace;
// While set, the exchange-rename fails with this error (EINVAL, ENOSYS or
// EOPNOTSUPP where older kernels and some file systems have none).
static std::atomic<int> ourNoExchange{0};
// While set, the rename that never replaces fails with this error (EINVAL or
// ENOSYS where a file system or an older kernel has none).
static std::atomic<int> ourNoNoReplace{0};

// The next flushes of a whole file that fail as a failing disk's would, once
// as many more as ourFlushesToPass have passed.
static std::atomic<int> ourFlushesToFail{0};
static std::atomic<int> ourFlushesToPass{0};

extern "C" int fsync(int aHandle)
{
    OS_TestChange();
    if (ourFlushesToFail.load() > 0 && ourFlushesToPass.load() > 0)
        --ourFlushesToPass;
    else if (ourFlushesToFail.load() > 0 && ourFlushesToFail.fetch_sub(1) > 0)
    {
        errno = EIO;
        return -1;
    }
    struct stat locStat;
    if (ourTracing.load() && fstat(aHandle, &locStat) == 0 && S_ISDIR(locStat.st_mode))
        ourTrace.push_back("flush folder");
    return static_cast<int>(syscall(SYS_fsync, aHandle));
}

// The next creates of temporary names that find the name taken.
static std::atomic<int> ourTakenNames{0};

static bool locTaken(const char* aName)
{
    const size_t locLength = strlen(aName);
    return locLength > 4 && strcmp(aName + locLength - 4, ".tmp") == 0 && ourTakenNames.load() > 0 &&
           ourTakenNames.fetch_sub(1) > 0 && (errno = EEXIST) != 0;
}

extern "C" int renameat2(int aFromDir, const char* aFrom, int aToDir, const char* aTo, unsigned int aFlags)
{
    OS_TestChange();
    if (ourNoExchange.load() && (aFlags & RENAME_EXCHANGE))
    {
        errno = ourNoExchange.load();
        return -1;
    }
    if (ourNoNoReplace.load() && (aFlags & RENAME_NOREPLACE))
    {
        errno = ourNoNoReplace.load();
        return -1;
    }
    if ((aFlags & RENAME_NOREPLACE) && locTaken(aTo))
        return -1;
    if (ourTracing.load())
        ourTrace.push_back("rename");
    return static_cast<int>(syscall(SYS_renameat2, aFromDir, aFrom, aToDir, aTo, aFlags));
}

// The next plain renames that fail as on a failing disk.
static std::atomic<int> ourRenamesToFail{0};

extern "C" int renameat(int aFromDir, const char* aFrom, int aToDir, const char* aTo)
{
    OS_TestChange();
    if (ourRenamesToFail.load() > 0 && ourRenamesToFail.fetch_sub(1) > 0)
    {
        errno = EIO;
        return -1;
    }
    if (ourTracing.load())
        ourTrace.push_back("rename");
    return static_cast<int>(syscall(SYS_renameat, aFromDir, aFrom, aToDir, aTo));
}

// Writes to one file (by inode) that fail with ENOSPC once they pass a given
// offset, the bytes before it written, as on a disk that fills meanwhile.
static std::atomic<ino_t> ourFullInode{0};
static std::atomic<int64_t> ourFullAt{0};
// Writes to one file (by inode), counted.
static std::atomic<ino_t> ourWatchedInode{0};
static std::atomic<int> ourWatchedWrites{0};
// While set, writes to that file take a while each.
static std::atomic<bool> ourSlowWrites{false};
// The next this many reads and writes at an offset move 3 bytes only, as a disk may.
static std::atomic<int> ourShortMoves{0};
// The next this many reads at an offset are interrupted by a signal.
static std::atomic<int> ourInterrupts{0};

extern "C" ssize_t pwrite(int aHandle, const void* aData, size_t aCount, off_t anOffset)
{
    OS_TestChange();
    if (aCount > 3 && ourShortMoves.load() > 0 && ourShortMoves.fetch_sub(1) > 0)
        aCount = 3;
    const int64_t locLeft = ourWritesLeft.load();
    if (locLeft == 0)
    {
        errno = EIO;
        return -1;
    }
    if (locLeft > 0)
    {
        aCount = size_t(std::min<int64_t>(int64_t(aCount), locLeft));
        ourWritesLeft = locLeft - int64_t(aCount);
    }
    struct stat locStat;
    const ino_t locInode = ourFullInode.load();
    if (locInode && fstat(aHandle, &locStat) == 0 && locStat.st_ino == locInode &&
        anOffset + int64_t(aCount) > ourFullAt.load())
    {
        if (anOffset < ourFullAt.load())
            aCount = size_t(ourFullAt.load() - anOffset);
        else
        {
            ourFullInode = 0;
            errno = ENOSPC;
            return -1;
        }
    }
    struct stat locWatched;
    if (ourWatchedInode.load() && fstat(aHandle, &locWatched) == 0 && locWatched.st_ino == ourWatchedInode.load())
    {
        // A slow shared drive, for saves that overlap.
        if (ourSlowWrites.load())
            usleep(20000);
        ++ourWatchedWrites;
        if (ourTracing.load() && (ourTrace.empty() || ourTrace.back() != "write target"))
            ourTrace.push_back("write target");
    }
    return static_cast<ssize_t>(syscall(SYS_pwrite64, aHandle, aData, aCount, anOffset));
}

// A file (by inode) that another program cuts to a given size just before this
// one first reads it: a copy of it ends early.
static std::atomic<ino_t> ourShrinkInode{0};
static std::atomic<int64_t> ourShrinkTo{0};
// The next read that fails as on a failing disk, once as many as
// ourReadsToPass have passed (-1: none).
static std::atomic<int> ourReadsToPass{-1};

extern "C" ssize_t pread(int aHandle, void* aData, size_t aCount, off_t anOffset)
{
    if (ourInterrupts.load() > 0 && ourInterrupts.fetch_sub(1) > 0)
    {
        errno = EINTR;
        return -1;
    }
    if (aCount > 3 && ourShortMoves.load() > 0 && ourShortMoves.fetch_sub(1) > 0)
        aCount = 3;
    if (ourReadsToPass.load() >= 0 && ourReadsToPass.fetch_sub(1) == 0)
    {
        errno = EIO;
        return -1;
    }
    struct stat locStat;
    const ino_t locInode = ourShrinkInode.load();
    if (locInode && fstat(aHandle, &locStat) == 0 && locStat.st_ino == locInode)
    {
        ourShrinkInode = 0;
        syscall(SYS_ftruncate, aHandle, ourShrinkTo.load());
    }
    return static_cast<ssize_t>(syscall(SYS_pread64, aHandle, aData, aCount, anOffset));
}

// While set, the system has no unnamed files (as some file systems have none).
static std::atomic<bool> ourNoUnnamedFiles{false};
// The open that gets handle 0, as in a program started without a standard
// input, once as many as this have passed (-1: none).
static std::atomic<int> ourOpensBeforeZero{-1};

static int locMaybeZero(int aHandle)
{
    if (aHandle <= 0 || ourOpensBeforeZero.load() < 0 || ourOpensBeforeZero.fetch_sub(1) != 0)
        return aHandle;
    dup2(aHandle, 0);
    syscall(SYS_close, aHandle);
    return 0;
}

extern "C" int openat(int aDir, const char* aPath, int aFlags, ...)
{
    if ((aFlags & O_EXCL) && locTaken(aPath))
        return -1;
    mode_t locMode = 0;
    if ((aFlags & O_CREAT) || (aFlags & O_TMPFILE) == O_TMPFILE)
    {
        va_list locArgs;
        va_start(locArgs, aFlags);
        locMode = mode_t(va_arg(locArgs, int));
        va_end(locArgs);
    }
    return locMaybeZero(static_cast<int>(syscall(SYS_openat, aDir, aPath, aFlags, locMode)));
}

extern "C" int open(const char* aPath, int aFlags, ...)
{
    mode_t locMode = 0;
    if ((aFlags & O_CREAT) || (aFlags & O_TMPFILE) == O_TMPFILE)
    {
        va_list locArgs;
        va_start(locArgs, aFlags);
        locMode = mode_t(va_arg(locArgs, int));
        va_end(locArgs);
    }
    if (ourNoUnnamedFiles.load() && (aFlags & O_TMPFILE) == O_TMPFILE)
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return locMaybeZero(static_cast<int>(syscall(SYS_openat, AT_FDCWD, aPath, aFlags, locMode)));
}

// The close of one file (by inode) reports a write error, as a network file
// system reports there what it could not write; the handle goes all the same.
static std::atomic<ino_t> ourCloseFailInode{0};

extern "C" int close(int aHandle)
{
    struct stat locStat;
    const ino_t locInode = ourCloseFailInode.load();
    const bool locFail = locInode && fstat(aHandle, &locStat) == 0 && locStat.st_ino == locInode;
    const int locResult = static_cast<int>(syscall(SYS_close, aHandle));
    if (!locFail)
        return locResult;
    ourCloseFailInode = 0;
    errno = EIO;
    return -1;
}

namespace
{
class OSSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myDir = fs::path(Q_TEST_TMP_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(myDir);
        fs::create_directories(myDir / "base");
        fs::create_directories(myDir / "outside");
        myBase = (myDir / "base").string();
        // The user's data folder is here, not in the user's home.
        fs::create_directories(myDir / "data");
        setenv("XDG_DATA_HOME", (myDir / "data").c_str(), 1);
    }

    void TearDown() override
    {
        // A test may leave a folder closed.
        fs::permissions(myDir, fs::perms::all, fs::perm_options::add);
    }

    static void WriteDisk(const fs::path& aPath, const std::string& aText)
    {
        fs::create_directories(aPath.parent_path());
        std::ofstream(aPath, std::ios::binary) << aText;
    }

    // base/level.velk holding aText, with a second name outside/twin.velk,
    // which its saves part from it.
    fs::path MakeHardLinked(const std::string& aText)
    {
        const fs::path locFile = myDir / "base" / "level.velk";
        fs::remove(myDir / "outside" / "twin.velk");
        WriteDisk(locFile, aText);
        fs::create_hard_link(locFile, myDir / "outside" / "twin.velk");
        return locFile;
    }

    static std::string ReadDisk(const fs::path& aPath)
    {
        std::ifstream locIn(aPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(locIn), {});
    }

    static std::set<std::string> Names(const fs::path& aDir)
    {
        std::set<std::string> locNames;
        for (const fs::directory_entry& locEntry : fs::directory_iterator(aDir))
            locNames.insert(locEntry.path().filename().string());
        return locNames;
    }

    static bool Save(const fs::path& aTarget, const std::string& aText)
    {
        OS_SaveFile locSave;
        return locSave.Begin(aTarget.string().c_str()) && locSave.Write(aText.data(), aText.size()) && locSave.Commit();
    }

    // Saves beneath the base folder; the errno of the failure, 0 on success.
    int SaveBeneath(const char* aRelative, const std::string& aText)
    {
        OS_SaveFile locSave;
        OS_Folder locBase;
        if (locBase.Open(myBase.c_str()) && locSave.BeginBeneath(locBase, aRelative) &&
            locSave.Write(aText.data(), aText.size()) &&
            locSave.Commit())
            return 0;
        return locSave.GetError() ? locSave.GetError() : -1;
    }

    static std::string Text(size_t aSize, char aFirst)
    {
        std::string locText(aSize, 0);
        for (size_t i = 0; i < aSize; ++i)
            locText[i] = char(aFirst + i % 23);
        return locText;
    }

    fs::path myDir;
    std::string myBase;
};
}

TEST_F(OSSaveTest, DevicesAndPipesAreNotReplaced)
{
    const fs::path locPipe = myDir / "pipe";
    ASSERT_EQ(0, mkfifo(locPipe.c_str(), 0600));
    OS_SaveFile locSave;
    EXPECT_FALSE(locSave.Begin(locPipe.string().c_str()));
    EXPECT_EQ(EINVAL, locSave.GetError());
    EXPECT_TRUE(fs::is_fifo(locPipe));
    EXPECT_EQ(std::set<std::string>({"base", "data", "outside", "pipe"}), Names(myDir));
}

TEST_F(OSSaveTest, LinksAreFollowedAndKept)
{
    WriteDisk(myDir / "real" / "target.txt", "old");
    fs::permissions(myDir / "real" / "target.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("../real/target.txt", myDir / "base" / "link.txt");
    fs::create_symlink("link.txt", myDir / "base" / "chain.txt");
    ASSERT_TRUE(Save(myDir / "base" / "chain.txt", "new"));
    EXPECT_TRUE(fs::is_symlink(myDir / "base" / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(myDir / "base" / "chain.txt"));
    EXPECT_EQ(ReadDisk(myDir / "real" / "target.txt"), "new");
    EXPECT_EQ(fs::status(myDir / "real" / "target.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(myDir / "real"), std::set<std::string>{"target.txt"});

    // A dangling link gets its target made, however short its name; a loop
    // of links is refused.
    fs::create_symlink("made.txt", myDir / "base" / "dangling.txt");
    ASSERT_TRUE(Save(myDir / "base" / "dangling.txt", "made"));
    EXPECT_EQ(ReadDisk(myDir / "base" / "made.txt"), "made");
    fs::create_symlink("m", myDir / "base" / "short.txt");
    ASSERT_TRUE(Save(myDir / "base" / "short.txt", "short"));
    EXPECT_EQ(ReadDisk(myDir / "base" / "m"), "short");
    fs::create_symlink("loop2", myDir / "base" / "loop1");
    fs::create_symlink("loop1", myDir / "base" / "loop2");
    OS_SaveFile locLoop;
    EXPECT_FALSE(locLoop.Begin((myDir / "base" / "loop1").string().c_str()));
    EXPECT_EQ(locLoop.GetError(), ELOOP);
}

namespace
{
int OpenHandleCount();
}

TEST_F(OSSaveTest, TemporaryFilesOfDeadSavesAreRemoved)
{
    // A process that has ended leaves its pid free.
    pid_t locDead = fork();
    if (locDead == 0)
        _exit(0);
    waitpid(locDead, nullptr, 0);
    const std::string locDeadTemp = ".t.txt." + std::to_string(locDead) + "-0badf00d-7.tmp";
    const std::string locLiveTemp = ".t.txt." + std::to_string(getppid()) + "-0badf00d-1.tmp";
    WriteDisk(myDir / "base" / locDeadTemp, "left by a killed save");
    WriteDisk(myDir / "base" / locLiveTemp, "a save still running");
    WriteDisk(myDir / "base" / ".other.txt.1-1.tmp", "another file's");
    WriteDisk(myDir / "base" / ".t.txt.notes", "not a temporary file");
    ASSERT_TRUE(Save(myDir / "base" / "t.txt", "saved"));
    EXPECT_EQ(Names(myDir / "base"),
              (std::set<std::string>{"t.txt", locLiveTemp, ".other.txt.1-1.tmp", ".t.txt.notes"}));

    // Saving beneath a folder cleans the same way.
    WriteDisk(myDir / "base" / locDeadTemp, "again");
    EXPECT_EQ(SaveBeneath("t.txt", "beneath"), 0);
    EXPECT_FALSE(fs::exists(myDir / "base" / locDeadTemp));
}

TEST_F(OSSaveTest, SavingBeneathAFolderNeverPassesALink)
{
    WriteDisk(myDir / "outside" / "victim.txt", "untouched");
    fs::create_symlink("../outside", myDir / "base" / "link");
    fs::create_symlink("../outside", myDir / "base" / "LINK2");
    fs::create_symlink("../outside/nothing.txt", myDir / "base" / "dangling.txt");
    fs::create_symlink("../outside/victim.txt", myDir / "base" / "file-link.txt");

    EXPECT_EQ(SaveBeneath("link/victim.txt", "x"), ELOOP);
    EXPECT_EQ(SaveBeneath("link/new/deep.txt", "x"), ELOOP);
    EXPECT_EQ(SaveBeneath("link2/victim.txt", "x"), ELOOP);   // found without regard to case, still a link
    EXPECT_EQ(SaveBeneath("dangling.txt", "x"), ELOOP);
    EXPECT_EQ(SaveBeneath("file-link.txt", "x"), ELOOP);
    EXPECT_EQ(ReadDisk(myDir / "outside" / "victim.txt"), "untouched");
    EXPECT_EQ(Names(myDir / "outside"), std::set<std::string>{"victim.txt"});
    EXPECT_TRUE(fs::is_symlink(myDir / "base" / "file-link.txt"));

    // Folders are made as needed and found without regard to case.
    EXPECT_EQ(SaveBeneath("Data/Sub/one.txt", "1"), 0);
    EXPECT_EQ(SaveBeneath("data\\SUB\\two.txt", "2"), 0);
    EXPECT_EQ(SaveBeneath("DATA/sub/ONE.TXT", "one"), 0);
    EXPECT_EQ(Names(myDir / "base" / "Data" / "Sub"), (std::set<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(ReadDisk(myDir / "base" / "Data" / "Sub" / "one.txt"), "one");
    // A folder where the file should be, or a file where a folder should be.
    EXPECT_EQ(SaveBeneath("Data", "x"), EISDIR);
    EXPECT_EQ(SaveBeneath("Data/Sub/one.txt/x", "x"), ELOOP);
}

TEST_F(OSSaveTest, SavingBeneathAFolderRefusesPathsThatLeaveIt)
{
    for (const char* locPath : {"../outside/x.txt", "a/../../outside/x.txt", "a/..", "a/./b.txt", "/etc/x",
                                "\\x.txt", "a\\..\\..\\x.txt", "c:/x.txt", "C:x.txt", "a//b.txt", "a/", "", "."})
        EXPECT_EQ(SaveBeneath(locPath, "x"), EINVAL) << locPath;
    EXPECT_EQ(Names(myDir / "outside"), std::set<std::string>{});
    EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{});
    // Dots inside a name are only a name.
    EXPECT_EQ(SaveBeneath("a..b/..c", "x"), 0);
    EXPECT_EQ(ReadDisk(myDir / "base" / "a..b" / "..c"), "x");
}

TEST_F(OSSaveTest, ListingsBehindTheSearchWithoutCaseSeeOtherWriters)
{
    // Looked up while missing, then made by someone else at once, in the same
    // tick of the clock, then after it: each lookup sees the folder as it is.
    const std::string locBase = myBase;
    char locResolved[4096];
    ASSERT_TRUE(OS_ResolvePath((locBase + "/NEW.TXT").c_str(), locResolved, sizeof(locResolved)));
    EXPECT_EQ(std::string(locResolved), locBase + "/NEW.TXT");
    WriteDisk(myDir / "base" / "new.txt", "made elsewhere");
    ASSERT_TRUE(OS_ResolvePath((locBase + "/NEW.TXT").c_str(), locResolved, sizeof(locResolved)));
    EXPECT_EQ(std::string(locResolved), locBase + "/new.txt");
    usleep(150000);
    ASSERT_TRUE(OS_ResolvePath((locBase + "/OTHER.TXT").c_str(), locResolved, sizeof(locResolved)));
    WriteDisk(myDir / "base" / "Other.txt", "made later");
    ASSERT_TRUE(OS_ResolvePath((locBase + "/OTHER.TXT").c_str(), locResolved, sizeof(locResolved)));
    EXPECT_EQ(std::string(locResolved), locBase + "/Other.txt");
    fs::remove(myDir / "base" / "Other.txt");
    ASSERT_TRUE(OS_ResolvePath((locBase + "/OTHER.TXT").c_str(), locResolved, sizeof(locResolved)));
    EXPECT_EQ(std::string(locResolved), locBase + "/OTHER.TXT");

    // Saves beneath the folder keep the listing current themselves.
    EXPECT_EQ(SaveBeneath("Saved.txt", "1"), 0);
    EXPECT_EQ(SaveBeneath("SAVED.TXT", "2"), 0);
    EXPECT_EQ(ReadDisk(myDir / "base" / "Saved.txt"), "2");
    WriteDisk(myDir / "base" / "Third.txt", "3");
    EXPECT_EQ(SaveBeneath("third.TXT", "three"), 0);
    EXPECT_EQ(ReadDisk(myDir / "base" / "Third.txt"), "three");
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"new.txt", "Saved.txt", "Third.txt"}));
}

namespace
{
int OpenHandleCount()
{
    int locCount = 0;
    for ([[maybe_unused]] const fs::directory_entry& locEntry : fs::directory_iterator("/proc/self/fd"))
        ++locCount;
    return locCount;
}
}

TEST_F(OSSaveTest, EveryWayASaveEndsClosesWhatItOpened)
{
    WriteDisk(myDir / "base" / "old.txt", "old");
    fs::permissions(myDir / "base" / "old.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(myDir / "base" / "old.txt", myDir / "outside" / "twin.txt");
    fs::create_symlink("../outside", myDir / "base" / "link");
    fs::create_directories(myDir / "base" / "folder");
    const int locBefore = OpenHandleCount();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(Save(myDir / "base" / "new.txt", "new"));
        EXPECT_TRUE(Save(myDir / "base" / "old.txt", "parted"));   // hard-linked
        EXPECT_FALSE(Save(myDir / "base" / "folder", "x"));
        {
            OS_SaveFile locAbandoned;
            EXPECT_TRUE(locAbandoned.Begin((myDir / "base" / "new.txt").c_str()));
            EXPECT_TRUE(locAbandoned.Flush());
        }
        EXPECT_EQ(SaveBeneath("sub/made.txt", "m"), 0);
        EXPECT_EQ(SaveBeneath("link/x.txt", "x"), ELOOP);
        EXPECT_EQ(SaveBeneath("link", "x"), ELOOP);
        EXPECT_EQ(SaveBeneath("folder", "x"), EISDIR);
        EXPECT_EQ(SaveBeneath("../x", "x"), EINVAL);
    }
    EXPECT_EQ(OpenHandleCount(), locBefore);
    EXPECT_EQ(ReadDisk(myDir / "outside" / "twin.txt"), "old");
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"new.txt", "old.txt", "link", "folder", "sub"}));

    // A folder that does not exist, or none at all, is no base.
    OS_SaveFile locSave;
    OS_Folder locBase;
    EXPECT_FALSE(locBase.Open((myDir / "missing").c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(locSave.BeginBeneath(locBase, "x.txt"));
    ASSERT_TRUE(locBase.Open(myBase.c_str()));
    EXPECT_FALSE(locSave.BeginBeneath(locBase, nullptr));
}

TEST_F(OSSaveTest, ModesAndLongNamesSurviveSavesBeneath)
{
    const mode_t locMask = umask(022);
    EXPECT_EQ(SaveBeneath("fresh.txt", "f"), 0);
    EXPECT_EQ(fs::status(myDir / "base" / "fresh.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    WriteDisk(myDir / "base" / "private.txt", "p");
    fs::permissions(myDir / "base" / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(SaveBeneath("private.txt", "still private"), 0);
    EXPECT_EQ(fs::status(myDir / "base" / "private.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    umask(locMask);

    // A name of 250 characters leaves no room for ".<name>.<pid>-<n>.tmp" whole.
    const std::string locLong(250, 'L');
    EXPECT_EQ(SaveBeneath(locLong.c_str(), "long"), 0);
    EXPECT_TRUE(Save(myDir / "base" / locLong, "longer"));
    EXPECT_EQ(ReadDisk(myDir / "base" / locLong), "longer");
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"fresh.txt", "private.txt", locLong}));
}

TEST_F(OSSaveTest, ReadOnlyFilesAreNotReplaced)
{
    // The tests run as root, who may write anything: the mode decides, as
    // Windows' read-only attribute would.
    WriteDisk(myDir / "base" / "locked.txt", "locked");
    fs::permissions(myDir / "base" / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteDisk(myDir / "base" / "group.txt", "group");
    fs::permissions(myDir / "base" / "group.txt", fs::perms::owner_read | fs::perms::group_write);
    for (const char* locName : {"locked.txt", "group.txt", "LOCKED.TXT"})
    {
        OS_SaveFile locSave;
        EXPECT_FALSE(locSave.Begin((myDir / "base" / locName).c_str())) << locName;
        EXPECT_EQ(locSave.GetError(), EACCES);
        EXPECT_EQ(SaveBeneath(locName, "x"), EACCES);
    }
    // Nor through a link, nor through a second name.
    fs::create_symlink("base/locked.txt", myDir / "link.txt");
    EXPECT_FALSE(Save(myDir / "link.txt", "x"));
    fs::create_hard_link(myDir / "base" / "locked.txt", myDir / "outside" / "twin.txt");
    EXPECT_FALSE(Save(myDir / "outside" / "twin.txt", "x"));
    EXPECT_EQ(ReadDisk(myDir / "base" / "locked.txt"), "locked");
    EXPECT_EQ(ReadDisk(myDir / "base" / "group.txt"), "group");
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"locked.txt", "group.txt"}));

    // Another user may not write a file only its owner may.
    WriteDisk(myDir / "base" / "rootonly.txt", "root");
    fs::permissions(myDir / "base" / "rootonly.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    if (geteuid() == 0)
    {
        pid_t locChild = fork();
        if (locChild == 0)
        {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            OS_SaveFile locSave;
            _exit(!locSave.Begin((myDir / "base" / "rootonly.txt").c_str()) && locSave.GetError() == EACCES ? 0 : 1);
        }
        int locStatus = 0;
        ASSERT_EQ(waitpid(locChild, &locStatus, 0), locChild);
        EXPECT_TRUE(WIFEXITED(locStatus) && WEXITSTATUS(locStatus) == 0) << locStatus;
        EXPECT_TRUE(Save(myDir / "base" / "rootonly.txt", "root's own"));
    }
}

TEST_F(OSSaveTest, NamesInAnotherCaseReplaceTheFileThatExists)
{
    WriteDisk(myDir / "base" / "tower.qre", "old");
    fs::permissions(myDir / "base" / "tower.qre", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(Save(myDir / "base" / "TOWER.QRE", "new"));
    EXPECT_EQ(ReadDisk(myDir / "base" / "tower.qre"), "new");
    EXPECT_EQ(fs::status(myDir / "base" / "tower.qre").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(SaveBeneath("Tower.Qre", "beneath"), 0);
    EXPECT_EQ(ReadDisk(myDir / "base" / "tower.qre"), "beneath");
    // A new file gets the name given.
    ASSERT_TRUE(Save(myDir / "base" / "NEW.QRE", "made"));
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"tower.qre", "NEW.QRE"}));

    // A link whose target is named in another case reaches the file that exists.
    WriteDisk(myDir / "outside" / "target.txt", "old");
    fs::create_symlink("../outside/Target.TXT", myDir / "base" / "link.txt");
    ASSERT_TRUE(Save(myDir / "base" / "link.txt", "through"));
    EXPECT_TRUE(fs::is_symlink(myDir / "base" / "link.txt"));
    EXPECT_EQ(ReadDisk(myDir / "outside" / "target.txt"), "through");
    EXPECT_EQ(Names(myDir / "outside"), std::set<std::string>{"target.txt"});
}

TEST_F(OSSaveTest, AKeptOldFileGoesBackOrIsDropped)
{
    const fs::path locFile = myDir / "base" / "pair.loc";
    const fs::path locLinked = myDir / "base" / "linked.loc";
    const fs::path locNone = myDir / "base" / "none.loc";
    WriteDisk(locFile, "old");
    fs::permissions(locFile, fs::perms::owner_read | fs::perms::owner_write);
    WriteDisk(locLinked, "old linked text");
    fs::create_hard_link(locLinked, myDir / "outside" / "twin.loc");
    for (int locRestoreFlag = 1; locRestoreFlag >= 0; --locRestoreFlag)
    {
        SCOPED_TRACE(locRestoreFlag ? "restored" : "dropped");
        for (const fs::path& locPath : {locFile, locLinked, locNone})
        {
            OS_SaveFile locSave;
            ASSERT_TRUE(locSave.Begin(locPath.c_str()));
            ASSERT_TRUE(locSave.Write("new", 3));
            ASSERT_TRUE(locSave.SetAside() && locSave.Commit());
            EXPECT_EQ(ReadDisk(locPath), "new");
            if (locRestoreFlag)
                locSave.Abandon();
            else
                locSave.Release();
        }
        if (locRestoreFlag)
        {
            EXPECT_EQ(ReadDisk(locFile), "old");
            EXPECT_EQ(ReadDisk(myDir / "outside" / "twin.loc"), "old linked text");
            EXPECT_FALSE(fs::exists(locNone));
            EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"pair.loc", "linked.loc"}));
        }
    }
    EXPECT_EQ(ReadDisk(locFile), "new");
    EXPECT_EQ(fs::status(locFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadDisk(myDir / "outside" / "twin.loc"), "old linked text");
    EXPECT_EQ(fs::hard_link_count(locLinked), 1u);
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"pair.loc", "linked.loc", "none.loc"}));
}

namespace
{
// What a file holds when read through the file layer: a killed save left the
// old file or the new one, never a mix.
std::string ReadThroughLayer(const fs::path& aPath)
{
    OS_FileHandle locHandle = OS_OpenFile(aPath.c_str(), OS_OPEN_READ);
    if (locHandle == OS_INVALID_HANDLE)
        return "<cannot open>";
    std::string locText;
    char locBuffer[65536];
    for (int64_t locRead; (locRead = OS_ReadFile(locHandle, locBuffer, sizeof(locBuffer))) > 0;)
        locText.append(locBuffer, size_t(locRead));
    OS_CloseFile(locHandle);
    return locText;
}

}

TEST_F(OSSaveTest, AFileSetAsideComesBackWhenTheSaveIsAbandoned)
{
    // Nothing begun: nothing to set aside.
    OS_SaveFile locIdle;
    EXPECT_FALSE(locIdle.SetAside());
    EXPECT_EQ(locIdle.GetError(), EBADF);

    const fs::path locFile = myDir / "base" / "pair.tez";
    for (int locCommitFlag = 0; locCommitFlag < 2; ++locCommitFlag)
    {
        SCOPED_TRACE(locCommitFlag ? "committed" : "abandoned");
        WriteDisk(locFile, "old");
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locFile.c_str()));
        ASSERT_TRUE(locSave.Write("new", 3));
        ASSERT_TRUE(locSave.Flush());
        ASSERT_TRUE(locSave.SetAside());
        EXPECT_FALSE(fs::exists(locFile));
        if (locCommitFlag)
            EXPECT_TRUE(locSave.Commit());
        else
            locSave.Abandon();
        locSave.Release();
        EXPECT_EQ(ReadDisk(locFile), locCommitFlag ? "new" : "old");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"pair.tez"});
    }
}

TEST_F(OSSaveTest, SavesUnderWayAtOnceHaveTemporaryFilesOfTheirOwn)
{
    const fs::path locFile = myDir / "base" / "level.velk";
    WriteDisk(locFile, "old");
    OS_SaveFile locFirst, locSecond;
    ASSERT_TRUE(locFirst.Begin(locFile.c_str()));
    ASSERT_TRUE(locSecond.Begin(locFile.c_str()));
    ASSERT_NE(locFirst.GetTempPath(), nullptr);
    ASSERT_NE(locSecond.GetTempPath(), nullptr);
    EXPECT_STRNE(locFirst.GetTempPath(), locSecond.GetTempPath());
    ASSERT_TRUE(locFirst.Write("first", 5));
    ASSERT_TRUE(locSecond.Write("second", 6));
    EXPECT_TRUE(locFirst.Commit());
    EXPECT_TRUE(locSecond.Commit());
    EXPECT_EQ(ReadDisk(locFile), "second");
    EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"level.velk"});
}

TEST_F(OSSaveTest, LongNamesAndFilesOthersMayWriteAreReplaced)
{
    // The longest name a folder takes, saved alone and with a second name.
    const fs::path locLong = myDir / "base" / std::string(255, 'n');
    ASSERT_TRUE(Save(locLong, "first"));
    fs::create_hard_link(locLong, myDir / "outside" / "twin");
    ASSERT_TRUE(Save(locLong, "second"));
    EXPECT_EQ(ReadDisk(myDir / "outside" / "twin"), "first");

    if (geteuid() != 0)
    {
        printf("another user's files: skipped, this test does not run as root\n");
        return;
    }
    // Root may write anything, yet another user's file that no one may
    // write is refused, as Windows' read-only attribute.
    const fs::path locReadOnly = myDir / "base" / "readonly.velk";
    WriteDisk(locReadOnly, "old");
    ASSERT_EQ(chown(locReadOnly.c_str(), 65534, 65534), 0);
    fs::permissions(locReadOnly, fs::perms(0444));
    OS_SaveFile locRefusedToRoot;
    EXPECT_FALSE(locRefusedToRoot.Begin(locReadOnly.c_str()));
    EXPECT_EQ(locRefusedToRoot.GetError(), EACCES);
    // Another user's file that this one may write through its group or
    // others' bits is saved; one it may only read is refused.
    const fs::path locShared = myDir / "base" / "shared.velk";
    const fs::path locClosed = myDir / "base" / "closed.velk";
    WriteDisk(locShared, "old");
    WriteDisk(locClosed, "old");
    fs::permissions(locShared, fs::perms(0606));
    fs::permissions(locClosed, fs::perms(0644));
    fs::permissions(myDir / "base", fs::perms(0777));
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    pid_t locChild = fork();
    if (locChild == 0)
    {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        OS_SaveFile locRefused;
        const bool locRefusedRight = !locRefused.Begin(locClosed.c_str()) && locRefused.GetError() == EACCES;
        _exit(Save(locShared, "new") && locRefusedRight ? 0 : 1);
    }
    int locStatus = 0;
    ASSERT_EQ(waitpid(locChild, &locStatus, 0), locChild);
    EXPECT_TRUE(WIFEXITED(locStatus) && WEXITSTATUS(locStatus) == 0) << locStatus;
    EXPECT_EQ(ReadDisk(locShared), "new");
    EXPECT_EQ(ReadDisk(locClosed), "old");
}

TEST_F(OSSaveTest, ATemporaryFileThatCannotBeMadeFailsTheSave)
{
    // A file system without a free inode: the temporary file cannot be made,
    // and the save fails with the old file as it was.
    const fs::path locSmall = myDir / "small";
    fs::create_directories(locSmall);
    if (mount("tmpfs", locSmall.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount
    {
        const fs::path& myPath;
        ~Unmount() { umount2(myPath.c_str(), MNT_DETACH); }
    } locUnmount{locSmall};
    WriteDisk(locSmall / "level.velk", "old");
    ASSERT_TRUE(fs::exists(locSmall / "level.velk"));
    // Either way, nothing of the failed save stays open.
    const int locHandles = OpenHandleCount();
    OS_SaveFile locSave;
    EXPECT_FALSE(locSave.Begin((locSmall / "level.velk").c_str()));
    EXPECT_EQ(locSave.GetError(), ENOSPC);
    EXPECT_EQ(OpenHandleCount(), locHandles);
    OS_SaveFile locBeneath;
    OS_Folder locSmallFolder;
    ASSERT_TRUE(locSmallFolder.Open(locSmall.c_str()));
    EXPECT_FALSE(locBeneath.BeginBeneath(locSmallFolder, "level.velk"));
    locSmallFolder.Close();
    EXPECT_EQ(locBeneath.GetError(), ENOSPC);
    EXPECT_FALSE(locBeneath.Write("x", 1));
    EXPECT_EQ(OpenHandleCount(), locHandles);
    EXPECT_EQ(ReadDisk(locSmall / "level.velk"), "old");
}

TEST_F(OSSaveTest, TheFolderIsFlushedAfterTheRename)
{
    const fs::path locFile = myDir / "base" / "pair.loc";
    // The rename reaches the disk with its folder, flushed after it; so does
    // the rename that puts an old file back.
    ourTrace.clear();
    ourTracing = true;
    const bool locSaved = Save(locFile, "newer");
    ourTracing = false;
    EXPECT_TRUE(locSaved);
    ASSERT_FALSE(ourTrace.empty());
    EXPECT_EQ(ourTrace.back(), "flush folder");
    EXPECT_NE(std::find(ourTrace.begin(), ourTrace.end(), "rename"), ourTrace.end());
    OS_SaveFile locKept;
    ASSERT_TRUE(locKept.Begin(locFile.c_str()));
    ASSERT_TRUE(locKept.Write("newest", 6));
    ASSERT_TRUE(locKept.SetAside() && locKept.Commit());
    ourTrace.clear();
    ourTracing = true;
    locKept.Abandon();
    ourTracing = false;
    EXPECT_EQ(ourTrace, (std::vector<std::string>{"rename", "flush folder"}));
    EXPECT_EQ(ReadDisk(locFile), "newer");
}

TEST_F(OSSaveTest, TemporaryFilesOfSavesWhoseProcessEndedAreRemovedAZombiesToo)
{
    const fs::path locFolder = myDir / "killed";
    fs::create_directories(locFolder);
    for (int locReaped = 0; locReaped < 2; ++locReaped)
    {
        SCOPED_TRACE(locReaped ? "reaped" : "a zombie");
        // A save that ends before its commit, as a killed one (no Abandon).
        const pid_t locChild = fork();
        if (locChild == 0)
        {
            static OS_SaveFile ourSave;
            _exit(ourSave.Begin((locFolder / "t.txt").c_str()) && ourSave.Write("half", 4) ? 0 : 1);
        }
        siginfo_t locEnded = {};
        ASSERT_EQ(waitid(P_PID, id_t(locChild), &locEnded, locReaped ? WEXITED : WEXITED | WNOWAIT), 0);
        EXPECT_EQ(locEnded.si_status, 0);
        EXPECT_EQ(Names(locFolder).size(), size_t(1 + locReaped));
        ASSERT_TRUE(Save(locFolder / "t.txt", "saved"));
        EXPECT_EQ(Names(locFolder), std::set<std::string>{"t.txt"});
        // A user's files that only look like temporary ones stay.
        const std::string locLike = ".t.txt." + std::to_string(locChild);
        const std::set<std::string> locKept = {"t.txt", locLike + "-7.tmp.bak", locLike + "-7.tmp",
                                               ".t.txt.abc-1-1.tmp", ".t.txt.0-1-1.tmp", locLike + "-1-7a.tmp"};
        for (const std::string& locName : locKept)
            WriteDisk(locFolder / locName, "kept");
        ASSERT_TRUE(Save(locFolder / "t.txt", "saved"));
        EXPECT_EQ(Names(locFolder), locKept);
        for (const std::string& locName : locKept)
            if (locName != "t.txt")
                fs::remove(locFolder / locName);
        if (!locReaped)
            waitpid(locChild, nullptr, 0);
    }
}

TEST_F(OSSaveTest, AbsoluteLinksAndLongChainsOfLinksAreFollowed)
{
    WriteDisk(myDir / "real" / "target.txt", "old");
    fs::create_symlink(myDir / "real" / "target.txt", myDir / "base" / "absolute.txt");
    ASSERT_TRUE(Save(myDir / "base" / "absolute.txt", "through an absolute link"));
    EXPECT_EQ(ReadDisk(myDir / "real" / "target.txt"), "through an absolute link");
    EXPECT_TRUE(fs::is_symlink(myDir / "base" / "absolute.txt"));
    // As the system's own limit: a chain of 40 links is followed, 41 is not.
    fs::path locPrevious = "absolute.txt";
    for (int i = 1; i <= 41; ++i)
    {
        const fs::path locLink = "chain" + std::to_string(i);
        fs::create_symlink(locPrevious, myDir / "base" / locLink);
        locPrevious = locLink;
    }
    EXPECT_TRUE(Save(myDir / "base" / "chain39", "through 40 links"));
    EXPECT_EQ(ReadDisk(myDir / "real" / "target.txt"), "through 40 links");
    OS_SaveFile locSave;
    EXPECT_FALSE(locSave.Begin((myDir / "base" / "chain40").c_str()));
    EXPECT_EQ(locSave.GetError(), ELOOP);
}

TEST_F(OSSaveTest, RefusedSavesBeneathAFolderFailAtBeginAndLeaveNothingOpen)
{
    WriteDisk(myDir / "base" / "locked.txt", "old");
    fs::permissions(myDir / "base" / "locked.txt", fs::perms::owner_read);
    fs::create_directories(myDir / "base" / "folder");
    fs::create_symlink(myDir / "outside", myDir / "base" / "link");
    const int locHandles = OpenHandleCount();
    const struct
    {
        const char* myPath;
        int myError;
    } locCases[] = {
        {"/abs.txt", EINVAL}, {"../up.txt", EINVAL}, {"c:/drive.txt", EINVAL}, {"a//b.txt", EINVAL},
        {"link/x.txt", ELOOP}, {"locked.txt/x.txt", ELOOP}, {"folder", EISDIR}, {"locked.txt", EACCES},
    };
    for (const auto& locCase : locCases)
    {
        SCOPED_TRACE(locCase.myPath);
        OS_SaveFile locSave;
        OS_Folder locBase;
        ASSERT_TRUE(locBase.Open(myBase.c_str()));
        EXPECT_FALSE(locSave.BeginBeneath(locBase, locCase.myPath));
        locBase.Close();
        EXPECT_EQ(locSave.GetError(), locCase.myError);
        EXPECT_FALSE(locSave.Write("x", 1));
        EXPECT_EQ(OpenHandleCount(), locHandles);
    }
    EXPECT_EQ(ReadDisk(myDir / "base" / "locked.txt"), "old");
    EXPECT_TRUE(fs::is_empty(myDir / "outside"));
}

TEST_F(OSSaveTest, ReadsAndWritesGoOnAfterAShortOrInterruptedOne)
{
    const fs::path locFile = myDir / "base" / "short.bin";
    WriteDisk(locFile, "0123456789abcdefghij");
    const OS_FileHandle locHandle = OS_OpenFile(locFile.c_str(), OS_OPEN_READ_WRITE);
    ASSERT_NE(locHandle, OS_INVALID_HANDLE);
    char locRead[12] = {};
    ourShortMoves = 1;
    EXPECT_EQ(OS_ReadFile(locHandle, locRead, 11, 2), 11);
    EXPECT_STREQ(locRead, "23456789abc");
    ourShortMoves = 1;
    EXPECT_EQ(OS_WriteFile(locHandle, "ABCDEFGHIJK", 11, 4), 11);
    ourShortMoves = 0;
    char locAll[32] = {};
    ourInterrupts = 1;
    EXPECT_EQ(OS_ReadFile(locHandle, locAll, sizeof(locAll), 0), 20);
    EXPECT_STREQ(locAll, "0123ABCDEFGHIJKfghij");
    ourReadsToPass = 0;
    EXPECT_EQ(OS_ReadFile(locHandle, locAll, 4, 0), -1);
    OS_CloseFile(locHandle);
}

TEST_F(OSSaveTest, WritesOutsideASaveFailAndAWriteAtAnOffsetOverwrites)
{
    OS_SaveFile locIdle;
    EXPECT_FALSE(locIdle.Write("x", 1));
    EXPECT_EQ(locIdle.GetError(), EBADF);
    OS_SaveFile locIdleAt;
    EXPECT_FALSE(locIdleAt.Write("x", 1, 0));
    EXPECT_EQ(locIdleAt.GetError(), EBADF);

    // A write at an offset changes bytes already written.
    const fs::path locFile = myDir / "base" / "pack.sdf";
    WriteDisk(locFile, "old");
    {
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locFile.c_str()));
        ASSERT_TRUE(locSave.Write("header and body", 15));
        EXPECT_TRUE(locSave.Write("HEADER", 6, 0));
        EXPECT_TRUE(locSave.Write("BODY", 4, 11));
        EXPECT_TRUE(locSave.Write("", 0, 100));
        ASSERT_TRUE(locSave.Write("!", 1));
        ASSERT_TRUE(locSave.Commit());
        EXPECT_EQ(ReadDisk(locFile), "HEADER and BODY!");
    }
    // After a failed write, a write at an offset fails too and the save is not committed.
    OS_SaveFile locSave;
    ASSERT_TRUE(locSave.Begin(locFile.c_str()));
    ourWritesLeft = 0;
    EXPECT_FALSE(locSave.Write("abc", 3, 0));
    ourWritesLeft = -1;
    EXPECT_FALSE(locSave.Write("abc", 3, 0));
    EXPECT_EQ(locSave.GetError(), EIO);
    EXPECT_FALSE(locSave.Commit());
    EXPECT_EQ(ReadDisk(locFile), "HEADER and BODY!");
}

TEST_F(OSSaveTest, AFailedFlushOrRenameFailsTheCommitAndLeavesNoTemporaryFile)
{
    const fs::path locFile = myDir / "base" / "level.velk";
    WriteDisk(locFile, "old");
    // Nothing begun: nothing to flush or commit.
    OS_SaveFile locIdle;
    EXPECT_FALSE(locIdle.Flush());
    EXPECT_EQ(locIdle.GetError(), EBADF);
    EXPECT_FALSE(locIdle.Commit());

    // The disk fails the flush of the new file: the old one stays.
    OS_SaveFile locSave;
    ASSERT_TRUE(locSave.Begin(locFile.c_str()));
    ASSERT_TRUE(locSave.Write("new", 3));
    ourFlushesToFail = 1;
    EXPECT_FALSE(locSave.Commit());
    ourFlushesToFail = 0;
    EXPECT_EQ(locSave.GetError(), EIO);
    EXPECT_EQ(ReadDisk(locFile), "old");
    EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"level.velk"});

    // A folder put at the name meanwhile: the rename fails, and says why.
    const fs::path locLater = myDir / "base" / "later.velk";
    OS_SaveFile locRenamed;
    ASSERT_TRUE(locRenamed.Begin(locLater.c_str()));
    ASSERT_TRUE(locRenamed.Write("new", 3));
    fs::create_directories(locLater / "inside");
    EXPECT_FALSE(locRenamed.Commit());
    EXPECT_NE(locRenamed.GetError(), 0);
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"level.velk", "later.velk"}));
    EXPECT_TRUE(fs::is_directory(locLater / "inside"));
}

TEST_F(OSSaveTest, BadTargetsFailAtBeginAndEveryModeBitIsKept)
{
    for (const char* locPath : {"", "/nonexistent-folder/x.velk"})
    {
        OS_SaveFile locSave;
        EXPECT_FALSE(locSave.Begin(locPath)) << locPath;
        EXPECT_NE(locSave.GetError(), 0);
        EXPECT_FALSE(locSave.Write("x", 1));
    }
    OS_SaveFile locNull;
    EXPECT_FALSE(locNull.Begin(nullptr));
    OS_SaveFile locMissing;
    EXPECT_FALSE(locMissing.Begin((myDir / "missing" / "x.velk").c_str()));
    EXPECT_EQ(locMissing.GetError(), ENOENT);

    // The set-id and sticky bits stay with the file (root keeps its owner).
    const fs::path locFile = myDir / "base" / "tool";
    for (mode_t locMode : {04755, 02750, 01644, 0600})
    {
        WriteDisk(locFile, "old");
        ASSERT_EQ(chmod(locFile.c_str(), locMode), 0);
        ASSERT_TRUE(Save(locFile, "new"));
        struct stat locStat;
        ASSERT_EQ(stat(locFile.c_str(), &locStat), 0);
        EXPECT_EQ(locStat.st_mode & 07777, locMode) << std::oct << locMode;
    }
}

TEST_F(OSSaveTest, AWriteErrorReportedWhenTheNewFileIsClosedFailsTheSave)
{
    // Flushed or not: the error the close reports is the save's.
    const fs::path locFile = myDir / "base" / "level.velk";
    WriteDisk(locFile, "old");
    for (int locFlushFlag = 1; locFlushFlag >= 0; --locFlushFlag)
    {
        SCOPED_TRACE(locFlushFlag ? "flushed" : "not flushed");
        OS_SaveFile locSave;
        OS_Folder locBase;
        ASSERT_TRUE(locBase.Open(myBase.c_str()) && locSave.BeginBeneath(locBase, "level.velk", locFlushFlag == 1));
        ASSERT_TRUE(locSave.Write("new", 3));
        struct stat locStat;
        ASSERT_EQ(stat(locSave.GetTempPath(), &locStat), 0);
        ourCloseFailInode = locStat.st_ino;
        EXPECT_FALSE(locSave.Commit());
        EXPECT_EQ(ourCloseFailInode.load(), ino_t(0));   // the failure did happen
        ourCloseFailInode = 0;
        EXPECT_EQ(locSave.GetError(), EIO);
        EXPECT_EQ(ReadDisk(locFile), "old");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"level.velk"});
    }
}

TEST_F(OSSaveTest, ASaveHoldsNothingOnceItFailedToBeginOrWasCommitted)
{
    // Whatever a save had open goes when it ends, not when it is destroyed:
    // an editor keeps its save object between saves.
    WriteDisk(myDir / "base" / "linked.velk", "old");
    fs::create_hard_link(myDir / "base" / "linked.velk", myDir / "outside" / "twin.velk");
    const int locHandles = OpenHandleCount();
    WriteDisk(myDir / "base" / "readonly.velk", "old");
    fs::permissions(myDir / "base" / "readonly.velk", fs::perms(0444));
    ASSERT_EQ(mkfifo((myDir / "base" / "pipe").c_str(), 0600), 0);
    OS_SaveFile locSave;
    for (const fs::path& locBad : {myDir / "base" / "", myDir / "missing" / "x.velk", myDir / "base" / "pipe",
                                   myDir / "base" / "readonly.velk"})
    {
        SCOPED_TRACE(locBad.string());
        EXPECT_FALSE(locSave.Begin(locBad.c_str()));
        EXPECT_NE(locSave.GetError(), 0);
        EXPECT_EQ(OpenHandleCount(), locHandles);
    }
    for (const char* locLeaf : {"linked.velk", "new.velk"})
    {
        SCOPED_TRACE(locLeaf);
        ASSERT_TRUE(locSave.Begin((myDir / "base" / locLeaf).c_str()));
        ASSERT_TRUE(locSave.Write("new", 3));
        ASSERT_TRUE(locSave.Commit());
        EXPECT_EQ(OpenHandleCount(), locHandles);
        EXPECT_FALSE(locSave.Write("x", 1));
        EXPECT_EQ(ReadDisk(myDir / "base" / locLeaf), "new");
    }
    EXPECT_EQ(ReadDisk(myDir / "outside" / "twin.velk"), "old");
}

namespace
{
// Every name ever seen in aDir, looked up through the file layer in capitals:
// found as it is spelled on the disk while it is there, and not at all once gone.
void ExpectLookupsMatchDisk(const fs::path& aDir, std::set<std::string>* aSeen)
{
    std::set<std::string> locOnDisk;
    for (const fs::directory_entry& locEntry : fs::directory_iterator(aDir))
        locOnDisk.insert(locEntry.path().filename().string());
    aSeen->insert(locOnDisk.begin(), locOnDisk.end());
    for (const std::string& locName : *aSeen)
    {
        std::string locUpper = locName;
        for (char& locChar : locUpper)
            locChar = char(toupper(static_cast<unsigned char>(locChar)));
        char locResolved[PATH_MAX];
        ASSERT_TRUE(OS_ResolvePath((aDir / locUpper).c_str(), locResolved, sizeof(locResolved)));
        const fs::path locExpected = aDir / (locOnDisk.count(locName) ? locName : locUpper);
        EXPECT_EQ(fs::path(locResolved), locExpected) << locName;
    }
}
}

TEST_F(OSSaveTest, LookupsWithoutCaseSeeEveryNameASaveMakesOrRemoves)
{
    // Each step runs while another save in the folder is under way; that one's
    // commit tells the folder's listing of its own change and so vouches for
    // the rest of it: any name a step made or removed untold would linger or
    // be missed by lookups in another case.
    const fs::path locBase = myDir / "base";
    std::set<std::string> locSeen;
    int locOthers = 0;
    const auto locStep = [&](const char* aWhat, const std::function<void()>& anOp) {
        SCOPED_TRACE(aWhat);
        OS_SaveFile locOther;
        ASSERT_TRUE(locOther.Begin((locBase / ("other" + std::to_string(++locOthers) + ".txt")).c_str()));
        ExpectLookupsMatchDisk(locBase, &locSeen);
        anOp();
        ASSERT_TRUE(locOther.Write("o", 1) && locOther.Commit());
        ExpectLookupsMatchDisk(locBase, &locSeen);
    };
    pid_t locDead = fork();
    if (locDead == 0)
        _exit(0);
    waitpid(locDead, nullptr, 0);
    WriteDisk(locBase / "pair.tez", "old tez");
    WriteDisk(locBase / "pair.loc", "old loc");
    fs::create_hard_link(locBase / "pair.loc", myDir / "outside" / "pair.loc");
    WriteDisk(locBase / (".pair.tez." + std::to_string(locDead) + "-7.tmp"), "left by a killed save");
    WriteDisk(locBase / (".pair.tez." + std::to_string(locDead) + "-8.old.tmp"), "left by a killed save");
    WriteDisk(locBase / (".made.txt." + std::to_string(locDead) + "-7.tmp"), "left by a killed save");
    OS_SaveFile locTez, locLoc;
    locStep("what a killed save of a new file left is removed", [&] {
        ASSERT_TRUE(locTez.Begin((locBase / "made.txt").c_str()));
        locTez.Abandon();
    });
    locStep("what killed saves left is removed", [&] { ASSERT_TRUE(locTez.Begin((locBase / "pair.tez").c_str())); });
    locStep("set aside", [&] { ASSERT_TRUE(locTez.Write("new", 3) && locTez.Flush() && locTez.SetAside()); });
    locStep("committed in its place", [&] { ASSERT_TRUE(locTez.Commit()); });
    locStep("a file with two names, kept", [&] {
        ASSERT_TRUE(locLoc.Begin((locBase / "pair.loc").c_str()) && locLoc.Write("new", 3) && locLoc.SetAside() &&
                    locLoc.Commit());
    });
    locStep("the kept one dropped", [&] { locLoc.Release(); });
    locStep("kept aside", [&] {
        ASSERT_TRUE(locTez.Begin((locBase / "pair.tez").c_str()) && locTez.Write("newer", 5) && locTez.SetAside() &&
                    locTez.Commit());
    });
    locStep("put back", [&] { locTez.Abandon(); });
    locStep("begun", [&] { ASSERT_TRUE(locTez.Begin((locBase / "pair.tez").c_str()) && locTez.Write("lost", 4)); });
    locStep("failing when kept aside", [&] {
        ourRenamesToFail = 2;
        EXPECT_FALSE(locTez.SetAside() && locTez.Commit());
        ourRenamesToFail = 0;
    });
    locStep("begun again", [&] { ASSERT_TRUE(locTez.Begin((locBase / "pair.tez").c_str()) && locTez.Write("newest", 6)); });
    locStep("kept aside again", [&] { EXPECT_TRUE(locTez.SetAside() && locTez.Commit()); });
    locStep("the kept one dropped", [&] { locTez.Release(); });
    locStep("new, kept", [&] {
        ASSERT_TRUE(locTez.Begin((locBase / "fresh.txt").c_str()) && locTez.Write("f", 1) && locTez.SetAside() &&
                    locTez.Commit());
    });
    locStep("new, taken back", [&] { locTez.Abandon(); });
    locStep("set aside again", [&] {
        ASSERT_TRUE(locTez.Begin((locBase / "pair.tez").c_str()) && locTez.Flush() && locTez.SetAside());
    });
    locStep("abandoned", [&] { locTez.Abandon(); });
    locStep("a folder made beneath", [&] {
        OS_Folder locFolder;
        ASSERT_TRUE(locFolder.Open(myBase.c_str()) && locTez.BeginBeneath(locFolder, "sub/x.txt"));
        locTez.Abandon();
    });
    EXPECT_EQ(ReadDisk(locBase / "pair.tez"), "newest");
    EXPECT_EQ(ReadDisk(locBase / "pair.loc"), "new");
    EXPECT_EQ(ReadDisk(myDir / "outside" / "pair.loc"), "old loc");
    EXPECT_FALSE(fs::exists(locBase / "fresh.txt"));
}

TEST_F(OSSaveTest, TemporaryFilesOfSavesStillRunningStayWhateverTheirOrderOrUser)
{
    // Many of dead and of running processes mixed in one folder: however the
    // folder lists them, only the dead ones' go.
    pid_t locDead = fork();
    if (locDead == 0)
        _exit(0);
    waitpid(locDead, nullptr, 0);
    const std::string locLive = std::to_string(getppid());
    std::set<std::string> locKept = {"t.txt"};
    for (int i = 1; i <= 8; ++i)
    {
        WriteDisk(myDir / "base" / (".t.txt." + std::to_string(locDead) + "-0badf00d-" + std::to_string(i) + ".tmp"), "dead");
        locKept.insert(".t.txt." + locLive + "-0badf00d-" + std::to_string(i) + ".tmp");
    }
    for (const std::string& locName : locKept)
        WriteDisk(myDir / "base" / locName, "running");
    ASSERT_TRUE(Save(myDir / "base" / "t.txt", "saved"));
    ASSERT_TRUE(Save(myDir / "base" / "t.txt", "saved again"));
    EXPECT_EQ(Names(myDir / "base"), locKept);

    if (geteuid() != 0)
    {
        printf("another user's running saves: skipped, this test does not run as root\n");
        return;
    }
    // A process of another user that runs cannot be signalled, yet runs: its
    // files stay when this user saves.
    const fs::path locShared = myDir / "shared";
    fs::create_directories(locShared);
    ASSERT_EQ(chmod(locShared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    const std::string locRoots = ".t.txt." + std::to_string(getpid());
    WriteDisk(locShared / (locRoots + "-1.tmp"), "root's save, running");
    WriteDisk(locShared / "t.txt", "old");
    ASSERT_EQ(chown((locShared / "t.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((myDir / "data").c_str(), 0777), 0);
    pid_t locChild = fork();
    if (locChild == 0)
    {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        _exit(Save(locShared / "t.txt", "new") ? 0 : 1);
    }
    int locStatus = 0;
    ASSERT_EQ(waitpid(locChild, &locStatus, 0), locChild);
    EXPECT_TRUE(WIFEXITED(locStatus) && WEXITSTATUS(locStatus) == 0) << locStatus;
    EXPECT_EQ(ReadDisk(locShared / "t.txt"), "new");
    EXPECT_EQ(Names(locShared), (std::set<std::string>{"t.txt", locRoots + "-1.tmp"}));
}

TEST_F(OSSaveTest, AFileIsSetAsideWithoutTheRenameThatNeverReplaces)
{
    const fs::path locFile = myDir / "base" / "pair.tez";
    for (int locError : {EINVAL, ENOSYS, 0})
    {
        SCOPED_TRACE(locError);
        WriteDisk(locFile, "old");
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locFile.c_str()) && locSave.Write("new", 3) && locSave.Flush());
        ourNoNoReplace = locError;
        const bool locAside = locSave.SetAside();
        ourNoNoReplace = 0;
        ASSERT_TRUE(locAside);
        EXPECT_FALSE(fs::exists(locFile));
        EXPECT_EQ(Names(myDir / "base").size(), 2u);
        EXPECT_TRUE(locSave.Commit());
        locSave.Release();
        EXPECT_EQ(ReadDisk(locFile), "new");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"pair.tez"});
    }
}

TEST_F(OSSaveTest, EveryHandleASaveOpensMayBeTheFirst)
{
    // A program started without a standard input gets handle 0 from its next
    // open: each open of a save, of a save beneath a folder, of a pair kept
    // for one another and of the recovery after a kill gets it in turn.
    const fs::path locFile = myDir / "base" / "level.velk";
    const fs::path locTez = myDir / "base" / "pair.tez";
    const fs::path locLoc = myDir / "base" / "pair.loc";
    WriteDisk(locFile, "old");
    WriteDisk(locTez, "old tez");
    WriteDisk(locLoc, "old loc");
    fs::create_hard_link(locLoc, myDir / "outside" / "pair.loc");
    const int locStandardIn = dup(0);
    const std::vector<std::pair<const char*, std::function<bool(int)>>> locFlows = {
        {"by rename", [&](int aRound) { return Save(locFile, "new " + std::to_string(aRound)); }},
        {"beneath", [&](int aRound) {
             fs::remove_all(myDir / "base" / "sub");
             return SaveBeneath("sub/deeper/x.txt", "x") == 0 &&
                    ReadDisk(myDir / "base" / "sub" / "deeper" / "x.txt") == "x" && aRound >= 0;
         }},
        {"a pair", [&](int aRound) {
             const std::string locText = "new " + std::to_string(aRound);
             OS_SaveFile locFirst, locSecond;
             const bool locDone = locFirst.Begin(locTez.c_str()) && locFirst.Write("tez", 3) && locFirst.Flush() &&
                                  locSecond.Begin(locLoc.c_str()) && locSecond.Write(locText.data(), locText.size()) &&
                                  locSecond.SetAside() && locSecond.Commit() && locFirst.Commit();
             locSecond.Release();
             return locDone && ReadDisk(locLoc) == locText;
         }},
        {"kept and put back", [&](int aRound) {
             WriteDisk(locLoc, "old loc");
             OS_SaveFile locSave;
             const bool locKept = locSave.Begin(locLoc.c_str()) && locSave.Write("new", 3) && locSave.SetAside() &&
                                  locSave.Commit();
             locSave.Abandon();
             return locKept && ReadDisk(locLoc) == "old loc" && aRound >= 0;
         }},
    };
    for (const auto& locFlow : locFlows)
        for (int locPassed = 0;; ++locPassed)
        {
            SCOPED_TRACE(std::string(locFlow.first) + ", open " + std::to_string(locPassed));
            ASSERT_LT(locPassed, 60);
            ourOpensBeforeZero = locPassed;
            const bool locDone = locFlow.second(locPassed);
            const bool locReached = ourOpensBeforeZero.load() < 0;
            ourOpensBeforeZero = -1;
            // Whatever got handle 0 was closed again, and nothing of the save stays.
            if (locReached)
            {
                EXPECT_EQ(fcntl(0, F_GETFD), -1);
            }
            dup2(locStandardIn, 0);
            EXPECT_TRUE(locDone);
            for (const std::string& locName : Names(myDir / "base"))
                EXPECT_EQ(locName.find(".tmp"), std::string::npos) << locName;
            if (!locReached)
                break;
        }
    close(locStandardIn);
}

namespace
{
// Runs aStep in a child process, as another user where aUser is not -1,
// stopped (and failed) when it takes over aSeconds; its exit status.
int RunAs(uid_t aUser, const std::function<int()>& aStep, unsigned aSeconds = 20)
{
    pid_t locChild = fork();
    if (locChild == 0)
    {
        alarm(aSeconds);
        if (aUser != uid_t(-1) && (setgid(aUser) != 0 || setuid(aUser) != 0))
            _exit(3);
        _exit(aStep());
    }
    int locStatus = 0;
    waitpid(locChild, &locStatus, 0);
    EXPECT_TRUE(WIFEXITED(locStatus)) << "stopped by signal " << WTERMSIG(locStatus);
    return WIFEXITED(locStatus) ? WEXITSTATUS(locStatus) : -1;
}

// A user of its own for the test, made where it runs as root; -1 otherwise.
uid_t OtherUser()
{
    if (geteuid() != 0)
        return uid_t(-1);
    system("useradd -M -N -s /usr/sbin/nologin qsaveplant > /dev/null 2>&1");
    FILE* locId = popen("id -u qsaveplant 2>/dev/null", "r");
    unsigned locUid = 0;
    const bool locFound = locId && fscanf(locId, "%u", &locUid) == 1 && locUid != 0;
    if (locId)
        pclose(locId);
    return locFound ? uid_t(locUid) : uid_t(-1);
}

}

TEST_F(OSSaveTest, LinksAndFIFOsAnotherUserPlantsInASharedFolderAreRefusedAndNothingHangs)
{
    const uid_t locOther = OtherUser();
    if (locOther == uid_t(-1))
    {
        printf("planted links and FIFOs: skipped, this test does not run as root\n");
        return;
    }
    // The victim's root-only file, and a name in its private folder that a
    // dangling link points at; the shared folder is sticky as /tmp, or a
    // team's group-writable tree with the planter in its group.
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    const fs::path locPrivate = myDir / "private", locSecret = locPrivate / "secret", locMissing = locPrivate / "made";
    WriteDisk(locSecret, "the secret");
    ASSERT_EQ(chmod(locSecret.c_str(), 0600), 0);
    ASSERT_EQ(chmod(locPrivate.c_str(), 0700), 0);
    enum Plant { LINK, DANGLING, OTHER_CASE, FOLDER_LINK, FIFO, FOLDER, OWN_LINK };
    int locTried = 0, locIntact = 0;
    for (const mode_t locMode : {mode_t(01777), mode_t(02775)})
        for (const char* locName : {"level.tez", "level.loc", "korrinth.tfm", "korrinth_debug.txt", "tower2.qre",
                                    "tower2.qrb", "pranvel.cfg", "pranvel_paths.txt", "states.txt", "pack.sdf"})
            for (const Plant locPlant : {LINK, DANGLING, OTHER_CASE, FOLDER_LINK, FIFO, FOLDER, OWN_LINK})
            {
                const char* locKinds[] = {"a link",   "a dangling link", "a link in capitals", "a link to a folder",
                                          "a FIFO",   "a folder",        "the victim's own link"};
                SCOPED_TRACE(std::string(locName) + " planted as " + locKinds[locPlant] +
                             (locMode == 01777 ? " in a sticky folder" : " in a group-writable folder"));
                const fs::path locShared = myDir / "shared";
                // A link to the private folder planted where the victim's path has a folder.
                const fs::path locFile = locPlant == FOLDER_LINK ? locShared / locName / "secret" : locShared / locName;
                fs::remove_all(locShared);
                fs::remove(locMissing);
                fs::create_directories(locShared);
                ASSERT_EQ(chown(locShared.c_str(), 0, locOther), 0);
                ASSERT_EQ(chmod(locShared.c_str(), locMode), 0);
                std::string locUpper = locName;
                std::transform(locUpper.begin(), locUpper.end(), locUpper.begin(), ::toupper);
                const auto locPlanting = [&] {
                    if (locPlant == FIFO)
                        return mkfifo(locFile.c_str(), 0666);
                    if (locPlant == FOLDER)
                        return mkdir(locFile.c_str(), 0777);
                    const fs::path locTarget = locPlant == DANGLING ? locMissing : locPlant == FOLDER_LINK ? locPrivate : locSecret;
                    return symlink(locTarget.c_str(), (locShared / (locPlant == OTHER_CASE ? locUpper : locName)).c_str());
                };
                ++locTried;
                EXPECT_EQ(RunAs(locPlant == OWN_LINK ? uid_t(-1) : locOther, locPlanting), 0);
                // The victim saves the file, opens it every way the toolset does, and
                // writes it as a debug log; the count of those that went through.
                ::testing::internal::CaptureStderr();
                const int locDone = RunAs(uid_t(-1), [&] {
                    int locOpened = Save(locFile, "saved");
                    for (OS_OpenMode locOpenMode : {OS_OPEN_READ, OS_OPEN_READ_WRITE, OS_OPEN_CREATE_ALWAYS})
                    {
                        const OS_FileHandle locHandle = OS_OpenFile(locFile.c_str(), locOpenMode);
                        locOpened += locHandle != OS_INVALID_HANDLE;
                        OS_CloseFile(locHandle);
                    }
                    for (const char* locStreamMode : {"w", "a"})
                        if (FILE* locLog = OS_OpenStream(locFile.c_str(), locStreamMode))
                            locOpened += fputs("log", locLog) >= 0 && fclose(locLog) == 0;
                    return locOpened;
                }, 10);
                const std::string locMessage = ::testing::internal::GetCapturedStderr();
                // Only the victim's own link is followed: its file takes the writes. A
                // link in capitals is not the victim's file: the name as written is made.
                const bool locOwn = locPlant == OWN_LINK;
                const int locWritten = locOwn || locPlant == OTHER_CASE ? 6 : 0;
                EXPECT_EQ(locDone, locWritten) << locMessage;
                const bool locLinked = locPlant < FIFO && locPlant != OTHER_CASE;
                EXPECT_TRUE(!locLinked || locMessage.find("link of qsaveplant") != std::string::npos) << locMessage;
                EXPECT_TRUE(locPlant != FIFO || locMessage.find("a FIFO, not a regular file") != std::string::npos)
                    << locMessage;
                struct stat locStat;
                const bool locWhole = ReadDisk(locSecret) == (locOwn ? "log" + std::string("log") : "the secret") &&
                                      !fs::exists(locMissing) && lstat(locShared.c_str(), &locStat) == 0 &&
                                      (locPlant != FIFO || fs::is_fifo(locFile)) &&
                                      (locPlant != FOLDER || fs::is_directory(locFile));
                EXPECT_TRUE(locWhole) << locMessage;
                locIntact += locWhole && locDone == locWritten;
                if (locOwn)
                {
                    WriteDisk(locSecret, "the secret");
                    ASSERT_EQ(chmod(locSecret.c_str(), 0600), 0);
                }
            }
    // The victim's own link is followed also in a team's folder that another user owns.
    fs::remove_all(myDir / "shared");
    fs::create_directories(myDir / "shared");
    ASSERT_EQ(chown((myDir / "shared").c_str(), locOther, locOther), 0);
    ASSERT_EQ(chmod((myDir / "shared").c_str(), 02775), 0);
    fs::create_symlink(locSecret, myDir / "shared" / "level.tez");
    EXPECT_EQ(RunAs(uid_t(-1), [&] { return Save(myDir / "shared" / "level.tez", "saved") ? 0 : 1; }), 0);
    EXPECT_EQ(ReadDisk(locSecret), "saved");
    printf("planted links and FIFOs: %d plantings tried, %d left every file whole, refused and ended in time\n", locTried,
           locIntact);
}

TEST_F(OSSaveTest, AFileWithOtherNamesIsPartedFromThemAndTheSaveSaysSoOnce)
{
    for (const int locOthers : {1, 2})
    {
        const fs::path locFile = myDir / "base" / "level.velk";
        WriteDisk(locFile, "old");
        for (int i = 0; i < locOthers; ++i)
            fs::create_hard_link(locFile, myDir / "outside" / ("twin" + std::to_string(i)));
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(Save(locFile, "new"));
        EXPECT_TRUE(Save(locFile, "newer"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  locOthers == 1 ? "[Saved] 'level.velk' had 1 other name; it keeps the old content\n"
                                 : "[Saved] 'level.velk' had 2 other names; they keep the old content\n");
        EXPECT_EQ(ReadDisk(locFile), "newer");
        for (int i = 0; i < locOthers; ++i)
            EXPECT_EQ(ReadDisk(myDir / "outside" / ("twin" + std::to_string(i))), "old");
        fs::remove_all(myDir / "outside");
        fs::create_directories(myDir / "outside");
    }
}

TEST_F(OSSaveTest, WhatAnotherUserOwnsOrMayWriteIsNeverTakenOrWrittenThrough)
{
    const uid_t locOther = OtherUser();
    if (locOther == uid_t(-1))
        GTEST_SKIP() << "needs root for a second user";
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    const fs::path locPrivate = myDir / "private", locSecret = locPrivate / "secret";
    WriteDisk(locSecret, "the secret");
    ASSERT_EQ(chmod(locPrivate.c_str(), 0700), 0);
    const auto locFolder = [&](const char* aName, uid_t anOwner, mode_t aMode) {
        const fs::path locPath = myDir / aName;
        fs::create_directories(locPath);
        EXPECT_EQ(chown(locPath.c_str(), anOwner, anOwner), 0);
        EXPECT_EQ(chmod(locPath.c_str(), aMode), 0);
        return locPath;
    };
    const auto locAsOther = [&](const std::function<bool()>& aStep) {
        return RunAs(locOther, [&] { return aStep() ? 0 : 1; }) == 0;
    };
    // A team's folder that the other user owns: that user's link is not followed
    // by root, whatever mode; root's own link is followed for that user.
    for (const mode_t locMode : {mode_t(0777), mode_t(02775), mode_t(01777)})
    {
        SCOPED_TRACE(locMode);
        fs::remove_all(myDir / "team");
        const fs::path locTeam = locFolder("team", locOther, locMode);
        ASSERT_TRUE(locAsOther([&] { return symlink(locSecret.c_str(), (locTeam / "level.tez").c_str()) == 0; }));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Save(locTeam / "level.tez", "saved"));
        EXPECT_EQ(OS_OpenStream((locTeam / "level.tez").c_str(), "a"), nullptr);
        const std::string locSaid = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(locSaid.find("level.tez' is a link of qsaveplant in a folder others may write"), std::string::npos)
            << locSaid;
        char locFollowed[4096];
        EXPECT_FALSE(OS_ResolvePath((locTeam / "level.tez").c_str(), locFollowed, sizeof(locFollowed)));
        EXPECT_EQ(ReadDisk(locSecret), "the secret");
        WriteDisk(locTeam / "theirs.txt", "theirs");
        ASSERT_EQ(chown((locTeam / "theirs.txt").c_str(), locOther, locOther), 0);
        fs::create_symlink(locTeam / "theirs.txt", locTeam / "roots.txt");
        EXPECT_TRUE(locAsOther([&] { return Save(locTeam / "roots.txt", "through root's link"); }));
        EXPECT_EQ(ReadDisk(locTeam / "theirs.txt"), "through root's link");
    }
    // A shared folder: another user's name in capitals, writable by all, is not
    // root's output; another user's exact name is not written into.
    fs::remove_all(myDir / "team");
    const fs::path locShared = locFolder("shared", 0, 01777);
    ASSERT_TRUE(locAsOther([&] {
        return Save(locShared / "LEVEL.TEZ", "theirs") && chmod((locShared / "LEVEL.TEZ").c_str(), 0666) == 0 &&
               Save(locShared / "KORRINTH_DEBUG.TXT", "theirs") &&
               chmod((locShared / "KORRINTH_DEBUG.TXT").c_str(), 0666) == 0 && Save(locShared / "korrinth.log", "theirs") &&
               chmod((locShared / "korrinth.log").c_str(), 0666) == 0;
    }));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Save(locShared / "level.tez", "root's"));
    FILE* locDebug = OS_OpenStream((locShared / "korrinth_debug.txt").c_str(), "w");
    EXPECT_NE(locDebug, nullptr);
    if (locDebug)
        fclose(locDebug);
    EXPECT_EQ(OS_OpenStream((locShared / "korrinth.log").c_str(), "a"), nullptr);
    const std::string locSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(locSaid.find("korrinth.log' is a file of qsaveplant; it is not written"), std::string::npos) << locSaid;
    for (const char* locName : {"LEVEL.TEZ", "KORRINTH_DEBUG.TXT", "korrinth.log"})
        EXPECT_EQ(ReadDisk(locShared / locName), "theirs") << locName;
    struct stat locStat;
    for (const char* locName : {"level.tez", "korrinth_debug.txt"})
    {
        const bool locMade = stat((locShared / locName).c_str(), &locStat) == 0;
        EXPECT_TRUE(locMade && locStat.st_uid == 0 && (locStat.st_mode & 022) == 0) << locName;
    }
    // A folder the user may not write: the save fails naming it, the file untouched.
    const fs::path locClosed = locFolder("closed", 0, 0755);
    WriteDisk(locClosed / "level.velk", "old");
    ASSERT_EQ(chown((locClosed / "level.velk").c_str(), locOther, locOther), 0);
    ::testing::internal::CaptureStderr();
    const fs::path locTheirData = locFolder("theirdata", locOther, 0700);
    EXPECT_FALSE(locAsOther([&] {
        setenv("XDG_DATA_HOME", locTheirData.c_str(), 1);
        return Save(locClosed / "level.velk", "new");
    }));
    const std::string locRefused = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(locRefused.find("the folder '" + locClosed.string() + "/' takes no new file (Permission denied)"),
              std::string::npos) << locRefused;
    EXPECT_EQ(ReadDisk(locClosed / "level.velk"), "old");
}

TEST_F(OSSaveTest, EveryCallOnAPathRefusesWhatAnotherUserPlantedAndMakesNothingWhereItPoints)
{
    const uid_t locOther = OtherUser();
    if (locOther == uid_t(-1))
        GTEST_SKIP() << "needs root for a second user";
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    // Another user's link to root's private folder, one to a file in it, and
    // a FIFO, in a sticky folder all may write (a folder swapped for a link
    // looks the same to the next call).
    const fs::path locPrivate = myDir / "private", locShared = myDir / "shared";
    WriteDisk(locPrivate / "secret", "the secret");
    fs::create_directories(locPrivate / "keep");
    ASSERT_EQ(chmod(locPrivate.c_str(), 0700), 0);
    fs::create_directories(locShared);
    ASSERT_EQ(chmod(locShared.c_str(), 01777), 0);
    ASSERT_EQ(RunAs(locOther, [&] {
        return symlink(locPrivate.c_str(), (locShared / "sub").c_str()) == 0 &&
                       symlink((locPrivate / "secret").c_str(), (locShared / "file").c_str()) == 0 &&
                       mkfifo((locShared / "pipe").c_str(), 0666) == 0
                   ? 0
                   : 1;
    }), 0);
    const std::string locSub = (locShared / "sub").string(), locFile = (locShared / "file").string();
    const std::string locPipe = (locShared / "pipe").string();
    OS_Folder locFolder;
    OS_SaveFile locSave;
    const struct
    {
        const char* myCall;
        std::string mySaid;   // the name the refusal says
        std::function<bool()> myStep;
    } locCases[] = {
        {"open", locSub, [&] { return OS_OpenFile((locSub + "/secret").c_str(), OS_OPEN_READ) >= 0; }},
        {"open a link", locFile, [&] { return OS_OpenFile(locFile.c_str(), OS_OPEN_READ) >= 0; }},
        {"create", locSub,
         [&] { return OS_OpenFile((locSub + "/new.txt").c_str(), OS_OPEN_CREATE_ALWAYS) >= 0; }},
        {"save, folders made", locSub,
         [&] { return locSave.Begin((locSub + "/new/deeper/f.bin").c_str(), true); }},
        {"make folders", locSub, [&] { return OS_CreateDirectories((locSub + "/a/b").c_str()); }},
        {"stat", locSub, [&] { return OS_GetFileInfo((locSub + "/secret").c_str(), nullptr); }},
        {"list", locSub,
         [&]
         {
             return OS_ListDirectory(
                 locSub.c_str(), [](const OS_DirEntry&, void*) { return true; }, nullptr);
         }},
        {"delete", locSub, [&] { return OS_DeleteFile((locSub + "/secret").c_str()); }},
        {"rename", locSub,
         [&] { return OS_RenameFile((locSub + "/secret").c_str(), (locShared / "x").c_str()); }},
        {"remove a folder", locSub, [&] { return OS_RemoveTree((locSub + "/keep").c_str()); }},
        {"change directory", locSub, [&] { return OS_SetCurrentDirectory(locSub.c_str()); }},
        {"lock's folder", locSub, [&] { return locFolder.Open(locSub.c_str()); }},
        {"open a FIFO", locPipe, [&] { return OS_OpenFile(locPipe.c_str(), OS_OPEN_READ) >= 0; }},
        {"save over a FIFO", locPipe, [&] { return locSave.Begin(locPipe.c_str()); }},
    };
    for (const auto& locCase : locCases)
    {
        SCOPED_TRACE(locCase.myCall);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(locCase.myStep());
        const std::string locSaid = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(locSaid.find("'" + locCase.mySaid + "' is "), std::string::npos) << locSaid;
        EXPECT_EQ(Names(locPrivate), (std::set<std::string>{"keep", "secret"}));
        EXPECT_EQ(ReadDisk(locPrivate / "secret"), "the secret");
    }
}

TEST_F(OSSaveTest, AnotherUsersLinkInTheirOwnFolderIsReadThroughButNeverWritten)
{
    const uid_t locOther = OtherUser();
    if (locOther == uid_t(-1))
        GTEST_SKIP() << "needs root for a second user";
    // A folder of another user's, which no one else may write, where a path
    // the user saves to may lead (its owner swapped it in): its owner's link
    // to the user's own file is read through, but no write goes where it points.
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    WriteDisk(myDir / "mine" / "secret", "the secret");
    const fs::path locTheirs = myDir / "theirs";
    fs::create_directories(locTheirs);
    ASSERT_EQ(chown(locTheirs.c_str(), locOther, locOther), 0);
    ASSERT_EQ(RunAs(locOther, [&] { return symlink((myDir / "mine" / "secret").c_str(), (locTheirs / "level.velk").c_str()); }), 0);
    const std::string locLink = (locTheirs / "level.velk").string();
    const OS_FileHandle locRead = OS_OpenFile(locLink.c_str(), OS_OPEN_READ);
    EXPECT_GE(locRead, 0);
    OS_CloseFile(locRead);
    OS_SaveFile locSave;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(locSave.Begin(locLink.c_str()));
    EXPECT_LT(OS_OpenFile(locLink.c_str(), OS_OPEN_READ_WRITE), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("'" + locLink + "' is a link of"), std::string::npos);
    EXPECT_EQ(ReadDisk(myDir / "mine" / "secret"), "the secret");
}

TEST_F(OSSaveTest, AFolderSwappedForALinkDuringSavesNeverSendsThemElsewhere)
{
    const uid_t locOther = OtherUser();
    if (locOther == uid_t(-1))
        GTEST_SKIP() << "needs root for a second user";
    // The other user swaps its folder in a shared one for a link to root's
    // private folder as fast as it can (bounded in count and time) while root
    // saves into the folder: no save may land in the private one.
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    const fs::path locShared = myDir / "shared", locPrivate = myDir / "private";
    fs::create_directories(locShared);
    ASSERT_EQ(chmod(locShared.c_str(), 01777), 0);
    WriteDisk(locPrivate / "level.tez", "private");
    ASSERT_EQ(chmod(locPrivate.c_str(), 0700), 0);
    ASSERT_EQ(RunAs(locOther, [&] {
                  return mkdir((locShared / "work").c_str(), 0777) == 0 && chmod((locShared / "work").c_str(), 0777) == 0 &&
                                 symlink(locPrivate.c_str(), (locShared / "alt").c_str()) == 0
                             ? 0
                             : 1;
              }),
              0);
    const pid_t locRacer = fork();
    if (locRacer == 0)
    {
        alarm(60);
        if (setgid(locOther) != 0 || setuid(locOther) != 0)
            _exit(3);
        const int locDir = open(locShared.c_str(), O_RDONLY | O_DIRECTORY);
        for (long i = 0; i < 50000000; ++i)
            renameat2(locDir, "work", locDir, "alt", RENAME_EXCHANGE);
        _exit(0);
    }
    int locSaved = 0, locLanded = 0;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 1500; ++i)
    {
        locSaved += Save(locShared / "work" / "level.tez", "saved " + std::to_string(i));
        if (ReadDisk(locPrivate / "level.tez") != "private" || Names(locPrivate).size() != 1)
        {
            ++locLanded;
            fs::remove_all(locPrivate);
            WriteDisk(locPrivate / "level.tez", "private");
        }
    }
    kill(locRacer, SIGKILL);
    waitpid(locRacer, nullptr, 0);
    ::testing::internal::GetCapturedStderr();
    printf("folder swapped during saves: 1500 saves, %d done, %d landed in the private folder\n", locSaved, locLanded);
    EXPECT_EQ(locLanded, 0);
    EXPECT_GT(locSaved, 0);
}

TEST_F(OSSaveTest, FilesSetAsideOrKeptSurviveRenamesThatFail)
{
    const fs::path locFile = myDir / "base" / "pair.tez";
    const auto locBegun = [&](OS_SaveFile* aSave) {
        WriteDisk(locFile, "old");
        return aSave->Begin(locFile.c_str()) && aSave->Write("new", 3) && aSave->Flush();
    };
    {
        // A save that failed is not set aside.
        WriteDisk(locFile, "old");
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locFile.c_str()));
        ourWritesLeft = 0;
        EXPECT_FALSE(locSave.Write("new", 3, 0));
        ourWritesLeft = -1;
        EXPECT_FALSE(locSave.SetAside());
        EXPECT_EQ(ReadDisk(locFile), "old");
    }
    {
        // The move aside fails: the save says so, the file stays.
        OS_SaveFile locSave;
        ASSERT_TRUE(locBegun(&locSave));
        ourNoNoReplace = EIO;
        EXPECT_FALSE(locSave.SetAside());
        ourNoNoReplace = 0;
        EXPECT_EQ(locSave.GetError(), EIO);
        EXPECT_EQ(ReadDisk(locFile), "old");
    }
    {
        // Set aside, then the rename into place fails: the old file comes back.
        OS_SaveFile locSave;
        ASSERT_TRUE(locBegun(&locSave) && locSave.SetAside());
        ourRenamesToFail = 1;
        EXPECT_FALSE(locSave.Commit());
        EXPECT_EQ(locSave.GetError(), EIO);
        EXPECT_EQ(ReadDisk(locFile), "old");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"pair.tez"});
    }
    {
        // Set aside and committed keeping the old file: Abandon puts it back.
        OS_SaveFile locSave;
        ASSERT_TRUE(locBegun(&locSave) && locSave.SetAside() && locSave.Commit());
        EXPECT_EQ(ReadDisk(locFile), "new");
        locSave.Abandon();
        EXPECT_EQ(ReadDisk(locFile), "old");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"pair.tez"});
    }
    {
        // Putting it back fails: the old file is not thrown away.
        OS_SaveFile locSave;
        ASSERT_TRUE(locBegun(&locSave) && locSave.SetAside() && locSave.Commit());
        ourRenamesToFail = 1;
        locSave.Abandon();
        std::set<std::string> locLeft = Names(myDir / "base");
        ASSERT_EQ(locLeft.size(), 2u);
        locLeft.erase("pair.tez");
        EXPECT_EQ(ReadDisk(myDir / "base" / *locLeft.begin()), "old");
        fs::remove(myDir / "base" / *locLeft.begin());
    }
    {
        // The names it would go under are taken: it goes under the next free one.
        OS_SaveFile locSave;
        ASSERT_TRUE(locBegun(&locSave));
        ourTakenNames = 5;
        EXPECT_TRUE(locSave.SetAside());
        EXPECT_EQ(ourTakenNames.load(), 0);
        EXPECT_FALSE(fs::exists(locFile));
        locSave.Abandon();
        EXPECT_EQ(ReadDisk(locFile), "old");
        EXPECT_EQ(Names(myDir / "base"), std::set<std::string>{"pair.tez"});
    }
    ourRenamesToFail = 0;
}

TEST_F(OSSaveTest, TakenTemporaryNamesArePassedOver)
{
    // Every kind of save takes the next free name where the first ones are taken.
    const fs::path locFile = MakeHardLinked("old");
    for (const fs::path& locTarget : {locFile, myDir / "base" / "single.txt"})
    {
        ourTakenNames = 20;
        EXPECT_TRUE(Save(locTarget, "new"));
        EXPECT_EQ(ourTakenNames.load(), 0);
        EXPECT_EQ(ReadDisk(locTarget), "new");
    }
    EXPECT_EQ(Names(myDir / "base"), (std::set<std::string>{"level.velk", "single.txt"}));
}

namespace
{
// The status of aStep run as pid 2 of a new pid namespace, as a container's
// program gets the same pid at each start (128 + signal when killed); -1 where
// no namespace can be made.
int RunAsPidTwo(const std::function<int()>& aStep)
{
    pid_t locHelper = fork();
    if (locHelper == 0)
    {
        if (unshare(CLONE_NEWPID) != 0)
            _exit(99);
        if (fork() == 0)
        {
            pid_t locChild = fork();   // pid 1 here is this namespace's init
            if (locChild == 0)
                _exit(getpid() == 2 ? aStep() : 98);
            int locStatus = 0;
            waitpid(locChild, &locStatus, 0);
            _exit(WIFSIGNALED(locStatus) ? 128 + WTERMSIG(locStatus) : WEXITSTATUS(locStatus));
        }
        int locStatus = 0;
        wait(&locStatus);
        _exit(WEXITSTATUS(locStatus));
    }
    int locStatus = 0;
    waitpid(locHelper, &locStatus, 0);
    return WEXITSTATUS(locStatus) == 99 ? -1 : WEXITSTATUS(locStatus);
}
}

TEST_F(OSSaveTest, AnotherUserPlantingTemporaryNamesForAPidBlocksNoSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a second user";
    // A sticky shared folder; a second user plants thousands of names for pid 2 there.
    const fs::path locShared = myDir / "shared";
    fs::create_directories(locShared);
    ASSERT_EQ(chmod(locShared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(myDir.c_str(), 0755), 0);
    WriteDisk(locShared / "t.txt", "old");
    ASSERT_EQ(chown((locShared / "t.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((myDir / "data").c_str(), 65534, 65534), 0);
    pid_t locPlanter = fork();
    if (locPlanter == 0)
    {
        if (setgid(65533) != 0 || setuid(65533) != 0)
            _exit(3);
        for (int i = 0; i < 5000; ++i)
            WriteDisk(locShared / (".t.txt.2-" + std::to_string(i) + ".tmp"), "planted");
        _exit(0);
    }
    int locStatus = 0;
    ASSERT_EQ(waitpid(locPlanter, &locStatus, 0), locPlanter);
    ASSERT_EQ(locStatus, 0);
    const int locSaved = RunAsPidTwo([&] {
        return setgid(65534) == 0 && setuid(65534) == 0 && Save(locShared / "t.txt", "saved") ? 0 : 1;
    });
    if (locSaved < 0)
        GTEST_SKIP() << "no pid namespace can be made here";
    EXPECT_EQ(locSaved, 0);
    EXPECT_EQ(ReadDisk(locShared / "t.txt"), "saved");
}

TEST_F(OSSaveTest, AWriteAfterAWritePastTheEndAppendsAfterItEitherWay)
{
    const fs::path locLinked = MakeHardLinked("old content");
    for (const fs::path& locFile : {locLinked, myDir / "base" / "single.txt"})
    {
        OS_SaveFile locSave;
        ASSERT_TRUE(locSave.Begin(locFile.c_str()) && locSave.Write("abc", 3) && locSave.Write("X", 1, 6) &&
                    locSave.Write("yz", 2) && locSave.Commit());
        EXPECT_EQ(ReadDisk(locFile), std::string("abc\0\0\0Xyz", 9)) << locFile;
    }
}
