// The renderer's and the model editor's readers on the sample tree's models
// cut short (see sample_cuts.h).
#include "tools/tests/sample_cuts.h"

#include <unistd.h>

#include "modeleditor/editorerror.h"
#include "modeleditor/lw_object.h"
#include "modeleditor/lw_scene.h"
#include "modeleditor/qre_command.h"
#include "modeleditor/qrendereditor.h"
#include "modeleditor/settingsfile.h"
#include "platform/input/in_script.h"
#include "platform/os/os_ui.h"
#include "qrender/qr_error.h"
#include "qrender/qr_sharedparticledata.h"
#include "qrender/qr_surface.h"
#include "qrender/qr_templateobject.h"
#include "qrender/qr_texture.h"

namespace
{
std::string ourBoxes; // what the message boxes said

bool locSaid(bool aLoaded, const std::string& aText, std::string* aSaid)
{
    *aSaid = aText + ourBoxes;
    ourBoxes.clear();
    return aLoaded;
}

bool locEditorSaid(bool aLoaded, std::string* aSaid)
{
    return locSaid(aLoaded, "error " + std::to_string(EditorError::Get()) + ": " + EditorError::GetDetail(), aSaid);
}

bool locRendererSaid(bool aLoaded, std::string* aSaid)
{
    return locSaid(aLoaded, "error " + std::to_string(QR_Error::ourCode) + ": " + QR_Error::ourText, aSaid);
}

// A shared renderer object, acquired by name and released again.
template <class T>
bool locAcquired(T* anObject, std::string* aSaid)
{
    if (anObject)
        QC_Registered<T>::Release(anObject);
    return locRendererSaid(anObject != nullptr, aSaid);
}

// A texture is named without its extension: the DDS file is tried before the
// TGA file. A cut image is refused (1), not missing (2).
bool locTexture(const std::string& aPath, std::string* aSaid)
{
    const bool locLoaded = locAcquired(QR_Texture::Acquire(aPath.substr(0, aPath.size() - 4).c_str(), 0, 0, nullptr), aSaid);
    return locLoaded || QR_Error::ourCode != QR_ERROR_IMAGE_FORMAT;
}

const std::vector<SampleCutKind> ourKinds = {
    {".lwo", SAMPLE_CUT_IFF,
     [](const std::string& aPath, std::string* aSaid) {
         LWObject* o = LoadLWO2(aPath.c_str());
         delete o;
         return locEditorSaid(o != nullptr, aSaid);
     },
     true},
    {".lws", SAMPLE_CUT_TEXT,
     [](const std::string& aPath, std::string* aSaid) {
         LWScene s;
         return locEditorSaid(ReadLWScene(aPath.c_str(), &s), aSaid);
     },
     true},
    {".qre", SAMPLE_CUT_TEXT,
     [](const std::string& aPath, std::string* aSaid) {
         return locEditorSaid(LoadQRE(*CommandHandler::Get(), aPath.c_str(), false), aSaid);
     },
     true},
    {".qrb", SAMPLE_CUT_SAMPLED,
     [](const std::string& aPath, std::string* aSaid) {
         return locAcquired(QR_TemplateObject::Acquire(aPath.c_str()), aSaid);
     },
     true},
    {".dds", SAMPLE_CUT_SAMPLED, locTexture, true},
    {".tga", SAMPLE_CUT_SAMPLED, locTexture, true},
    {".sur", SAMPLE_CUT_HAND,
     [](const std::string& aPath, std::string* aSaid) { return locAcquired(QR_Surface::Acquire(aPath.c_str()), aSaid); },
     true},
    {".pe", SAMPLE_CUT_TEXT,
     [](const std::string& aPath, std::string* aSaid) {
         return locAcquired(QR_SharedParticleData::Acquire(aPath.c_str()), aSaid);
     },
     true},
    {".cfg", SAMPLE_CUT_TEXT,
     [](const std::string& aPath, std::string* aSaid) {
         PranvelSettings locSettings;
         return locSaid(ReadSettingsFile(aPath.c_str(), &locSettings), "", aSaid);
     },
     false},
};
} // namespace

TEST(SampleCuts, ModelFilesCutShortAreRefusedNamingTheFile)
{
    const SampleCuts::fs::path locDir = SampleCuts::fs::path(Q_TEST_TMP_DIR) / "models_tree";
    ASSERT_TRUE(SampleCuts::Make(locDir));
    ASSERT_EQ(chdir((locDir / "models").c_str()), 0);
    setenv("Q_DRIVE_T", locDir.c_str(), 1); // the tree is drive t:
    OS_SetMessageBoxHook([](const char* aText, const char*, int) -> int {
        ourBoxes += std::string(" / ") + (aText ? aText : "");
        return OS_ID_OK;
    });
    IN_Script locKeyboard;
    locKeyboard.AddKeyboard();
    ASSERT_TRUE(QRenderEditor::Create() && CommandHandler::Create());
    EXPECT_GE(SampleCuts::Check(".", ourKinds, {"damaged.qrb", "missing_texture.qrb", "missing.sur"}), 25);
    CommandHandler::Destroy();
    QRenderEditor::Destroy();
}
