// The program itself on small hostile files: each opens or is refused naming
// the limit, within 1 GiB and 20 s; and SIGTERM during a long load ends it
// within about a second, as closing its window does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modeleditor/lw_writer.h"

namespace fs = std::filesystem;

namespace
{
void locWrite(const fs::path& aPath, const std::string& aText)
{
    std::ofstream(aPath, std::ios::binary) << aText;
}

std::string locRead(const fs::path& aPath)
{
    std::ifstream f(aPath, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scene of null objects, each the child of the one before when chained.
std::string locNulls(int aCount, bool aChain)
{
    std::string s = "LWSC\r\n3\r\n";
    char locParent[32];
    for (int i = 0; i < aCount; i++)
    {
        snprintf(locParent, sizeof(locParent), "ParentItem 1%07x\r\n", i - 1);
        s += "AddNullObject N" + std::to_string(i) + "\r\n" + (aChain && i > 0 ? locParent : "");
    }
    return s + "AddCamera\r\n";
}

// Files importing the next one aWidth times, aDepth levels deep.
void locImports(const fs::path& aDir, int aDepth, int aWidth)
{
    locWrite(aDir / "n.lws", locNulls(2, false));
    for (int i = 0; i <= aDepth; i++)
    {
        std::string s = "VERSION_NUMBER 7\r\nOPENMODEL \"n.lws\" \"m" + std::to_string(i) + "\" \"STND\"\r\n";
        for (int k = 0; i < aDepth && k < aWidth; k++)
            s += "ADDQREHIERARCHY \"N0\" \"f" + std::to_string(i + 1) + ".qre\"\r\n";
        locWrite(aDir / ("f" + std::to_string(i) + ".qre"), s);
    }
}

// A scene of about 95 KB: a grid of 51,200 triangles, and a light on a long motion.
void locGridScene(const fs::path& aDir)
{
    WriteLWGridObject((aDir / "grid.lwo").c_str(), 160);
    std::vector<std::vector<LWTextKey>> locChannels(9, std::vector<LWTextKey>(240));
    for (int k = 0; k < 240; k++)
        for (std::vector<LWTextKey>& locChannel : locChannels)
            locChannel[k].myTime = k / 30.0f, locChannel[k].myValue = (float)(k % 7);
    LWSceneText locScene;
    locScene.SceneHeader().Line("LoadObjectLayer 1 grid.lwo").Line("AddLight").Line("LightMotion");
    locScene.Envelope(locChannels, true).Line("LightType 1").Line("ParentItem 10000000");
    locWrite(aDir / "grid.lws", locScene.GetText());
}

class PranvelLimits : public testing::Test
{
protected:
    void SetUp() override
    {
        myDir = fs::path(Q_TEST_TMP_DIR) / ("limits_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(myDir);
        fs::create_directories(myDir);
    }
    // The program on aFile within the bounds a test of input runs under (the
    // renderer on one thread); its exit status, its messages in myLog.
    int Run(const std::string& aFile)
    {
        locWrite(myDir / "pranvel.cfg", "stateFile states.txt\r\n");
        locWrite(myDir / "states.txt", "STND Standing\r\n");
        std::string c = "cd '" + myDir.string() + "' && " Q_TEST_INPUT_BOUNDS " env LP_NUM_THREADS=0 XDG_CONFIG_HOME='" +
                        (myDir / "config").string() + "' Q_UI_GRAB='" + (myDir / "grab.png").string() + "' '" +
                        Q_PRANVEL_PROGRAM "' " + aFile + " > log.txt 2>&1";
        int r = std::system(c.c_str());
        myLog = locRead(myDir / "log.txt");
        return WIFEXITED(r) ? WEXITSTATUS(r) : 128 + WTERMSIG(r);
    }
    fs::path myDir;
    std::string myLog;
};
} // namespace

TEST_F(PranvelLimits, SmallFilesThatMultiplyAreRefusedNamingTheLimit)
{
    struct
    {
        const char* myName;
        void (*myWrite)(const fs::path&);
        const char* myFile;
        const char* myRefusal; // empty: opens
    } locCases[] = {
        {"18 files importing the next twice", [](const fs::path& d) { locImports(d, 18, 2); }, "f0.qre",
         "more than the 256 imports an open may take"},
        {"20 levels importing the next three times", [](const fs::path& d) { locImports(d, 20, 3); }, "f0.qre",
         "more than the 256 imports an open may take"},
        {"one import of a file reached by two names", [](const fs::path& d) {
             locImports(d, 1, 1);
             locWrite(d / "f0.qre", locRead(d / "f0.qre") + "ADDQREHIERARCHY \"N1\" \"./F1.QRE\"\r\n");
         }, "f0.qre", ""},
        {"1,500 ADDSTATE lines of a scene of 1,500 items", [](const fs::path& d) {
             locWrite(d / "items.lws", locNulls(1500, false));
             std::string s = "VERSION_NUMBER 7\r\nOPENMODEL \"items.lws\" \"m\" \"STND\"\r\n";
             for (int i = 0; i < 1500; i++)
                 s += "ADDSTATE \"items.lws\" \"m\" \"S" + std::to_string(100 + i) + "\" 0\r\n";
             locWrite(d / "states.qre", s);
         }, "states.qre", "a model may take"},
        {"2,000 ADDSTATE lines of a scene of 95 KB", [](const fs::path& d) {
             locGridScene(d);
             std::string s = "VERSION_NUMBER 7\r\nOPENMODEL \"grid.lws\" \"m\" \"STND\"\r\n";
             for (int i = 0; i < 2000; i++)
                 s += "ADDSTATE \"grid.lws\" \"m\" \"S" + std::to_string(1000 + i) + "\" 0\r\n";
             locWrite(d / "states.qre", s);
         }, "states.qre", ""},
        {"an item tree 3,000 deep", [](const fs::path& d) {
             locWrite(d / "chain.lws", locNulls(3000, true));
             locWrite(d / "chain.qre", "VERSION_NUMBER 7\r\nOPENMODEL \"chain.lws\" \"m\" \"STND\"\r\n");
         }, "chain.qre", "more than the 1024 levels an item tree may have"},
        {"4,097 lights", [](const fs::path& d) {
             std::string s = locNulls(1, false);
             for (int i = 0; i < 4097; i++)
                 s += "AddLight\r\nParentItem 10000000\r\n";
             locWrite(d / "lights.lws", s);
             locWrite(d / "lights.qre", "VERSION_NUMBER 7\r\nOPENMODEL \"lights.lws\" \"m\" \"STND\"\r\n");
         }, "lights.qre", "more than the 4096 lights a scene may hold"},
    };
    for (const auto& c : locCases)
    {
        fs::remove_all(myDir);
        fs::create_directories(myDir);
        c.myWrite(myDir);
        EXPECT_EQ(Run(c.myFile), 0) << c.myName << ": " << myLog;
        if (c.myRefusal[0])
            EXPECT_NE(myLog.find(c.myRefusal), std::string::npos) << c.myName << ": " << myLog;
        else
            EXPECT_EQ(myLog, "") << c.myName;
    }
}

// A model of large objects state after state, each under a name of its own:
// a legitimate load of many seconds. SIGTERM in the middle of it ends the
// program within about a second.
TEST_F(PranvelLimits, SigtermEndsTheProgramDuringALongLoad)
{
    std::string s = "VERSION_NUMBER 7\r\nOPENMODEL \"grid0.lwo\" \"g\" \"STND\"\r\n";
    for (int i = 0; i < 100; i++)
    {
        const std::string locName = "grid" + std::to_string(i) + ".lwo";
        if (i == 0)
            ASSERT_TRUE(WriteLWGridObject((myDir / locName).c_str(), 160)); // 51,200 triangles
        else
            fs::create_hard_link(myDir / "grid0.lwo", myDir / locName);
        s += "ADDSTATE \"" + locName + "\" \"g\" \"S" + std::to_string(1000 + i) + "\" 0\r\n";
    }
    locWrite(myDir / "long.qre", s);

    const std::string locConfig = (myDir / "config").string();
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0)
    {
        if (chdir(myDir.c_str()) != 0 || !freopen("log.txt", "w", stderr))
            _exit(99);
        setenv("LP_NUM_THREADS", "0", 1);
        setenv("XDG_CONFIG_HOME", locConfig.c_str(), 1);
        execl(Q_PRANVEL_PROGRAM, Q_PRANVEL_PROGRAM, "long.qre", (char*)nullptr);
        _exit(98);
    }
    // Into the load: the program has used more processor time than its start takes.
    const std::string locStat = "/proc/" + std::to_string(p) + "/stat";
    for (int i = 0; i < 600; i++)
    {
        std::istringstream f(locRead(locStat));
        std::string locField;
        long long locTicks = 0;
        for (int k = 1; k <= 15 && f >> locField; k++)
            if (k == 14 || k == 15)
                locTicks += atoll(locField.c_str());
        if (locTicks > 3 * sysconf(_SC_CLK_TCK))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto locStart = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(p, SIGTERM), 0);
    int locStatus = 0;
    while (waitpid(p, &locStatus, WNOHANG) == 0 && std::chrono::steady_clock::now() - locStart < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double locSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - locStart).count();
    if (locSeconds >= 30)
    {
        kill(p, SIGKILL);
        waitpid(p, &locStatus, 0);
    }
    const std::string locLog = locRead(myDir / "log.txt");
    EXPECT_LT(locSeconds, 1.5) << locLog;
    EXPECT_TRUE(WIFEXITED(locStatus)) << locLog;
    // The load was under way and gave up.
    EXPECT_NE(locLog.find("load stopped"), std::string::npos) << locLog;
}
