// Every file kind of the sample tree cut short: each reader refuses the cut
// copies (naming the file where its module has words of its own), while the
// whole files still load. The data language's and the renderer's file
// libraries cannot share one program, so each half has its table of kinds;
// this is what both run.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qfile/qf_filecore.h"

enum SampleCutForm
{
    SAMPLE_CUT_TEXT,    // lines our writers end with CR LF: cut at each line end and inside each line
    SAMPLE_CUT_HAND,    // lines written by hand, which may end without one: cut inside each line
    SAMPLE_CUT_IFF,     // 12-byte form header, chunks of a 4-byte id and a big-endian 4-byte size
    SAMPLE_CUT_RIFF,    // the same with little-endian sizes
    SAMPLE_CUT_SAMPLED, // other binaries: cut at evenly spread points
};

struct SampleCutKind
{
    const char* myExtension;
    SampleCutForm myForm;
    // True when the file at aPath (a path from the sample's folder) loads;
    // else false, with what the reader said in *aSaid.
    bool (*myRead)(const std::string& aPath, std::string* aSaid);
    bool myNamesFlag;                  // the reader's own words name the file
    const char* myCompanion = nullptr; // the extension of a file read beside it, copied whole where there is one
};

namespace SampleCuts
{
namespace fs = std::filesystem;

// The sample tree, written once by make_samples into aDir.
inline bool Make(const fs::path& aDir)
{
    fs::remove_all(aDir);
    const std::string locCommand = "'" + std::string(Q_MAKE_SAMPLES) + "' '" + aDir.string() + "' > /dev/null 2>&1";
    return system(locCommand.c_str()) == 0;
}

// The lengths aBytes is cut to; at most 40, spread over all there are.
inline std::vector<size_t> Points(const std::string& aBytes, SampleCutForm aForm)
{
    std::vector<size_t> locAll;
    const size_t n = aBytes.size();
    if (aForm == SAMPLE_CUT_TEXT || aForm == SAMPLE_CUT_HAND)
    {
        // Before each line end, inside a CR LF and inside the line; a cut that
        // leaves whole lines only is a shorter file, not a cut one.
        size_t locStart = 0;
        for (size_t i = 0; i < n; i++)
            if (aBytes[i] == '\n')
            {
                const size_t locInside = locStart + (i - locStart) / 2;
                for (size_t c : aForm == SAMPLE_CUT_HAND ? std::vector<size_t>{locInside}
                                                         : std::vector<size_t>{i, i > 0 ? i - 1 : i, locInside})
                    if (c > 0 && !QF_LastLineEnded(aBytes.data(), c))
                        locAll.push_back(c);
                locStart = i + 1;
            }
    }
    else if (aForm == SAMPLE_CUT_IFF || aForm == SAMPLE_CUT_RIFF)
    {
        // At each chunk end, inside each chunk header and inside each chunk.
        for (size_t locPos = 12; locPos + 8 <= n;)
        {
            const auto b = [&](size_t i) { return (uint32_t)(unsigned char)aBytes[locPos + 4 + i]; };
            const uint32_t locSize = aForm == SAMPLE_CUT_IFF ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)
                                                             : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
            locAll.insert(locAll.end(), {locPos, locPos + 4, locPos + 6, locPos + 8 + locSize / 2});
            locPos += 8 + (size_t)locSize + (locSize & 1);
        }
        locAll.insert(locAll.end(), {8, n - 1});
    }
    else
        for (size_t i = 1; i <= 25; i++)
            locAll.push_back(n * i / 25 - (i == 25));
    std::sort(locAll.begin(), locAll.end());
    locAll.erase(std::unique(locAll.begin(), locAll.end()), locAll.end());
    locAll.erase(std::remove_if(locAll.begin(), locAll.end(), [&](size_t c) { return c == 0 || c >= n; }),
                 locAll.end());
    std::vector<size_t> locSome;
    for (size_t i = 0; i < 40 && i < locAll.size(); i++)
        locSome.push_back(locAll[i * locAll.size() / std::min<size_t>(40, locAll.size())]);
    return locSome;
}

inline std::string Read(const fs::path& aPath)
{
    std::ifstream f(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every file of the kinds under aFolder (a folder of the sample's, the
// current directory) but those the tree holds to be refused (aRefused, by
// name): the whole loads, each cut copy (in a folder "cut<n>" beside it) is
// refused. Returns the number of files read.
inline int Check(const std::string& aFolder, const std::vector<SampleCutKind>& aKinds,
                 const std::vector<std::string>& aRefused = {})
{
    std::vector<fs::path> locFiles;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(aFolder))
        if (e.is_regular_file() && e.path().parent_path().filename().string().rfind("cut", 0) != 0 &&
            std::find(aRefused.begin(), aRefused.end(), e.path().filename().string()) == aRefused.end())
            locFiles.push_back(e.path());
    std::sort(locFiles.begin(), locFiles.end());
    int locRead = 0;
    for (const fs::path& locFile : locFiles)
        for (const SampleCutKind& k : aKinds)
        {
            if (locFile.extension() != k.myExtension)
                continue;
            std::string locSaid;
            EXPECT_TRUE(k.myRead(locFile.string(), &locSaid)) << locFile << ": " << locSaid;
            locRead++;
            const std::string locBytes = Read(locFile);
            for (size_t locCut : Points(locBytes, k.myForm))
            {
                const fs::path locFolder = locFile.parent_path() / ("cut" + std::to_string(locCut));
                fs::create_directories(locFolder);
                const fs::path locCopy = locFolder / locFile.filename();
                std::ofstream(locCopy, std::ios::binary).write(locBytes.data(), (std::streamsize)locCut);
                if (k.myCompanion && fs::exists(fs::path(locFile).replace_extension(k.myCompanion)))
                    fs::copy_file(fs::path(locFile).replace_extension(k.myCompanion),
                                  fs::path(locCopy).replace_extension(k.myCompanion),
                                  fs::copy_options::overwrite_existing);
                locSaid.clear();
                EXPECT_FALSE(k.myRead(locCopy.string(), &locSaid)) << locFile << " cut to " << locCut << " bytes";
                // Textures are named without their extension.
                if (k.myNamesFlag)
                    EXPECT_NE(locSaid.find(locFile.stem().string()), std::string::npos)
                        << locFile << " cut to " << locCut << " bytes: " << locSaid;
                fs::remove_all(locFolder);
            }
        }
    return locRead;
}
} // namespace SampleCuts
