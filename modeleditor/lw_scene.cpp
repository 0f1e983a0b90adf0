// The LightWave scene reader: the lines of an "LWSC" version-3 file into
// items, bones and lights, then references, trees and timing. Every index the
// file gives is checked before it is used.
//
// [SECTION] Numbers
// [SECTION] Lines: items, bones and lights
// [SECTION] Items made and committed
// [SECTION] References, trees and timing
// [SECTION] Bind poses and the entry point
#include "modeleditor/lw_scene.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeleditor/editorerror.h"
#include "modeleditor/lw_envelope.h"
#include "modeleditor/lw_text_local.h"
#include "modeleditor/textlines.h"
#include "platform/os/os_file.h"
#include "platform/os/os_system.h"
#include "qfile/render/qf_file.h"
#include "qrender/matrix33.h"

// [SECTION] Numbers

namespace
{
constexpr uint32_t LINE_SIZE = 256;
constexpr float DEGREES_TO_RADIANS = 0.017453f;
constexpr int DEFAULT_FRAMES_PER_SECOND = 25;

const uint32_t ourBoneColours[15] = {0xff000000, 0xff00ff00, 0xff0000ff, 0xff7f0000, 0xff7f007f,
                                     0xffff7f00, 0xff7f7f7f, 0xff00007f, 0xff007f00, 0xff007f7f,
                                     0xff7f5f00, 0xff00ffff, 0xffff0000, 0xffff00ff, 0xffffffff};

bool locFail(uint32_t aCode)
{
    EditorError::Set(aCode);
    return false;
}

bool locFloat(const char* aText, float* aValue)
{
    return LWNumberScanner(aText).Float(aValue);
}

bool locInt(const char* aText, int* aValue)
{
    return LWNumberScanner(aText).Int(aValue);
}

bool locVector(const char* aText, float* anOutput)
{
    LWNumberScanner locScanner(aText);
    for (int i = 0; i < 3; i++)
        if (!locScanner.Float(&anOutput[i]))
            return false;
    return true;
}

// [SECTION] Lines: items, bones and lights

class SceneReader
{
public:
    SceneReader(const char* aFileName, LWScene* aScene) : myFileName(aFileName), myScene(aScene), myLineCounter(myFile)
    {
    }

