// The data language's readers, the archive and the sounds on the sample
// tree cut short (see sample_cuts.h).
#include "tools/tests/sample_cuts.h"

#include <unistd.h>

#include "qcommon/qc_debug.h"
#include "qfile/qf_file.h"
#include "qfile/qf_sdf.h"
#include "platform/sound/snd_decode_local.h"
#include "tez/tez.h"
#include "tez/tez_loc.h"

namespace
{
// The debug output, where the data language's readers say why they refuse a file.
class SaidCollector : public QC_DebugListener
{
public:
    void Print(const char* aText) override { ourText += aText; }
    void Close() override {}
    static std::string ourText;
};
std::string SaidCollector::ourText;

bool locSaid(bool aLoaded, std::string* aSaid)
{
    *aSaid = SaidCollector::ourText;
    SaidCollector::ourText.clear();
    return aLoaded;
}

const std::vector<SampleCutKind> ourKinds = {
    {".tez", SAMPLE_CUT_SAMPLED,
     [](const std::string& aPath, std::string* aSaid) {
         Tez* t = Tez::Load(aPath.c_str(), false);
         delete t;
         return locSaid(t != nullptr, aSaid);
     },
     false, ".loc"},
    {".loc", SAMPLE_CUT_TEXT,
     [](const std::string& aPath, std::string* aSaid) {
         TezLocDecoder locDecoder;
         return locSaid(locDecoder.LoadFile(aPath.c_str()), aSaid);
     },
     true},
    // The sound library keeps a sound's bytes; the sound layer decodes them to play.
    {".wav", SAMPLE_CUT_RIFF,
     [](const std::string& aPath, std::string* aSaid) {
         const std::string locBytes = SampleCuts::Read(aPath);
         SND_MemoryReader locMemory{(const uint8_t*)locBytes.data(), locBytes.size()};
         SND_Decoder locDecoder;
         std::vector<int16_t> locFrames;
         const bool locDecoded =
             locDecoder.Open(SND_MakeMemoryReader(&locMemory), 0, 0) && SND_DecodeAll(&locDecoder, &locFrames);
         *aSaid = "error " + std::to_string(SND_ErrorCode) + ": " + SND_ErrorDetail;
         return locDecoded;
     },
     false},
    {".sdf", SAMPLE_CUT_SAMPLED,
     [](const std::string& aPath, std::string* aSaid) {
         // Open, and every entry read back whole.
         QF_SDFArchive* a = QF_SDF::OpenByName(aPath.c_str(), 1);
         bool locRead = a != nullptr;
         for (const char* locName : {"models/tower.qrb", "textures/metal.dds", "lightwave/tower.lwo"})
         {
             QF_File f;
             locRead = locRead && f.Open(locName, OPEN_READ) && f.GetSize() > 0;
         }
         if (a)
             QF_SDF::Close(aPath.c_str());
         *aSaid = "error " + std::to_string(QF_ErrorCode);
         return locRead;
     },
     false},
};
} // namespace

TEST(SampleCuts, DataFilesCutShortAreRefused)
{
    const SampleCuts::fs::path locDir = SampleCuts::fs::path(Q_TEST_TMP_DIR) / "velk_tree";
    ASSERT_TRUE(SampleCuts::Make(locDir));
    ASSERT_EQ(chdir(locDir.c_str()), 0);
    if (!QC_Debug::IsInited())
        QC_Debug::Init("", false, false, false, "");
    QC_Debug::AddListener(new SaidCollector);
    EXPECT_GE(SampleCuts::Check(".", ourKinds), 6);
}
