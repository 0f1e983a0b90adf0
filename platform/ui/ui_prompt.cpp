// The prompt-service registry, filter strings and the scripted service.
#include "platform/ui/ui_prompt.h"
#include "platform/ui/ui_prompt_script.h"
#include "platform/ui/ui_app.h"
#include "platform/os/os_showtext.h"

#include <utility>

static UI_PromptService* ourPromptService = nullptr;

// aCall's result, from the user-interface thread: a worker's question waits
// for its answer there.
template <class Call> static auto locOnUIThread(Call aCall)
{
    decltype(aCall()) locResult{};
    UI_CallOnUIThread([&]() { locResult = aCall(); });
    return locResult;
}

std::string UI_FileDialogResult::GetPath(size_t anIndex) const
{
    if (anIndex >= myNames.size())
        return std::string();
    if (myDirectory.empty())
        return myNames[anIndex];
    if (myDirectory.back() == '/')
        return myDirectory + myNames[anIndex];
    return myDirectory + "/" + myNames[anIndex];
}

UI_PromptService* UI_SetPromptService(UI_PromptService* aService)
{
    return std::exchange(ourPromptService, aService);
}

UI_PromptService* UI_GetPromptService()
{
    return ourPromptService ? ourPromptService : UI_GetDefaultPromptService();
}

int UI_MessageBox(const char* aCaption, const char* aText, int aFlags)
{
    return locOnUIThread(
        [&]() { return UI_GetPromptService()->MessageBox(aCaption ? aCaption : "", aText ? aText : "", aFlags); });
}

bool UI_FileDialog(const UI_FileDialogRequest& aRequest, UI_FileDialogResult* aResult)
{
    if (!UI_IsUIThread())
        return locOnUIThread([&]() { return UI_FileDialog(aRequest, aResult); });
    aResult->myDirectory.clear();
    aResult->myNames.clear();
    aResult->myFilterIndex = 0;
    if (!UI_GetPromptService()->FileDialog(aRequest, aResult))
        return false;
    // As Windows' dialog adds its default extension, whichever service answered.
    const std::string locExtension = UI_DefaultExtension(aRequest, aResult->myFilterIndex);
    if (!locExtension.empty() && aResult->myNames.size() == 1 && !aResult->myNames[0].empty() &&
        aResult->myNames[0].find('.') == std::string::npos)
        aResult->myNames[0] += "." + locExtension;
    return true;
}

std::string UI_DefaultExtension(const UI_FileDialogRequest& aRequest, int aFilterIndex)
{
    if (aRequest.myKind != UI_FILEDIALOG_SAVE)
        return std::string();
    if (aFilterIndex >= 0 && size_t(aFilterIndex) < aRequest.myFilters.size())
    {
        const std::string& locPatterns = aRequest.myFilters[aFilterIndex].myPattern;
        const std::string locFirst = locPatterns.substr(0, locPatterns.find(';'));
        if (locFirst.size() > 2 && locFirst.compare(0, 2, "*.") == 0 &&
            locFirst.find_first_of("*?. ", 2) == std::string::npos)
            return locFirst.substr(2);
    }
    return aRequest.myDefaultExtension;
}

bool UI_PromptService::ChooseColor(const char*, uint32_t*)
{
    return false;
}

bool UI_PromptService::ChooseFolder(const char*, const char*, std::string*, const UI_FolderStatusFn&)
{
    return false;
}

bool UI_ChooseColor(const char* aTitle, uint32_t* aColor)
{
    return locOnUIThread([&]() { return UI_GetPromptService()->ChooseColor(aTitle ? aTitle : "", aColor); });
}

bool UI_ChooseFolder(const char* aTitle, const char* aStatus, std::string* aFolder,
                     const UI_FolderStatusFn& aStatusFn)
{
    // A worker's status function runs on the user-interface thread while the worker waits.
    return locOnUIThread([&]() {
        return UI_GetPromptService()->ChooseFolder(aTitle ? aTitle : "", aStatus ? aStatus : "", aFolder, aStatusFn);
    });
}

void UI_TellFileFailure(const char* aCaption, const char* aWhat, const char* aPath, const std::string& aReason)
{
    const std::string locText = std::string(aWhat ? aWhat : "") + "\n" + OS_ShowText(aPath ? aPath : "") + ": " +
                                (aReason.empty() ? std::string("no reason was given") : aReason);
    UI_MessageBox(aCaption, locText.c_str(), OS_MB_OK | OS_MB_ICONERROR);
}