    bool Read()
    {
        LWCache::Clear();
        if (!myFile.Open(myFileName, QF_READ))
        {
            SetErrorDetail("File: '%s'", myFileName);
            return locFail(EDITOR_ERROR_FILE_NOT_FOUND);
        }
        if (!CheckLastLineEnded(myFile, myFileName))
            return false;
        char locLine[LINE_SIZE];
        myFile.ReadLine(locLine, LINE_SIZE);
        bool locHeader = strcasecmp(locLine, "LWSC") == 0;
        myFile.ReadLine(locLine, LINE_SIZE);
        if (!locHeader || strcmp(locLine, "3") != 0)
        {
            SetErrorDetail("File: '%s'", myFileName);
            return locFail(EDITOR_ERROR_INVALID_SCENE);
        }
        while (myFile.GetPos() < myFile.GetSize())
        {
            if (OS_IsStopRequested())
            {
                SetErrorDetail("File: '%s'", myFileName);
                return locFail(EDITOR_ERROR_STOPPED);
            }
            myFile.ReadLine(locLine, LINE_SIZE);
            if (!locLine[0])
                break; // ReadLine skips empty lines: only the end gives none
            myLine = myLineCounter.LineBefore(myFile.GetPos());
            if (!Dispatch(locLine))
                return false;
        }
        // The open bone, item and (with a parent) light are kept at the end too.
        CommitBone();
        if (!CommitItem())
            return false;
        CommitLight();
        return Resolve();
    }

private:
    bool Dispatch(const char* aLine)
    {
        // A keyword whose values the line does not hold (the line read is trimmed).
        static const char* const ourValueKeywords[] = {
            "LoadObjectLayer", "AddNullObject", "ParentItem", "PivotPosition", "BoneName", "ShowBone",
            "BoneActive", "BoneRestPosition", "BoneRestDirection", "BoneRestLength", "BoneWeightMapName",
            "BoneWeightMapOnly", "BoneNormalization", "BoneStrength", "ScaleBoneStrength", "LightName", "LightColor",
            "LightIntensity", "LightType", "LightConeAngle", "LightEdgeAngle", "LightRange", "PreviewLastFrame",
            "PreviewFirstFrame", "FramesPerSecond"};
        for (const char* locKeyword : ourValueKeywords)
            if (strcasecmp(aLine, locKeyword) == 0)
                return CutShort(locKeyword);
        const char* r;
        if ((r = LWAfterKeyword(aLine, "LoadObjectLayer ")))
            return CommitItem() && NewObjectLayer(r);
        if ((r = LWAfterKeyword(aLine, "AddNullObject ")))
            return CommitItem() && NewNull(r);
        if (strcasecmp(aLine, "ObjectMotion") == 0)
        {
            if (!myItem)
                return true;
            return ReadPath(&myItem->myMotion, &myItem->myMotionLength, -1, "joint", myItem->myName);
        }
        if (strcasecmp(aLine, "AddBone") == 0)
        {
            if (!myItem)
                return true;
            CommitBone();
            if (!Take(&myItemBones, LWS_MAX_ITEM_BONES, "bones an item"))
                return false;
            myBone = std::make_unique<LWSBone>();
            myBone->myNumber = myBoneCounter++;
            return true;
        }
        if (LWAfterKeyword(aLine, "AddCamera"))
        {
            CommitBone();
            CommitLight();
            return CommitItem();
        }
        if (LWAfterKeyword(aLine, "AddLight"))
        {
            CommitBone();
            CommitLight();
            if (!Take(&myLights, LWS_MAX_LIGHTS, "lights a scene"))
                return false;
            myLight = std::make_unique<LWSLight>();
            return CommitItem();
        }
        if ((r = LWAfterKeyword(aLine, "ParentItem ")))
            return ParentItem(r);
        if ((r = LWAfterKeyword(aLine, "PivotPosition ")))
        {
            return !myItem || locVector(r, &myItem->myPivot.x) || CutShort("PivotPosition");
        }
        if (myBone && DispatchBone(aLine))
            return myBoneResult;
        if (myLight && DispatchLight(aLine))
            return myLightResult;
        int locNumber = 0;
        if ((r = LWAfterKeyword(aLine, "PreviewLastFrame ")))
        {
            if (!locInt(r, &locNumber))
                return CutShort("PreviewLastFrame");
            myScene->myFrameCount += locNumber;
        }
        else if ((r = LWAfterKeyword(aLine, "PreviewFirstFrame ")))
        {
            if (!locInt(r, &locNumber))
                return CutShort("PreviewFirstFrame");
            myScene->myFrameCount -= locNumber;
        }
        else if ((r = LWAfterKeyword(aLine, "FramesPerSecond ")))
        {
            if (!locInt(r, &locNumber))
                return CutShort("FramesPerSecond");
            myScene->myFramesPerSecond = locNumber > 0 ? locNumber : DEFAULT_FRAMES_PER_SECOND;
        }
        return true;
    }

    // A line without the values its keyword needs: the file was cut short.
    bool CutShort(const char* aKeyword)
    {
        SetErrorDetail("File: '%s', line %u: %s without its values", myFileName, myLine, aKeyword);
        return locFail(EDITOR_ERROR_CUT_SHORT);
    }

    bool Flag(const char* aText, uint8_t* aFlag, const char* aKeyword)
    {
        int locValue = 0;
        if (!locInt(aText, &locValue))
            return CutShort(aKeyword);
        *aFlag = locValue != 0;
        return true;
    }

    // Every count of the scene's budget is taken here: one more of *aCount,
    // refused past aLimit.
    bool Take(uint32_t* aCount, uint32_t aLimit, const char* aWhat)
    {
        if (++*aCount <= aLimit)
            return true;
        SetErrorDetail("File: '%s', line %u: more than the %u %s may hold", myFileName, myLine, aLimit, aWhat);
        return locFail(EDITOR_ERROR_OVER_LIMIT);
    }

