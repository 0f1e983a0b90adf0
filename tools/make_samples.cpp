// Writes a small sample data tree with our own writers: make_samples DIR.
// DIR/models: .qrb models, TGA and DDS textures, surfaces, particles, and a
// LightWave scene (lightwave/tower.lws over three objects) opened by the
// command file tower.qre and exported as models/tower.qrb, and the editor's
// settings pranvel.cfg naming its state file states.txt;
// DIR/velk: a Velk data set with its .tez/.loc conversions and sounds, written
// by sample_data beside this program (the data language's file library and
// the renderer's cannot share one program); DIR/pack.sdf: DIR/models packed
// by sdf_pack beside this program.
// DIR/models also holds what Pranvel needs there: surfaces/particle_additive.sur
// (the surface of the particle editor's new emitter), and pranvel.cfg naming
// the state file states.txt and the working folder t:/models. DIR is drive t:
// (Q_DRIVE_T=DIR): no file names DIR itself, so a copy of the tree works alone.
// make_samples --check DIR reads the models back through the renderer, replays
// tower.qre, runs sample_data --check, and opens Korrinth (found beside this
// program's folder) headless on the list "supplies" (the spreadsheet) and the
// sound "engine" (the fall-off editor). Prints one line per part with its counts.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "modeleditor/editorerror.h"
#include "modeleditor/lw_writer.h"
#include "modeleditor/qre_command.h"
#include "modeleditor/qrendereditor.h"
#include "platform/input/in_script.h"
#include "platform/os/os_cmdline.h"
#include "platform/os/os_file.h"
#include "platform/os/os_showtext.h"
#include "platform/os/os_ui.h"
#include "qrender/qr_error.h"
#include "qrender/qr_mainobject.h"
#include "qrender/qr_render.h"
#include "qrender/qr_surface.h"
#include "modeleditor/tests/me_qrbmodel.h"
#include "tools/tool_common.h"

// The sample tree is drive t: (Q_DRIVE_T names its folder): every path written into it is
// in that drive's form, so a copy of the tree works on its own files.
#define SAMPLE_DRIVE_VARIABLE "Q_DRIVE_T"
#define SAMPLE_WORK_DIR "t:/models"