std::vector<UI_FileFilter> UI_ParseFilterString(const char* aFilterString)
{
    std::vector<UI_FileFilter> locFilters;
    std::string locText = aFilterString ? aFilterString : "";
    size_t locStart = 0;
    while (locStart < locText.size())
    {
        size_t locBar = locText.find('|', locStart);
        if (locBar == std::string::npos || locBar == locStart)
            break;
        size_t locEnd = locText.find('|', locBar + 1);
        if (locEnd == std::string::npos)
            locEnd = locText.size();
        UI_FileFilter locFilter;
        locFilter.myText = locText.substr(locStart, locBar - locStart);
        locFilter.myPattern = locText.substr(locBar + 1, locEnd - locBar - 1);
        if (!locFilter.myPattern.empty())
            locFilters.push_back(locFilter);
        locStart = locEnd + 1;
    }
    return locFilters;
}

// --- scripted service ---

void UI_ScriptedPrompts::AnswerBox(int aResult)
{
    myAnswers.push_back({.myKind = MESSAGE_BOX, .myResult = aResult});
}

void UI_ScriptedPrompts::AnswerFile(const std::string& aPath)
{
    const size_t locSlash = aPath.rfind('/');
    if (locSlash == std::string::npos)
        AnswerFiles("", {aPath});
    else
        AnswerFiles(locSlash == 0 ? std::string("/") : aPath.substr(0, locSlash),
                    {aPath.substr(locSlash + 1)});
}

void UI_ScriptedPrompts::AnswerFiles(const std::string& aDirectory, const std::vector<std::string>& aNames)
{
    myAnswers.push_back({.myKind = FILE_DIALOG, .myFiles = {aDirectory, aNames}});
}

void UI_ScriptedPrompts::AnswerCancel()
{
    AnswerChooserCancel(FILE_DIALOG);
}

void UI_ScriptedPrompts::AnswerColor(uint32_t aColor)
{
    myAnswers.push_back({.myKind = COLOR_DIALOG, .myColor = aColor});
}

void UI_ScriptedPrompts::AnswerFolder(const std::string& aFolder)
{
    myAnswers.push_back({.myKind = FOLDER_DIALOG, .myFolder = aFolder});
}

void UI_ScriptedPrompts::AnswerChooserCancel(Kind aKind)
{
    myAnswers.push_back({.myKind = aKind, .myCancel = true});
}

bool UI_ScriptedPrompts::TakeAnswer(const Question& aQuestion, Answer* anAnswer)
{
    myQuestions.push_back(aQuestion);
    if (myAnswers.empty() || myAnswers.front().myKind != aQuestion.myKind)
    {
        myNumUnscripted++;
        return false;
    }
    *anAnswer = myAnswers.front();
    myAnswers.pop_front();
    return true;
}

bool UI_ScriptedPrompts::ChooseColor(const char* aTitle, uint32_t* aColor)
{
    Answer locAnswer;
    if (!TakeAnswer({.myKind = COLOR_DIALOG, .myCaption = aTitle, .myColor = *aColor}, &locAnswer) ||
        locAnswer.myCancel)
        return false;
    *aColor = locAnswer.myColor;
    return true;
}

bool UI_ScriptedPrompts::ChooseFolder(const char* aTitle, const char* aStatus, std::string* aFolder,
                                      const UI_FolderStatusFn&)
{
    Answer locAnswer;
    if (!TakeAnswer({.myKind = FOLDER_DIALOG, .myCaption = aTitle, .myText = aStatus, .myFolder = *aFolder},
                    &locAnswer) ||
        locAnswer.myCancel)
        return false;
    *aFolder = locAnswer.myFolder;
    return true;
}

int UI_ScriptedPrompts::MessageBox(const char* aCaption, const char* aText, int aFlags)
{
    Answer locAnswer;
    if (!TakeAnswer({.myKind = MESSAGE_BOX, .myCaption = aCaption, .myText = aText, .myFlags = aFlags},
                    &locAnswer))
        return OS_DefaultMessageBoxResult(aFlags);
    return locAnswer.myResult;
}

bool UI_ScriptedPrompts::FileDialog(const UI_FileDialogRequest& aRequest, UI_FileDialogResult* aResult)
{
    Answer locAnswer;
    if (!TakeAnswer({.myKind = FILE_DIALOG, .myFlags = aRequest.myFlags, .myRequest = aRequest},
                    &locAnswer) ||
        locAnswer.myCancel)
        return false;
    *aResult = locAnswer.myFiles;
    return true;
}

std::vector<std::string> UI_ScriptedPrompts::GetBoxes() const
{
    std::vector<std::string> locBoxes;
    for (const Question& locQuestion : myQuestions)
        if (locQuestion.myKind == MESSAGE_BOX)
            locBoxes.push_back(locQuestion.myCaption + "|" + locQuestion.myText);
    return locBoxes;
}

void UI_ScriptedPrompts::Clear()
{
    myQuestions.clear();
    myAnswers.clear();
    myNumUnscripted = 0;
}