    // True when the line was a bone keyword; the outcome in myBoneResult.
    bool DispatchBone(const char* aLine)
    {
        const char* r;
        LWSBone& b = *myBone;
        myBoneResult = true;
        if (strcasecmp(aLine, "BoneMotion") == 0)
            myBoneResult = ReadPath(&b.myMotion, &b.myMotionLength, -1, "bone", b.myName);
        else if ((r = LWAfterKeyword(aLine, "BoneName ")))
            b.myName = r;
        else if ((r = LWAfterKeyword(aLine, "ShowBone ")))
        {
            LWNumberScanner locScanner(r);
            int locColour = 0;
            myBoneResult = (locScanner.Int(&b.myShowFlag) && locScanner.Int(&locColour)) || CutShort("ShowBone");
            b.myColourIndex = locColour - 1;
        }
        else if ((r = LWAfterKeyword(aLine, "BoneActive ")))
            myBoneResult = Flag(r, &b.myActive, "BoneActive");
        else if ((r = LWAfterKeyword(aLine, "BoneRestPosition ")))
            myBoneResult = locVector(r, &b.myRestMatrix[12]) || CutShort("BoneRestPosition");
        else if ((r = LWAfterKeyword(aLine, "BoneRestDirection ")))
        {
            float a[3] = {0, 0, 0};
            myBoneResult = locVector(r, a) || CutShort("BoneRestDirection");
            b.myRestMatrix.SetRotation(a[0] * DEGREES_TO_RADIANS, a[1] * DEGREES_TO_RADIANS, a[2] * DEGREES_TO_RADIANS);
        }
        else if ((r = LWAfterKeyword(aLine, "BoneRestLength ")))
            myBoneResult = locFloat(r, &b.myRestLength) || CutShort("BoneRestLength");
        else if ((r = LWAfterKeyword(aLine, "BoneWeightMapName ")))
        {
            b.myWeightMapName = r;
            FindWeightMap(b);
        }
        else if ((r = LWAfterKeyword(aLine, "BoneWeightMapOnly ")))
            myBoneResult = Flag(r, &b.myWeightMapOnly, "BoneWeightMapOnly");
        else if ((r = LWAfterKeyword(aLine, "BoneNormalization ")))
            myBoneResult = Flag(r, &b.myNormalisation, "BoneNormalization");
        else if ((r = LWAfterKeyword(aLine, "BoneStrength ")))
            myBoneResult = locFloat(r, &b.myStrength) || CutShort("BoneStrength");
        else if ((r = LWAfterKeyword(aLine, "ScaleBoneStrength ")))
            myBoneResult = locFloat(r, &b.myScaleStrength) || CutShort("ScaleBoneStrength");
        else
            return false;
        return true;
    }

    bool DispatchLight(const char* aLine)
    {
        const char* r;
        LWSLight& l = *myLight;
        myLightResult = true;
        if ((r = LWAfterKeyword(aLine, "LightName ")))
            l.myName = r;
        else if (strcasecmp(aLine, "LightMotion") == 0)
            myLightResult = ReadPath(&l.myMotion, &l.myMotionLength, -1, "light", "?????");
        else if ((r = LWAfterKeyword(aLine, "LightColor ")))
        {
            if (strcmp(r, "(envelope)") == 0)
            {
                myLightResult = ReadPath(&l.myColourPath, &l.myColourLength, 3, "light", "?????");
                if (myLightResult)
                    PathValueAtZero(*l.myColourPath, l.myColour, 3);
            }
            else
                myLightResult = locVector(r, l.myColour) || CutShort("LightColor");
        }
        else if ((r = LWAfterKeyword(aLine, "LightIntensity ")))
            myLightResult = locFloat(r, &l.myIntensity) || CutShort("LightIntensity");
        else if ((r = LWAfterKeyword(aLine, "LightType ")))
            myLightResult = locInt(r, &l.myType) || CutShort("LightType");
        else if ((r = LWAfterKeyword(aLine, "LightConeAngle ")))
        {
            myLightResult = locFloat(r, &l.myConeAngle) || CutShort("LightConeAngle");
            l.myConeAngle *= DEGREES_TO_RADIANS;
        }
        else if ((r = LWAfterKeyword(aLine, "LightEdgeAngle ")))
        {
            myLightResult = locFloat(r, &l.myEdgeAngle) || CutShort("LightEdgeAngle");
            l.myEdgeAngle *= DEGREES_TO_RADIANS;
        }
        else if ((r = LWAfterKeyword(aLine, "LightRange ")))
        {
            if (strcmp(r, "(envelope)") == 0)
            {
                myLightResult = ReadPath(&l.myRangePath, &l.myRangeLength, 1, "light", "?????");
                if (myLightResult)
                    PathValueAtZero(*l.myRangePath, &l.myRange, 1);
            }
            else
                myLightResult = locFloat(r, &l.myRange) || CutShort("LightRange");
        }
        else
            return false;
        return true;
    }

