// The .qre command file: the base command, the handler that applies and records commands,
// the keywords, the line format and its parser, saving and loading.
//
// [SECTION] Base command
// [SECTION] Handler
// [SECTION] Keywords
// [SECTION] Line format and parse
// [SECTION] Save and load
#include "modeleditor/qre_command.h"

#include <clocale>
#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modeleditor/editorerror.h"
#include "modeleditor/lw_mesh.h"
#include "modeleditor/qre_commands.h"
#include "modeleditor/textlines.h"
#include "platform/os/os_file.h"
#include "platform/os/os_savefile.h"
#include "platform/os/os_system.h"
#include "platform/os/os_ui.h"
#include "qfile/render/qf_file.h"

QRECommand::ExecuteHook QRECommand::ourExecuteHook = nullptr;
CommandHandler::WorkDirHook CommandHandler::ourWorkDirHook = nullptr;
CommandHandler* CommandHandler::ourInstance = nullptr;

namespace
{
const char locCaption[] = "Pranvel";

// Numbers are written and read in the C locale whatever the program set.
locale_t locCLocale()
{
    static locale_t ourLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return ourLocale;
}

int32_t locToInt(const char* aText)
{
    long long locValue = strtoll(aText, nullptr, 10);
    if (locValue > INT32_MAX)
        return INT32_MAX;
    if (locValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(locValue);
}

float locToFloat(const char* aText)
{
    return static_cast<float>(strtod_l(aText, nullptr, locCLocale()));
}

void locAppendFloat(std::string& aLine, float aValue)
{
    char locText[64];
    locale_t locOld = uselocale(locCLocale());
    snprintf(locText, sizeof(locText), "%.3f", static_cast<double>(aValue));
    uselocale(locOld);
    aLine += locText;
}

// A string the loader would cut or split.
bool locStringReadable(const char* aText)
{
    return !strchr(aText, '"') && !strstr(aText, "//") && !strchr(aText, '\r') && !strchr(aText, '\n');
}
}

// [SECTION] Base command

bool QRECommand::IsKind(const QRECommand& aCommand) const
{
    return strcmp(myKeyword, aCommand.myKeyword) == 0;
}

bool QRECommand::BeginParams()
{
    EndParams();
    myParams = new (std::nothrow) QREParam[MAX_PARAMS];
    return myParams != nullptr;
}

void QRECommand::EndParams()
{
    delete[] myParams;
    myParams = nullptr;
    myParamCount = 0;
}

void QRECommand::AddParam(QREParamType aType, void* aValue)
{
    QC_ASSERT(myParams && myParamCount < MAX_PARAMS);
    myParams[myParamCount].myType = aType;
    myParams[myParamCount].myValue = aValue;
    ++myParamCount;
}

// [SECTION] Handler

bool CommandHandler::Create()
{
    if (ourInstance)
        return false;
    ourInstance = new (std::nothrow) CommandHandler();
    if (!ourInstance)
        return false;
    if (!ourInstance->Init())
    {
        delete ourInstance;
        ourInstance = nullptr;
        return false;
    }
    return true;
}

bool CommandHandler::Destroy()
{
    if (!ourInstance)
        return false;
    delete ourInstance;
    ourInstance = nullptr;
    return true;
}

QC_String CommandHandler::GetWorkDir()
{
    const char* locDirectory = ourWorkDirHook ? ourWorkDirHook() : nullptr;
    // No cap on the directory's length.
    std::vector<char> locBuffer(4096);
    if (locDirectory && locDirectory[0])
        locBuffer.assign(locDirectory, locDirectory + strlen(locDirectory) + 1);
    else
        while (!OS_GetCurrentDirectory(locBuffer.data(), locBuffer.size()))
        {
            if (errno != ERANGE || locBuffer.size() >= (1u << 20))
                return QC_String();
            locBuffer.resize(locBuffer.size() * 2);
        }
    // A folder of a mapped drive is written in the drive's form: the file moves with the tree.
    std::vector<char> locWritten(strlen(locBuffer.data()) + 4);
    return QC_String(OS_DriveFormPath(locBuffer.data(), locWritten.data(), locWritten.size()) ? locWritten.data()
                                                                                             : locBuffer.data());
}

bool CommandHandler::Init()
{
    const char* locDirectory = ourWorkDirHook ? ourWorkDirHook() : "";
    QRECommand* locCommand = new (std::nothrow) WorkDirCommand(locDirectory ? locDirectory : "");
    return locCommand && myHistory.AddFirst(locCommand);
}

bool CommandHandler::Run(uint32_t aVersion, QRECommand* aCommand)
{
    if (!aCommand || !aCommand->Execute(aVersion))
        return false;
    if (!myHistory.Add(aCommand))
        return false;
    myModifiedFlag = true;
    return true;
}

bool CommandHandler::RunUnrecorded(uint32_t aVersion, QRECommand* aCommand)
{
    return aCommand && aCommand->Execute(aVersion);
}

bool CommandHandler::RunIfAbsent(uint32_t aVersion, QRECommand* aCommand)
{
    if (!aCommand)
        return false;
    for (auto* locLink = myHistory.myFirstLink; locLink; locLink = locLink->myNext)
        if (locLink->myItem->IsKind(*aCommand))
        {
            // True means the handler has the command: one it need not run is freed here.
            delete aCommand;
            return true;
        }
    return Run(aVersion, aCommand);
}

void CommandHandler::Clear()
{
    myHistory.DeleteAll();
    myModifiedFlag = false;
}

bool CommandHandler::PrependWorkDir()
{
    if (!myHistory.IsEmpty() && strcmp(myHistory.GetFirst()->GetKeyword(), WorkDirCommand::KEYWORD) == 0)
    {
        delete myHistory.GetFirst();
        myHistory.RemoveLink(myHistory.myFirstLink);
    }
    QRECommand* locCommand = new (std::nothrow) WorkDirCommand(GetWorkDir());
    if (!locCommand)
        return false;
    if (!myHistory.AddFirst(locCommand))
    {
        delete locCommand;
        return false;
    }
    return true;
}

void CommandHandler::Release()
{
    myHistory.DeleteAll();
    myModifiedFlag = false;
}

// [SECTION] Keywords

namespace
{
template <class T>
QRECommand* locMake()
{
    return new (std::nothrow) T();
}

struct QREKeyword
{
    const char* myKeyword;
    QRECommand* (*myMake)();
};

// The loader's order.
const QREKeyword locKeywords[] = {
    {OpenModelCommand::KEYWORD, locMake<OpenModelCommand>},
    {AddStateCommand::KEYWORD, locMake<AddStateCommand>},
    {AddParticleEmittorCommand::KEYWORD, locMake<AddParticleEmittorCommand>},
    {RemoveParticleEmittorCommand::KEYWORD, locMake<RemoveParticleEmittorCommand>},
    {AddNullObjectCommand::KEYWORD, locMake<AddNullObjectCommand>},
    {EditObjectCommand::KEYWORD, locMake<EditObjectCommand>},
    {WorkDirCommand::KEYWORD, locMake<WorkDirCommand>},
    {HaloFileCommand::KEYWORD, locMake<HaloFileCommand>},
    {DefaultSurfaceCommand::KEYWORD, locMake<DefaultSurfaceCommand>},
    {EditJointStateCommand::KEYWORD, locMake<EditJointStateCommand>},
    {EditAllJointStateCommand::KEYWORD, locMake<EditAllJointStateCommand>},
    {AddJointStateCommand::KEYWORD, locMake<AddJointStateCommand>},
    {RemoveBoneStateCommand::KEYWORD, locMake<RemoveBoneStateCommand>},
    {AddQREHierarchyCommand::KEYWORD, locMake<AddQREHierarchyCommand>},
    {EditBoneCommand::KEYWORD, locMake<EditBoneCommand>},
    {EditPositionOrientationCommand::KEYWORD, locMake<EditPositionOrientationCommand>},
    {AddModelHierarchyCommand::KEYWORD, locMake<AddModelHierarchyCommand>},
    {EditLightSourceCommand::KEYWORD, locMake<EditLightSourceCommand>},
    {EditMeshCommand::KEYWORD, locMake<EditMeshCommand>},
    {SelectSurfaceCommand::KEYWORD, locMake<SelectSurfaceCommand>},
    {ChangeTextureCommand::KEYWORD, locMake<ChangeTextureCommand>},
    {DefaultLodDistanceCommand::KEYWORD, locMake<DefaultLodDistanceCommand>},
};

// ASCII only: the C locale's case-insensitive compare.
bool locSameNoCase(const char* aText, uint32_t aLength, const char* aKeyword)
{
    return strlen(aKeyword) == aLength && strncasecmp_l(aText, aKeyword, aLength, locCLocale()) == 0;
}

bool locIsSkipped(const char* aText, uint32_t aLength)
{
    static const char* const ourSkipped[] = {"VERSION_NUMBER", "EDITLOD", "ADDLOD", "EDITANIM", "EDITANIMFULL"};
    for (const char* locKeyword : ourSkipped)
        if (locSameNoCase(aText, aLength, locKeyword))
            return true;
    return false;
}
}

QRECommand* QRE_CreateCommand(const char* aKeyword, uint32_t aLength)
{
    for (const QREKeyword& locEntry : locKeywords)
        if (locSameNoCase(aKeyword, aLength, locEntry.myKeyword))
            return locEntry.myMake();
    return nullptr;
}

// [SECTION] Line format and parse

bool QRE_FormatCommand(QRECommand& aCommand, QC_String& aLine, bool* aReadableFlag)
{
    if (aReadableFlag)
        *aReadableFlag = true;
    if (!aCommand.BeginParams() || !aCommand.DescribeParams(QRECommand::CURRENT_VERSION))
    {
        aCommand.EndParams();
        EditorError::Set(EDITOR_ERROR_PARAM_LIST);
        return false;
    }
    bool locReadable = true;
    std::string locLine = aCommand.GetKeyword();
    locLine += ' ';
    auto locAppendString = [&](const QC_String& aText) {
        locLine += '"';
        locLine += aText.GetBuffer();
        locLine += '"';
        locReadable = locReadable && locStringReadable(aText);
    };
    const uint32_t locCount = aCommand.GetParamCount();
    for (uint32_t locIndex = 0; locIndex < locCount; ++locIndex)
    {
        const QREParam& locParam = aCommand.GetParam(locIndex);
        switch (locParam.myType)
        {
        case QRE_PARAM_FLOAT:
            locAppendFloat(locLine, *static_cast<float*>(locParam.myValue));
            break;
        case QRE_PARAM_INT:
        case QRE_PARAM_UINT:
            locLine += std::to_string(*static_cast<int32_t*>(locParam.myValue));
            break;
        case QRE_PARAM_BOOL:
            locLine += *static_cast<bool*>(locParam.myValue) ? '1' : '0';
            break;
        case QRE_PARAM_STRING:
            locAppendString(*static_cast<QC_String*>(locParam.myValue));
            break;
        case QRE_PARAM_STRINGLIST:
        {
            const auto* locList = static_cast<QC_List<QC_String>*>(locParam.myValue);
            locLine += std::to_string(locList->Count());
            for (auto* locLink = locList->myFirstLink; locLink; locLink = locLink->myNext)
            {
                locLine += ' ';
                locAppendString(locLink->myItem);
            }
            break;
        }
        default:
            break;
        }
        if (locIndex + 1 < locCount)
            locLine += ' ';
    }
    aCommand.EndParams();
    // QC_String holds at most 65535 characters; the loader reads lines whole.
    if (locLine.size() > 65535)
    {
        EditorError::Set(EDITOR_ERROR_PARAM_LIST);
        SetErrorDetail("%s", aCommand.GetKeyword());
        return false;
    }
    aLine = locLine.c_str();
    if (aReadableFlag)
        *aReadableFlag = locReadable;
    return true;
}

namespace
{
// The line of a command, the loader's warning shown when it cannot read the
// line back; false when the line cannot be built (left out).
bool locLineOf(QRECommand& aCommand, QC_String& aLine)
{
    bool locReadable = true;
    if (!QRE_FormatCommand(aCommand, aLine, &locReadable))
        return false;
    if (!locReadable)
    {
        QC_String locText;
        locText.Format("SaveQRE: command %s holds a string with a double quote, \"//\", CR or LF. The QRE will "
                       "save, but it will not load correctly.",
                       aCommand.GetKeyword());
        OS_MessageBox(locText, locCaption, OS_MB_OK | OS_MB_ICONWARNING);
    }
    return true;
}

// False with *aWriteFailed clear when the line cannot be built (left out).
bool locWriteCommand(QRECommand& aCommand, QF_File& aFile, bool* aWriteFailed)
{
    *aWriteFailed = false;
    QC_String locLine;
    if (!locLineOf(aCommand, locLine))
        return false;
    *aWriteFailed = !aFile.Write(locLine.GetBuffer(), locLine.GetLength()) || !aFile.Write("\r\n", 2);
    return !*aWriteFailed;
}

// Lines go to the file in pieces of about this size.
constexpr size_t locSavePiece = 256 * 1024;
}

bool WriteQRECommand(QRECommand& aCommand, QF_File& aFile)
{
    bool locWriteFailed = false;
    return locWriteCommand(aCommand, aFile, &locWriteFailed);
}

bool ParseQRECommand(QRECommand& aCommand, char* aLine, uint32_t aVersion)
{
    if (!aLine || !aCommand.BeginParams() || !aCommand.DescribeParams(aVersion))
    {
        aCommand.EndParams();
        return false;
    }
    // Tokens split in place; a quoted token runs to the next quote.
    std::vector<const char*> locTokens;
    char* locCursor = aLine;
    while (*locCursor)
    {
        while (*locCursor == ' ')
            ++locCursor;
        if (!*locCursor)
            break;
        if (*locCursor == '"')
        {
            // A quote inside a string cannot be written back: the closing
            // quote must end the token.
            char* locEnd = strchr(locCursor + 1, '"');
            if (!locEnd || (locEnd[1] != 0 && locEnd[1] != ' '))
            {
                aCommand.EndParams();
                return false;
            }
            *locEnd = 0;
            locTokens.push_back(locCursor + 1);
            locCursor = locEnd + 1;
            continue;
        }
        char* locEnd = strchr(locCursor, ' ');
        if (memchr(locCursor, '"', locEnd ? static_cast<size_t>(locEnd - locCursor) : strlen(locCursor)))
        {
            aCommand.EndParams();
            return false;
        }
        locTokens.push_back(locCursor);
        if (!locEnd)
            break;
        *locEnd = 0;
        locCursor = locEnd + 1;
    }
    if (locTokens.empty() || strcmp(locTokens[0], aCommand.GetKeyword()) != 0)
    {
        aCommand.EndParams();
        return false;
    }
    size_t locNext = 1;
    bool locResult = true;
    const uint32_t locCount = aCommand.GetParamCount();
    uint32_t locIndex = 0;
    for (; locIndex < locCount && locNext < locTokens.size() && locResult; ++locIndex)
    {
        const QREParam& locParam = aCommand.GetParam(locIndex);
        const char* locToken = locTokens[locNext++];
        switch (locParam.myType)
        {
        case QRE_PARAM_FLOAT:
            *static_cast<float*>(locParam.myValue) = locToFloat(locToken);
            break;
        case QRE_PARAM_INT:
        case QRE_PARAM_UINT:
            *static_cast<int32_t*>(locParam.myValue) = locToInt(locToken);
            break;
        case QRE_PARAM_BOOL:
            *static_cast<bool*>(locParam.myValue) = locToInt(locToken) != 0;
            break;
        case QRE_PARAM_STRING:
            if (strlen(locToken) > 65535)
                locResult = false;
            else
                *static_cast<QC_String*>(locParam.myValue) = locToken;
            break;
        case QRE_PARAM_STRINGLIST:
        {
            const int32_t locListCount = locToInt(locToken);
            if (locListCount < 0 || static_cast<size_t>(locListCount) > locTokens.size() - locNext)
            {
                locResult = false;
                break;
            }
            auto* locList = static_cast<QC_List<QC_String>*>(locParam.myValue);
            for (int32_t locItem = 0; locItem < locListCount && locResult; ++locItem)
            {
                const char* locText = locTokens[locNext++];
                locResult = strlen(locText) <= 65535 && locList->Add(QC_String(locText));
            }
            break;
        }
        default:
            locResult = false;
            break;
        }
    }
    // Every writer writes every value: a line without some was cut short.
    if (locResult && locIndex < locCount)
    {
        EditorError::Set(EDITOR_ERROR_CUT_SHORT);
        SetErrorDetail("%s holds %u of its %u values", aCommand.GetKeyword(), locIndex, locCount);
        locResult = false;
    }
    aCommand.EndParams();
    return locResult;
}

// [SECTION] Save and load

bool SaveQRE(CommandHandler& aHandler, const QC_String& aFileName)
{
    // The old file stays whole under its name until the new one is complete
    // and on the disk; links, the mode and the spelling of the existing name
    // are kept.
    OS_SaveFile locSave;
    const auto locFail = [&](int anError) {
        locSave.Abandon();
        SetErrorDetail("%s: %s", aFileName.GetBuffer(), strerror(anError));
        errno = anError;
        return false;
    };
    // A folder standing at the name is not a file to replace.
    OS_FileInfo locInfo;
    if (OS_GetFileInfo(aFileName, &locInfo) && locInfo.myIsDirectory)
        return locFail(EISDIR);
    if (!locSave.Begin(aFileName))
        return locFail(locSave.GetError());
    char locVersion[32];
    snprintf(locVersion, sizeof(locVersion), "VERSION_NUMBER %u\r\n", QRECommand::CURRENT_VERSION);
    std::string locText = locVersion;
    aHandler.PrependWorkDir();
    for (auto* locLink = aHandler.GetHistory().myFirstLink; locLink; locLink = locLink->myNext)
    {
        // A line that cannot be built is left out (error 33); the rest are written.
        QC_String locLine;
        if (!locLineOf(*locLink->myItem, locLine))
            continue;
        locText.append(locLine.GetBuffer(), locLine.GetLength());
        locText += "\r\n";
        if (locText.size() >= locSavePiece)
        {
            if (!locSave.Write(locText.data(), locText.size()))
                return locFail(locSave.GetError());
            locText.clear();
        }
    }
    if (!locSave.Write(locText.data(), locText.size()) || !locSave.Commit())
        return locFail(locSave.GetError());
    aHandler.SetModified(false);
    return true;
}

namespace
{
// The lines of one file, read once per open however often it is imported.
struct QREFileText
{
    uint32_t myVersion = 0;
    std::vector<std::pair<uint32_t, std::string>> myLines; // line number, text
};

// What one open carries through every file it imports: the files read (by
// the file they are, whatever name reached them), those being loaded
// (outermost first, so that a file importing itself is refused), the
// imports taken against QRE_MAX_IMPORTS, and the LightWave objects its
// scenes load, read once however many lines name them.
struct QREOpen
{
    std::unordered_map<std::string, QREFileText> myFiles;
    std::vector<std::string> myLoading;
    uint32_t myImports = 0;
    LWCache::Hold myObjects;
};
QREOpen* ourOpen = nullptr;

std::string locFileKey(const char* aName)
{
    OS_FileInfo locInfo;
    if (OS_GetFileInfo(aName, &locInfo))
        return std::to_string(locInfo.myDevice) + ":" + std::to_string(locInfo.myInode);
    return QC_Lower(std::string(aName));
}

// Every line of the file with its number, the version read off the first;
// false (the file and the line named) when it cannot be opened, is cut short
// or the program is ending.
bool locReadText(const char* aFileName, QREFileText& aText)
{
    QF_File locFile;
    if (!locFile.Open(aFileName, QF_READ))
    {
        EditorError::Set(EDITOR_ERROR_FILE_NOT_FOUND);
        SetErrorDetail("%s", aFileName);
        return false;
    }
    if (!CheckLastLineEnded(locFile, aFileName))
        return false;
    TextLineCounter locCounter(locFile);
    std::vector<char> locLine(static_cast<size_t>(locFile.GetSize()) + 1);
    while (locFile.GetPos() < locFile.GetSize())
    {
        if (OS_IsStopRequested())
        {
            EditorError::Set(EDITOR_ERROR_STOPPED);
            SetErrorDetail("File: '%s'", aFileName);
            return false;
        }
        locFile.ReadLine(locLine.data(), static_cast<uint32_t>(locLine.size()));
        const size_t locLength = strlen(locLine.data());
        if (locLength == 0)
            break;
        if (aText.myLines.empty() && locLength >= 15 &&
            strncasecmp_l(locLine.data(), "VERSION_NUMBER ", 15, locCLocale()) == 0)
            aText.myVersion = static_cast<uint32_t>(locToInt(locLine.data() + 15));
        aText.myLines.emplace_back(locCounter.LineBefore(locFile.GetPos()), std::string(locLine.data(), locLength));
    }
    return true;
}

// False (the error set) when the file is being loaded already, the open
// importing itself, or an import would pass those an open may take.
bool locMayLoad(QREOpen& anOpen, const QC_String& aFileName, const std::string& aKey)
{
    for (const std::string& locLoading : anOpen.myLoading)
        if (locLoading == aKey)
        {
            EditorError::Set(EDITOR_ERROR_LOAD_MODEL);
            SetErrorDetail("%s is already being loaded", aFileName.GetBuffer());
            return false;
        }
    if (!anOpen.myLoading.empty() && ++anOpen.myImports > QRE_MAX_IMPORTS)
    {
        EditorError::Set(EDITOR_ERROR_OVER_LIMIT);
        SetErrorDetail("File: '%s', more than the %u imports an open may take", aFileName.GetBuffer(),
                       QRE_MAX_IMPORTS);
        return false;
    }
    return true;
}

// The file's text, read when the open has not read it yet; null (the error
// set) when it cannot be read.
const QREFileText* locOpenText(QREOpen& anOpen, const QC_String& aFileName, const std::string& aKey)
{
    auto locKnown = anOpen.myFiles.find(aKey);
    if (locKnown == anOpen.myFiles.end())
    {
        QREFileText locText;
        if (!locReadText(aFileName, locText))
            return nullptr;
        locKnown = anOpen.myFiles.emplace(aKey, std::move(locText)).first;
    }
    return &locKnown->second;
}

// Every line parsed into its command before the first runs: a file that
// cannot be read whole runs nothing. False (the error set, the line named)
// at a line that cannot be read.
bool locParseLines(const QREFileText& aText, const QC_String& aFileName, bool anExecuteOnlyFlag, int* aNumUnknown,
                   std::vector<std::pair<uint32_t, std::unique_ptr<QRECommand>>>* aCommands)
{
    std::string locLine;
    for (const auto& [locNumber, locSource] : aText.myLines)
    {
        const char* locSpace = strchr(locSource.c_str(), ' ');
        const uint32_t locKeywordLength =
            locSpace ? static_cast<uint32_t>(locSpace - locSource.c_str()) : static_cast<uint32_t>(locSource.size());
        if (locIsSkipped(locSource.c_str(), locKeywordLength))
            continue;
        std::unique_ptr<QRECommand> locCommand(QRE_CreateCommand(locSource.c_str(), locKeywordLength));
        if (!locCommand)
        {
            OS_MessageBox("ERROR: unknown command in QRE file", locCaption, OS_MB_OK | OS_MB_ICONERROR);
            if (aNumUnknown)
                (*aNumUnknown)++;
            continue;
        }
        const bool locIsWorkDir = strcmp(locCommand->GetKeyword(), WorkDirCommand::KEYWORD) == 0;
        if (locIsWorkDir && anExecuteOnlyFlag)
            continue;
        locLine = locSource;
        const uint32_t locOldCode = EditorError::Get();
        EditorError::Set(EDITOR_ERROR_NONE);
        if (!ParseQRECommand(*locCommand, locLine.data(), aText.myVersion))
        {
            if (EditorError::Get() == EDITOR_ERROR_NONE)
            {
                EditorError::Set(EDITOR_ERROR_LOAD_MODEL);
                SetErrorDetail("%s cannot be read", locCommand->GetKeyword());
            }
            AppendErrorDetail("(file: '%s', line %u)", aFileName.GetBuffer(), locNumber);
            return false;
        }
        EditorError::Set(locOldCode);
        aCommands->emplace_back(locNumber, std::move(locCommand));
    }
    return true;
}

// Runs one command, recorded in the history or only executed; a command that
// fails without a code of its own is named, so that no failed load goes
// unexplained, and a limit it passes names the file and aLine.
bool locRunOne(CommandHandler& aHandler, QRECommand* aCommand, bool aRecordFlag, uint32_t aVersion,
               const QC_String& aFileName, uint32_t aLine)
{
    const uint32_t locOldCode = EditorError::Get();
    EditorError::Set(EDITOR_ERROR_NONE);
    const bool locResult = aRecordFlag ? aHandler.Run(aVersion, aCommand) : aCommand->Execute(aVersion);
    if (EditorError::Get() == EDITOR_ERROR_NONE && locResult)
        EditorError::Set(locOldCode);
    else if (EditorError::Get() == EDITOR_ERROR_NONE)
    {
        EditorError::Set(EDITOR_ERROR_LOAD_MODEL);
        SetErrorDetail("%s: %s failed", aFileName.GetBuffer(), aCommand->GetKeyword());
    }
    else if (!locResult && EditorError::Get() == EDITOR_ERROR_OVER_LIMIT && !strstr(EditorError::GetDetail(), "(file: "))
        AppendErrorDetail("(file: '%s', line %u)", aFileName.GetBuffer(), aLine);
    return locResult;
}

// An OPENMODEL of a load that is not an import runs after the default
// surface, added first when the history has none; false when that fails.
bool locEnsureDefaultSurface(CommandHandler& aHandler)
{
    for (auto* locLink = aHandler.GetHistory().myFirstLink; locLink; locLink = locLink->myNext)
        if (strcmp(locLink->myItem->GetKeyword(), DefaultSurfaceCommand::KEYWORD) == 0)
            return true;
    const char* locName = QRE_GetDefaultSurfaceName ? QRE_GetDefaultSurfaceName() : "";
    QRECommand* locDefault = new (std::nothrow) DefaultSurfaceCommand(locName ? locName : "");
    if (!locDefault || !aHandler.Run(QRECommand::CURRENT_VERSION, locDefault))
    {
        delete locDefault;
        return false;
    }
    return true;
}

// Runs the parsed commands in order; false (the error set) at the first that
// fails or when the program is ending.
bool locRunCommands(CommandHandler& aHandler, std::vector<std::pair<uint32_t, std::unique_ptr<QRECommand>>>& aCommands,
                    uint32_t aVersion, const QC_String& aFileName, bool anExecuteOnlyFlag)
{
    for (auto& [locNumber, locCommand] : aCommands)
    {
        if (OS_IsStopRequested())
        {
            EditorError::Set(EDITOR_ERROR_STOPPED);
            SetErrorDetail("File: '%s'", aFileName.GetBuffer());
            return false;
        }
        const bool locIsWorkDir = strcmp(locCommand->GetKeyword(), WorkDirCommand::KEYWORD) == 0;
        if (!anExecuteOnlyFlag && strcmp(locCommand->GetKeyword(), OpenModelCommand::KEYWORD) == 0 &&
            !locEnsureDefaultSurface(aHandler))
            return false;
        const bool locRecordFlag = !anExecuteOnlyFlag && !locIsWorkDir;
        if (!locRunOne(aHandler, locCommand.get(), locRecordFlag, aVersion, aFileName, locNumber))
            return false;
        // Recorded, the handler owns it.
        if (locRecordFlag)
            locCommand.release();
    }
    return true;
}

bool locLoad(CommandHandler& aHandler, const QC_String& aFileName, bool anExecuteOnlyFlag, int* aNumUnknown)
{
    if (aNumUnknown)
        *aNumUnknown = 0;
    if (!anExecuteOnlyFlag)
        aHandler.Clear();
    // The outermost load is the open; the files it imports load within it.
    std::unique_ptr<QREOpen> locOwnOpen;
    if (!ourOpen)
    {
        locOwnOpen = std::make_unique<QREOpen>();
        ourOpen = locOwnOpen.get();
    }
    struct OpenEnd
    {
        std::unique_ptr<QREOpen>& myOwn;
        ~OpenEnd()
        {
            if (myOwn)
                ourOpen = nullptr;
        }
    } locOpenEnd{locOwnOpen};
    QREOpen& locOpen = *ourOpen;
    const std::string locKey = locFileKey(aFileName);
    if (!locMayLoad(locOpen, aFileName, locKey))
        return false;

    std::vector<char> locDirectory(4096);
    bool locHaveDirectory;
    while (!(locHaveDirectory = OS_GetCurrentDirectory(locDirectory.data(), locDirectory.size())) && errno == ERANGE &&
           locDirectory.size() < (1u << 20))
        locDirectory.resize(locDirectory.size() * 2);
    auto locFail = [&](bool aRestoreDirectory) {
        if (aRestoreDirectory && locHaveDirectory)
            OS_SetCurrentDirectory(locDirectory.data());
        if (!anExecuteOnlyFlag)
            aHandler.SetModified(false);
        return false;
    };

    const QREFileText* locText = locOpenText(locOpen, aFileName, locKey);
    if (!locText)
        return locFail(false);
    locOpen.myLoading.push_back(locKey);
    struct LoadingEnd
    {
        std::vector<std::string>& myLoading;
        ~LoadingEnd() { myLoading.pop_back(); }
    } locLoadingEnd{locOpen.myLoading};

    std::vector<std::pair<uint32_t, std::unique_ptr<QRECommand>>> locCommands;
    // Nothing ran when a line cannot be read: the history is as the load found it (emptied unless importing).
    if (!locParseLines(*locText, aFileName, anExecuteOnlyFlag, aNumUnknown, &locCommands))
        return locFail(false);
    if (!locRunCommands(aHandler, locCommands, locText->myVersion, aFileName, anExecuteOnlyFlag))
        return locFail(true);
    if (!anExecuteOnlyFlag)
        aHandler.SetModified(false);
    return true;
}
}

const char* (*QRE_GetDefaultSurfaceName)() = nullptr;

bool LoadQRE(CommandHandler& aHandler, const QC_String& aFileName, bool anExecuteOnlyFlag)
{
    return locLoad(aHandler, aFileName, anExecuteOnlyFlag, nullptr);
}

bool LoadQRE(CommandHandler& aHandler, const QC_String& aFileName, bool anExecuteOnlyFlag, int* aNumUnknownCommands)
{
    return locLoad(aHandler, aFileName, anExecuteOnlyFlag, aNumUnknownCommands);
}

bool ReloadQREHierarchy(const QC_String& aFileName)
{
    CommandHandler* locHandler = CommandHandler::Get();
    return locHandler && LoadQRE(*locHandler, aFileName, true);
}