namespace
{
// Runs the tool anArgs[0] found beside this program with the rest of anArgs;
// its exit code, 1 when it did not end by exiting.
int locRunBeside(std::vector<std::string> anArgs)
{
    const std::string locFolder = TOOL_OwnFolder();
    anArgs[0] = locFolder + anArgs[0];
    const int locExit = locFolder.empty() ? 1 : TOOL_Run("", anArgs, "");
    return locExit < 0 ? 1 : locExit;
}

// Korrinth in aVelkDir, headless, with aName selected in aFile until its
// window is grabbed: true when it ends well and an editor opened for aName.
bool locOpenInKorrinth(const std::string& aProgram, const std::string& aVelkDir, const char* aFile, const char* aName)
{
    // A folder made here, of this user's alone: a name taken (by anyone) is passed over for another.
    std::random_device locRandom;
    std::string locScratch;
    for (int i = 0; i < 100 && locScratch.empty(); i++)
    {
        char locName[64];
        snprintf(locName, sizeof(locName), "/tmp/make_samples.%08x", locRandom());
        OS_FileInfo locInfo;
        if (!OS_GetFileInfo(locName, &locInfo, true) && OS_CreateDirectories(locName) &&
            OS_GetFileInfo(locName, &locInfo, true) && locInfo.myIsDirectory &&
            locInfo.myOwner == geteuid() && !(locInfo.myMode & (S_IWGRP | S_IWOTH)))
            locScratch = locName;
    }
    if (locScratch.empty())
        return false;
    const std::string s = locScratch, locLog = s + "/korrinth.log";
    const bool locEnded = TOOL_Run(aVelkDir, {aProgram, "--select", aName, aFile}, locLog,
                                   {{"QT_QPA_PLATFORM", "offscreen"},
                                    {"XDG_CONFIG_HOME", (s + "/config").c_str()},
                                    {"Q_UI_GRAB", (s + "/shot.png").c_str()},
                                    {"Q_UI_COMMANDS", nullptr}}) == 0;
    const std::vector<uint8_t> locLogBytes = QRT_ReadFile(locLog);
    const std::string locErrors(locLogBytes.begin(), locLogBytes.end());
    OS_FileInfo locShot;
    const bool locShown = OS_GetFileInfo((s + "/shot.png").c_str(), &locShot) && locShot.mySize > 0;
    const bool locOk = locEnded && locShown && locErrors.find("Korrinth: no ") == std::string::npos;
    if (!locOk)
        fprintf(stderr, "make_samples: Korrinth --select %s %s fails:\n%s", aName, aFile, locErrors.c_str());
    if (!OS_RemoveTree(s.c_str()))
        fprintf(stderr, "make_samples: %s left behind\n", s.c_str());
    return locOk;
}

// The spreadsheet and the fall-off editor open on the sample's list and sound.
int CheckEditors(const std::string& aDir)
{
    const std::string locKorrinth = TOOL_OwnFolder() + "../korrinth/Korrinth";
    if (!OS_GetFileInfo(locKorrinth.c_str(), nullptr))
    {
        printf("check: Korrinth not built, its editors left out\n");
        return 0;
    }
    const bool locSheet = locOpenInKorrinth(locKorrinth, aDir + "/velk", "level.velk", "supplies");
    const bool locSound = locOpenInKorrinth(locKorrinth, aDir + "/velk", "sounds.velk", "engine");
    if (locSheet && locSound)
        printf("check: Korrinth opens level.velk's list \"supplies\" in the spreadsheet and sounds.velk's "
               "\"engine\" in the fall-off editor\n");
    return locSheet && locSound ? 0 : 1;
}

// What Pranvel reads beside the models: the particle editor's surface (additive
// blending over the spark texture), and the settings naming the state file.
bool WritePranvelFiles(const std::string& aDir)
{
    const std::string d = aDir + "/models/";
    const std::string locSurface = "VERSION 1\r\nNUM_DEFAULT_TEXTURES 1\r\nTEXTURE textures/spark\r\nNUM_CONFIGS 1\r\n"
                                   "CONFIG DEFAULT\r\nCONFIG_FLAGS SORT\r\nNUM_PASSES 1\r\n"
                                   "FRAMEBUFFERBLENDING SRCALPHA ONE\r\nALPHATEST OFF\r\nZWRITE DEFAULT\r\n"
                                   "FOGCOLOR DEFAULT\r\nNUM_REMAP_ENTRIES 1\r\n0\r\nNUM_INSTRUCTIONS 1\r\n"
                                   "MUL_CLAMP TEMP0.RGBA TEXTURE0.RGBA VERTEX0.RGBA\r\n";
    // The states a LightWave import offers, one line each.
    const std::string locStates = "STND Standing\r\nWALK Walking\r\nDEAD Dead\r\n";
    // The working folder in the sample drive's form: the particle editor then stores emitter
    // paths relative to it, and the tree works wherever Q_DRIVE_T puts it.
    const std::string locSettings = "stateFile states.txt\r\nworkDir " SAMPLE_WORK_DIR "\r\n";
    for (const auto& f : {std::pair<std::string, const std::string*>{"surfaces/particle_additive.sur", &locSurface},
                          {"states.txt", &locStates},
                          {"pranvel.cfg", &locSettings}})
    {
        if (!QRT_WriteFile(d + f.first, std::vector<uint8_t>(f.second->begin(), f.second->end())))
        {
            fprintf(stderr, "make_samples: cannot write %s%s: %s\n", d.c_str(), f.first.c_str(), strerror(errno));
            return false;
        }
    }
    const long locStateCount = std::count(locStates.begin(), locStates.end(), '\n');
    printf("pranvel: models/surfaces/particle_additive.sur (new particle emitters), models/pranvel.cfg naming "
           "models/states.txt (%ld states) and the working folder " SAMPLE_WORK_DIR "\n",
           locStateCount);
    return true;
}

// A square tower of aFloors floors: walls in "Stone" mapped with
// textures/stone, a plain "Roof".
bool WriteTower(const char* aPath, int aFloors)
{
    LWO2Writer w;
    w.Tags({"Stone", "Roof"});
    w.Layer(0, "tower");
    std::vector<LWVec3> p;
    std::vector<LWO2Writer::MapEntry> uv;
    std::vector<std::vector<uint32_t>> q;
    std::vector<std::pair<uint32_t, uint16_t>> tags;
    const float locCorner[5][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    const float locStorey = 3.0f / (float)aFloors;
    for (int f = 0; f < aFloors; f++)
        for (int side = 0; side < 4; side++)
        {
            const uint32_t n = (uint32_t)p.size();
            for (int c = 0; c < 4; c++)
            {
                const int locEnd = side + (c == 1 || c == 2 ? 1 : 0);
                const float y = locStorey * (float)(f + (c >= 2 ? 1 : 0));
                p.push_back({locCorner[locEnd][0], y, locCorner[locEnd][1]});
                uv.push_back({n + (uint32_t)c, 0, {(float)(c == 1 || c == 2), y / 3.0f}});
            }
            tags.push_back({(uint32_t)q.size(), 0});
            q.push_back({n, n + 3, n + 2, n + 1});
        }
    const uint32_t locRoof = (uint32_t)p.size();
    for (int c = 0; c < 4; c++)
        p.push_back({locCorner[c][0], 3.0f, locCorner[c][1]});
    tags.push_back({(uint32_t)q.size(), 1});
    q.push_back({locRoof, locRoof + 3, locRoof + 2, locRoof + 1});
    w.Points(p);
    w.Polygons(q);
    w.PolygonTags("SURF", tags);
    w.VertexMap("TXUV", 2, "UV", uv);
    w.StillClip(1, "textures/stone.tga");
    w.BeginSurface("Stone");
    LWO2Writer::Block b;
    w.SurfaceBlock(b);
    w.EndSurface();
    w.BeginSurface("Roof");
    w.EndSurface();
    return w.Save(aPath);
}

// A mast of four segments up from the tower's roof, its lower half weighted
// to the bone "Base", its upper half to "Top".
bool WriteMast(const char* aPath)
{
    LWO2Writer w;
    w.Tags({"Mast"});
    w.Layer(0, "mast");
    std::vector<LWVec3> p;
    std::vector<LWO2Writer::MapEntry> locBase, locTop;
    std::vector<std::vector<uint32_t>> q;
    for (uint32_t k = 0; k <= 4; k++)
        for (uint32_t c = 0; c < 2; c++)
        {
            (k < 2 ? locBase : locTop).push_back({(uint32_t)p.size(), 0, {1.0f}});
            p.push_back({c * 0.1f - 0.05f, 3.0f + 0.4f * (float)k, 0});
        }
    std::vector<std::pair<uint32_t, uint16_t>> tags;
    for (uint32_t k = 0; k < 4; k++)
    {
        tags.push_back({k, 0});
        q.push_back({2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1});
    }
    w.Points(p);
    w.Polygons(q);
    w.PolygonTags("SURF", tags);
    w.VertexMap("WGHT", 1, "Base", locBase);
    w.VertexMap("WGHT", 1, "Top", locTop);
    w.BeginSurface("Mast");
    w.EndSurface();
    return w.Save(aPath);
}

// The scene: the mast with two bones, the tower (and its second level of
// detail, found by name) parented to it, a spark emitter on the roof, a sun
// and a lamp.
bool WriteLightWave()
{
    OS_CreateDirectories("lightwave");
    if (!WriteTower("lightwave/tower.lwo", 3) || !WriteTower("lightwave/tower_LOD2.lwo", 1) ||
        !WriteMast("lightwave/mast.lwo"))
        return false;
    LWSceneText s;
    s.SceneHeader()
        .Line("LoadObjectLayer 1 lightwave/mast.lwo")
        .Line("AddBone")
        .Line("BoneName Base")
        .Line("BoneRestLength 0.8")
        .Line("BoneWeightMapName Base")
        .Line("ParentItem 10000000")
        .Line("AddBone")
        .Line("BoneName Top")
        .Line("BoneRestLength 0.8")
        .Line("BoneWeightMapName Top")
        .Line("ParentItem 40000000")
        .Line("LoadObjectLayer 1 lightwave/tower.lwo")
        .Line("ParentItem 10000000")
        .Line("AddNullObject PE_fx/sparks")
        .Line("ParentItem 10000001")
        .Line("AddLight")
        .Line("LightName Sun")
        .Line("LightType 0")
        .Line("ParentItem 10000001")
        .Line("AddLight")
        .Line("LightName Lamp")
        .Line("LightType 1")
        .Line("LightRange 5")
        .Line("ParentItem 10000001");
    return s.Save("lightwave/tower.lws");
}

int locQuietBox(const char* aText, const char* aCaption, int)
{
    fprintf(stderr, "make_samples: %s: %s\n", aCaption ? aCaption : "", aText ? aText : "");
    return OS_ID_OK;
}

// A keyboard for the editor scene's input object: no window gives it events here.
IN_Script* ourKeyboard = nullptr;

// The editor scene with its command handler, in DIR/models.
bool StartEditor(const std::string& aDir)
{
    OS_SetMessageBoxHook(locQuietBox);
    ourKeyboard = new IN_Script;
    ourKeyboard->AddKeyboard();
    if (!OS_SetCurrentDirectory((aDir + "/models").c_str()) || !QRenderEditor::Create() ||
        !CommandHandler::Create())
    {
        fprintf(stderr, "make_samples: no editor scene (error %u)\n", QR_Error::ourCode);
        return false;
    }
    return true;
}

void StopEditor()
{
    CommandHandler::Destroy();
    QRenderEditor::Destroy();
    delete ourKeyboard;
    ourKeyboard = nullptr;
}

// The LightWave files, then tower.qre opening them, saved back by the command
// handler, and the model exported.
int WriteModelFromLightWave(const std::string& aDir)
{
    if (!StartEditor(aDir))
        return 1;
    const char locQre[] = "VERSION_NUMBER 7\r\nHALOFILE \"INTERNAL_ALPHA\"\r\n"
                          "OPENMODEL \"lightwave/tower.lws\" \"tower\" \"STND\"\r\n";
    bool locOk = QRT_WriteFile("tower.qre", std::vector<uint8_t>(locQre, locQre + sizeof(locQre) - 1)) && WriteLightWave() && LoadQRE(*CommandHandler::Get(), "tower.qre", false) &&
                 SaveQRE(*CommandHandler::Get(), "tower.qre") && QRenderEditor::ourInstance->ExportQRB("models/tower.qrb");
    const QR_TemplateObject* t = QRenderEditor::ourInstance->GetTemplate();
    if (!locOk || !t)
        fprintf(stderr, "make_samples: the LightWave model fails (error %u: %s)\n", EditorError::Get(),
                EditorError::GetDetail());
    else
        printf("lightwave: lightwave/tower.lws, tower.lwo, tower_LOD2.lwo, mast.lwo; tower.qre (%d commands) "
               "exported as models/tower.qrb (%u parts, %u lights, %u emitter links)\n",
               CommandHandler::Get()->GetHistory().Count(), t->myNumParts, t->myNumLights, t->myNumLinks);
    StopEditor();
    return locOk && t ? 0 : 1;
}

// Every sample model that is meant to load acquires through the renderer, and
// tower.qre replays.
int CheckModels(const std::string& aDir)
{
    if (!StartEditor(aDir))
        return 1;
    int locLoaded = 0, locFailed = 0;
    std::vector<std::string> locNames = {"models/tower.qrb"};
    for (const QRT_SampleModel& m : QRT_SampleModels())
        locNames.push_back(m.myName);
    for (const std::string& n : locNames)
    {
        QR_MainObject* o = QR_MainObject::Create(n.c_str());
        if (!o)
        {
            fprintf(stderr, "make_samples: %s does not load (error %u)\n", n.c_str(), QR_Error::ourCode);
            locFailed++;
            continue;
        }
        locLoaded++;
        delete o;
    }
    printf("check: %d models acquire through the renderer\n", locLoaded);
    if (QR_Surface* locSurface = QR_Surface::Acquire("surfaces/particle_additive.sur"))
    {
        printf("check: surfaces/particle_additive.sur compiles for the particle editor\n");
        QR_Surface::Release(locSurface);
    }
    else
    {
        fprintf(stderr, "make_samples: surfaces/particle_additive.sur does not load (error %u)\n", QR_Error::ourCode);
        locFailed++;
    }
    if (!LoadQRE(*CommandHandler::Get(), "tower.qre", false) || !QRenderEditor::ourInstance->GetTemplate())
    {
        fprintf(stderr, "make_samples: tower.qre does not replay (error %u: %s)\n", EditorError::Get(),
                EditorError::GetDetail());
        locFailed++;
    }
    else
        printf("check: tower.qre replays (%d commands)\n", CommandHandler::Get()->GetHistory().Count());
    StopEditor();
    return locFailed ? 1 : 0;
}
}

// Makes the folder and any missing parent, and checks that it is a folder fit for the
// tree; else says why on standard error. Another user who may change the folder could put
// a link or a pipe into it, and the tree would go where the link leads or hang on
// the pipe: the sample folder (aOwnFlag false) must be this user's or root's,
// and sticky where others may write it; the folders the tree is written into
// (aOwnFlag) this user's alone, no link. The walk that makes the folders follows
// no link another user put in a folder others may write, so nothing is made
// where such a link points.
bool locMakeFolder(const std::string& aPath, bool aOwnFlag = false)
{
    OS_FileInfo locInfo;
    std::string locWhy;
    // A folder of the tree is looked at itself: a link in its place is named, not followed.
    const bool locThere = aOwnFlag && OS_GetFileInfo(aPath.c_str(), &locInfo, true);
    if (!locThere && !OS_CreateDirectories(aPath.c_str()))
        locWhy = strerror(errno);
    else if (!locThere && !OS_GetFileInfo(aPath.c_str(), &locInfo, aOwnFlag))
        locWhy = strerror(errno);
    else
    {
        const std::string locUser = std::to_string(locInfo.myOwner);
        const bool locOthersWrite = locInfo.myMode & (S_IWGRP | S_IWOTH);
        if (!locInfo.myIsDirectory)
            locWhy = "a symbolic link of user " + locUser + " is in its place";
        else if (locInfo.myOwner != geteuid() && (aOwnFlag || locInfo.myOwner != 0))
            locWhy = "the folder is user " + locUser + "'s";
        else if (locOthersWrite && (aOwnFlag || !(locInfo.myMode & S_ISVTX)))
            locWhy = "others may write the folder";
    }
    if (!locWhy.empty())
        fprintf(stderr, "make_samples: cannot write into %s: %s\n", OS_ShowText(aPath).c_str(), locWhy.c_str());
    return locWhy.empty();
}

// The folder as an absolute path, as the walk finds it: the writers change the working folder.
std::string locAbsolute(const char* aPath)
{
    char locFound[PATH_MAX], locHere[PATH_MAX];
    if (!OS_ResolvePath(aPath, locFound, sizeof(locFound)))
        return std::string(aPath);
    if (locFound[0] == '/' || !OS_GetCurrentDirectory(locHere, sizeof(locHere)))
        return std::string(locFound);
    return std::string(locHere) + "/" + locFound;
}

const OS_Option ourOptions[] = {{"--check", false}};
const OS_CommandLine ourLine = {
    "make_samples",
    "usage: make_samples [--check] DIR\n"
    "Writes the sample data tree into DIR (models/, velk/); with --check reads\n"
    "an existing tree back and opens its editors.\n"
    "  --check     read DIR back instead of writing it\n"
    "  -h, --help  this text\n",
    ourOptions, 1, false, "one folder", 1, 1};

int main(int argc, char** argv)
{
    OS_Arguments locArguments;
    const int locCheck = OS_ReadCommandLine(ourLine, argc, argv, &locArguments);
    if (locCheck != OS_COMMAND_LINE_GO_ON)
        return locCheck;
    const char* locDir = locArguments.myOperands[0];
    if (locArguments.Has("--check"))
    {
        const std::string d = locAbsolute(locDir);
        setenv(SAMPLE_DRIVE_VARIABLE, d.c_str(), 1);
        const int locModels = CheckModels(d);
        const int locData = locRunBeside({"sample_data", "--check", d});
        const int locEditors = CheckEditors(d);
        return locData != 0 || locModels != 0 || locEditors != 0 ? 1 : 0;
    }
    if (!locMakeFolder(locDir))
        return 1;
    const std::string d = locAbsolute(locDir);
    if (!locMakeFolder(d + "/models", true) || !locMakeFolder(d + "/velk", true))
        return 1;
    setenv(SAMPLE_DRIVE_VARIABLE, d.c_str(), 1);
    // The models are written by the model editor's writer from templates built in memory.
    QR_RenderSettings s;
    s.myFullScreenFlag = 0;
    s.myWidth = 64;
    s.myHeight = 64;
    bool locOk = QR_Render::Create(nullptr, nullptr) && QR_Render::ourInstance->Init(&s) &&
                 QRT_WriteSampleFolder(d + "/models", 0, MET_WriteModel);
    QR_Render::Destroy();
    if (!locOk)
        return TOOL_Fail("make_samples: cannot write %s/models (renderer error %u, editor error %u %s)\n", d.c_str(),
                         QR_Error::ourCode, EditorError::Get(), EditorError::GetDetail());
    printf("models: %s/models\n", d.c_str());
    if (!WritePranvelFiles(d) || WriteModelFromLightWave(d) != 0)
        return 1;
    if (locRunBeside({"sample_data", d}) != 0)
        return 1;
    return locRunBeside({"sdf_pack", d + "/pack.sdf", d + "/models"});
}