    static void PathValueAtZero(const QR_SplinePath& aPath, float* anOutput, uint32_t aCount)
    {
        float locValues[QR_SplinePath::MAX_CHANNELS] = {};
        aPath.GetValue(0, locValues);
        for (uint32_t i = 0; i < aCount && i < aPath.myNumChannels; i++)
            anOutput[i] = locValues[i];
    }

    bool ReadPath(std::unique_ptr<QR_SplinePath>* aPath, float* aLength, int aNumChannels, const char* aKind,
                  const char* aName)
    {
        auto locPath = std::make_unique<QR_SplinePath>();
        float locLength = ReadEnvelope(locPath.get(), myFile, (float)myScene->myFramesPerSecond, aNumChannels);
        if (locLength < 0)
        {
            // The file ended inside the envelope: it was cut short.
            if (IsRestBlank(myFile))
            {
                myLine = myLineCounter.LineBefore(myFile.GetSize());
                return CutShort(aKind);
            }
            AppendErrorDetail("File: '%s', %s: %s", myFileName, aKind, aName);
            return false;
        }
        *aPath = std::move(locPath);
        *aLength = locLength;
        if (locLength > myScene->myLongestLength)
            myScene->myLongestLength = locLength;
        return true;
    }

    // [SECTION] Items made and committed

    bool NewObjectLayer(const char* aRest)
    {
        int locLayerNumber = 0;
        if (!locInt(aRest, &locLayerNumber))
            return CutShort("LoadObjectLayer");
        const char* locPathStart = aRest;
        while (*locPathStart == ' ')
            locPathStart++;
        while (*locPathStart && *locPathStart != ' ')
            locPathStart++;
        if (*locPathStart == ' ')
            locPathStart++;
        // "D:objects/box.lwo" names "D:/objects/box.lwo".
        std::string locPath = OS_DriveRooted(locPathStart);
        if (!Take(&myItems, LWS_MAX_ITEMS, "items a scene") || !FindOrLoadLWObject(locPath.c_str(), locLayerNumber - 1, true))
            return false;

        myItem = std::make_unique<LWSItem>();
        LWSItem& i = *myItem;
        i.myLevels[0] = LWCache::GetLastMesh();
        i.myLayerIndex = locLayerNumber - 1;
        i.myFileName = locPath.c_str();

        std::vector<char> locCut(locPath.size() + 1);
        OS_NormaliseName(locPath.c_str(), locCut.data(), locCut.size(), OS_NAME_NO_EXTENSION);
        locPath = locCut.data();
        size_t locSlash = locPath.rfind('/');
        std::string locBase = locSlash == std::string::npos ? locPath : locPath.substr(locSlash + 1);
        const char* locLayerName = "";
        for (const std::unique_ptr<LWLayer>& locLayer : i.myLevels[0]->myObject->myLayers)
            if ((int)locLayer->myNumber == i.myLayerIndex)
            {
                locLayerName = locLayer->myName;
                break;
            }
        i.myName = (locBase + "_" + std::to_string(locLayerNumber) + "_" + locLayerName).c_str();

        std::string locLevelName = locPath + "_LOD2.lwo";
        const size_t locDigit = locPath.size() + 4;
        for (int s = 1; s < LWSItem::NUM_LEVELS; s++)
        {
            locLevelName[locDigit] = (char)('1' + s);
            if (!FindOrLoadLWObject(locLevelName.c_str(), i.myLayerIndex, true))
            {
                // Items of one object ask for the same missing level: looked up once.
                auto locKnown = myLevelExists.find(locLevelName);
                if (locKnown == myLevelExists.end())
                    locKnown = myLevelExists.emplace(locLevelName, QF_File::Exists(locLevelName.c_str())).first;
                if (locKnown->second)
                    i.myFailedLevel = s;
                break;
            }
            i.myLevels[s] = LWCache::GetLastMesh();
        }
        EditorError::Set(EDITOR_ERROR_NONE);
        i.myIndex = myObjectCounter++;
        myBoneCounter = 0;
        myItemBones = 0;
        return true;
    }

    bool NewNull(const char* aName)
    {
        if (!Take(&myItems, LWS_MAX_ITEMS, "items a scene"))
            return false;
        myItem = std::make_unique<LWSItem>();
        myItem->myName = aName;
        if (strncasecmp(aName, "PE_", 3) == 0)
        {
            myItem->myIndex = myEmitterCounter++;
            myItem->myEmitterName = aName + 3;
        }
        else
            myItem->myIndex = myObjectCounter++;
        myBoneCounter = 0;
        myItemBones = 0;
        return true;
    }

    bool ParentItem(const char* aRest)
    {
        char* locEnd = nullptr;
        uint32_t locValue = (uint32_t)strtoul(aRest, &locEnd, 16);
        if (locEnd == aRest)
            return CutShort("ParentItem");
        uint32_t locKind = locValue >> 28;
        if (myBone)
        {
            if (locKind == 1)
            {
                myBone->myParentBone = -1;
                myPendingRoot = true;
            }
            else
                myBone->myParentBone = (int)((locValue >> 16) & 0xFFF);
            return true;
        }
        int* locIndex;
        int* locParentBone;
        if (myLight)
            locIndex = &myLight->myParentIndex, locParentBone = &myLight->myParentBone;
        else if (myItem)
            locIndex = &myItem->myParentIndex, locParentBone = &myItem->myParentBone;
        else
            return true;
        if (locKind == 1)
        {
            *locIndex = (int)(locValue & 0x0FFFFFFF);
            *locParentBone = -1;
        }
        else if (locKind == 4)
        {
            *locIndex = (int)(locValue & 0xFFFF);
            *locParentBone = (int)((locValue >> 16) & 0xFFF);
        }
        else
        {
            SetErrorDetail("File: '%s', ParentItem %s", myFileName, aRest);
            return locFail(EDITOR_ERROR_INVALID_SCENE);
        }
        return true;
    }

    void FindWeightMap(LWSBone& aBone)
    {
        aBone.myWeightMap = nullptr;
        LWLayerMesh* locMesh = myItem->myLevels[0];
        if (!locMesh || !locMesh->myObject)
            return;
        for (const std::unique_ptr<LWLayer>& locLayer : locMesh->myObject->myLayers)
            if ((int)locLayer->myNumber == locMesh->myLayerNumber)
                for (const LWVertexMap& locMap : locLayer->myVertexMaps)
                    if (locMap.myType == LWID("WGHT") && strcmp(locMap.myName, aBone.myWeightMapName) == 0)
                    {
                        aBone.myWeightMap = &locMap;
                        return;
                    }
    }

    void CommitBone()
    {
        if (!myBone)
            return;
        if (myPendingRoot && !myItem->myRootBone)
            myItem->myRootBone = myBone.get();
        myPendingRoot = false;
        myItem->myBones.push_back(std::move(myBone));
    }

    bool CommitItem()
    {
        CommitBone();
        if (!myItem)
            return true;
        // Names are unique without regard to case: "Null", "Null1", "Null2"...
        std::string locName = myItem->myName.GetBuffer();
        if (myNames.count(QC_Lower(locName)))
        {
            size_t locDigits = locName.size();
            while (locDigits > 0 && isdigit((unsigned char)locName[locDigits - 1]))
                locDigits--;
            // Bounded: a long run of digits counts from the last nine.
            size_t locFrom = locName.size() - locDigits > 9 ? locName.size() - 9 : locDigits;
            long locNumber = strtol(locName.c_str() + locFrom, nullptr, 10);
            const std::string locBase = locName.substr(0, locDigits);
            // The numbers after a base that are known taken, so that many items
            // of one name cost one look-up each.
            NameRun& locRun = myNameRuns[QC_Lower(locBase)];
            long locStart = locNumber;
            long locNext = locNumber + 1;
            if (locRun.myValid && locNumber >= locRun.myFrom && locNumber < locRun.myTo)
            {
                locStart = locRun.myFrom;
                locNext = locRun.myTo + 1;
            }
            while (myNames.count(QC_Lower(locBase + std::to_string(locNext))))
                locNext++;
            locRun = {true, locStart, locNext};
            locName = locBase + std::to_string(locNext);
        }
        if (locName.size() > 255)
        {
            SetErrorDetail("File: '%s', joint: %s", myFileName, locName.c_str());
            return locFail(EDITOR_ERROR_INVALID_SCENE);
        }
        myItem->myName = locName.c_str();
        myNames.insert(QC_Lower(locName));
        myScene->myItems.push_back(std::move(myItem));
        return true;
    }

    void CommitLight()
    {
        if (myLight && myLight->myParentIndex >= 0)
            myScene->myLights.push_back(std::move(myLight));
        myLight.reset();
    }

    // [SECTION] References, trees and timing

    bool FailIndex(const char* aKind, const char* aName, int anIndex)
    {
        SetErrorDetail("File: '%s', %s: %s, index %d", myFileName, aKind, aName, anIndex);
        return locFail(EDITOR_ERROR_INVALID_SCENE);
    }

    bool Resolve()
    {
        std::vector<std::unique_ptr<LWSItem>>& locItems = myScene->myItems;
        // References of the surfaces' texture stages.
        // Items share the mesh of a layer they have in common.
        // Each name and each mesh looked up once: the first item of a name,
        // the items whose own layer a mesh is.
        std::unordered_map<std::string, LWSItem*> locByName;
        std::unordered_map<const LWLayerMesh*, std::vector<LWSItem*>> locOwners;
        // This scene's meshes: during the open of a command file the caches hold other scenes' too.
        std::unordered_set<const LWLayerMesh*> locOwnMeshes;
        for (const std::unique_ptr<LWSItem>& i : locItems)
        {
            locByName.emplace(QC_Lower(std::string(i->myName.GetBuffer())), i.get());
            if (i->myLevels[0])
                locOwners[i->myLevels[0]].push_back(i.get());
            locOwnMeshes.insert(std::begin(i->myLevels), std::end(i->myLevels));
        }
        for (const std::unique_ptr<LWLayerMesh>& locMesh : LWCache::ourMeshes)
            for (const LWMeshBatch& locBatch : locMesh->myBatches)
                for (int r = 0; r < 2; r++)
                {
                    const QC_String& locName = r == 0 ? locBatch.myBumpName : locBatch.myReflectionName;
                    if (locName.IsEmpty() || !locOwnMeshes.count(locMesh.get()))
                        continue;
                    auto locFound = locByName.find(QC_Lower(std::string(locName.GetBuffer())));
                    if (locFound == locByName.end())
                        continue;
                    locFound->second->myConsumed = true;
                    auto locOwned = locOwners.find(locMesh.get());
                    if (locOwned != locOwners.end())
                        for (LWSItem* locOwner : locOwned->second)
                            locOwner->myReferences[r] = locFound->second;
                }
        // Trees, every index checked.
        for (const std::unique_ptr<LWSItem>& i : locItems)
        {
            if (i->myConsumed)
                continue;
            for (const std::unique_ptr<LWSBone>& b : i->myBones)
            {
                if (b->myParentBone < 0)
                    continue;
                if (b->myParentBone >= (int)i->myBones.size() || b->myParentBone == b->myNumber)
                    return FailIndex("bone", b->myName, b->myParentBone);
                b->myParent = i->myBones[b->myParentBone].get();
                b->myParent->myChildren.push_back(b.get());
            }
            for (const std::unique_ptr<LWSBone>& b : i->myBones)
            {
                // A chain longer than the list is a cycle.
                size_t n = 0;
                for (LWSBone* p = b->myParent; p; p = p->myParent)
                    if (++n > i->myBones.size())
                        return FailIndex("bone", b->myName, b->myParentBone);
            }
            if (i->myParentIndex < 0)
                continue;
            if (i->myParentIndex >= (int)locItems.size() || locItems[i->myParentIndex].get() == i.get())
                return FailIndex("joint", i->myName, i->myParentIndex);
            i->myParent = locItems[i->myParentIndex].get();
            if (i->myParentBone >= (int)i->myParent->myBones.size())
                return FailIndex("joint", i->myName, i->myParentBone);
            i->myParent->myChildren.push_back(i.get());
        }
        // The builders walk the item tree depth first: its depth is bounded.
        for (const std::unique_ptr<LWSItem>& i : locItems)
        {
            uint32_t n = 0;
            for (LWSItem* p = i->myParent; p; p = p->myParent)
                if (++n > locItems.size())
                    return FailIndex("joint", i->myName, i->myParentIndex);
                else if (n > LWS_MAX_DEPTH)
                {
                    SetErrorDetail("File: '%s', joint: %s: more than the %u levels an item tree may have", myFileName,
                                   i->myName.GetBuffer(), LWS_MAX_DEPTH);
                    return locFail(EDITOR_ERROR_OVER_LIMIT);
                }
        }
        for (const std::unique_ptr<LWSLight>& l : myScene->myLights)
        {
            if (l->myParentIndex >= (int)locItems.size())
                return FailIndex("light", l->myName, l->myParentIndex);
            l->myParent = locItems[l->myParentIndex].get();
            if (l->myParentBone <= 0)
                l->myParentName = l->myParent->myName;
            else if (l->myParentBone < (int)l->myParent->myBones.size())
                l->myParentName = l->myParent->myBones[l->myParentBone]->myName;
            else
                return FailIndex("light", l->myName, l->myParentBone);
        }

        for (const std::unique_ptr<LWSItem>& i : locItems)
            for (const std::unique_ptr<LWSBone>& b : i->myBones)
                if (!b->myParent)
                    ComputeBoneBindPose(b.get());

        // Timing: every path runs at the speed that fits its length into the
        // preview's frames.
        LWScene& s = *myScene;
        if (s.myLongestLength <= 0)
            s.myLongestLength = 1.0f;
        for (const std::unique_ptr<LWSItem>& i : locItems)
        {
            SetSpeed(i->myMotion.get(), &i->myMotionLength);
            for (const std::unique_ptr<LWSBone>& b : i->myBones)
                SetSpeed(b->myMotion.get(), &b->myMotionLength);
        }
        for (const std::unique_ptr<LWSLight>& l : s.myLights)
        {
            SetSpeed(l->myMotion.get(), &l->myMotionLength);
            SetSpeed(l->myColourPath.get(), &l->myColourLength);
            SetSpeed(l->myRangePath.get(), &l->myRangeLength);
            for (float& c : l->myColour)
                c *= l->myIntensity;
        }
        return true;
    }

    void SetSpeed(QR_SplinePath* aPath, float* aLength)
    {
        if (!aPath)
            return;
        if (*aLength <= 0)
            *aLength = myScene->myLongestLength;
        double locFactor = (double)myScene->myFrameCount / myScene->myFramesPerSecond *
                           ((double)*aLength / myScene->myLongestLength);
        aPath->myRate = locFactor > 0 ? (float)(1.0 / locFactor) : 1.0f;
    }

    // Numbers myFrom + 1 to myTo after one base are all taken.
    struct NameRun
    {
        bool myValid = false;
        long myFrom = 0, myTo = 0;
    };

    const char* myFileName;
    LWScene* myScene;
    std::unordered_set<std::string> myNames; // committed item names, lower-cased
    std::unordered_map<std::string, NameRun> myNameRuns;
    std::unordered_map<std::string, bool> myLevelExists; // level file names that failed to load
    QF_File myFile;
    TextLineCounter myLineCounter;
    uint32_t myLine = 0; // of the line being read
    uint32_t myItems = 0, myLights = 0, myItemBones = 0;
    std::unique_ptr<LWSItem> myItem;
    std::unique_ptr<LWSBone> myBone;
    std::unique_ptr<LWSLight> myLight;
    bool myPendingRoot = false;
    bool myBoneResult = true, myLightResult = true;
    int myObjectCounter = 0;
    int myEmitterCounter = LWSItem::EMITTER_BASE;
    int myBoneCounter = 0;
};
} // namespace

// [SECTION] Bind poses and the entry point

void ComputeBoneBindPose(LWSBone* aRoot, const Matrix44* aParentWorld)
{
    // Bone trees are acyclic once read; the depth is bounded by the bone count anyway.
    Matrix44 locWorld = aParentWorld ? aRoot->myRestMatrix * *aParentWorld : aRoot->myRestMatrix;
    // A rest matrix from angles and a position always inverts; one that does not (angles
    // read as NaN) binds the bone as it stands rather than through its world matrix.
    if (!Matrix44::Invert(locWorld, aRoot->myRestMatrix))
        aRoot->myRestMatrix.SetIdentity();
    for (LWSBone* c : aRoot->myChildren)
        ComputeBoneBindPose(c, &locWorld);
}

uint32_t LWBoneColour(int aColourIndex)
{
    return aColourIndex >= 0 && aColourIndex < 15 ? ourBoneColours[aColourIndex] : 0xffffffff;
}

bool ReadLWScene(const char* aFileName, LWScene* aScene)
{
    *aScene = LWScene();
    SceneReader locReader(aFileName, aScene);
    return locReader.Read();
}
