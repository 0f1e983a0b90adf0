// Toolbar pictures drawn from rows of letters, and the pictures of the
// commands every document program has.
#include "platform/ui/ui_frame.h"

namespace
{
// New, Open, Save, Cut, Copy, Paste and About, in UI_StandardToolImage order.
const char* const ourStandardArt[UI_NUM_STANDARD_TOOLIMAGES][15] = {
    {"...kkkkkkk......", "...kwwwwwkk.....", "...kwwwwwkwk....", "...kwwwwwkkkk...", "...kwwwwwwwwk...",
     "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...",
     "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kkkkkkkkkk...", "................", "................"},
    {"................", "..........kkk...", ".........k...k.k", "..............kk", ".kkk.........kkk",
     "kyyykkkkkkk.....", "kyyyyyyyyyk.....", "kyyykkkkkkkkk...", "kyykgggggggggk..", "kykgggggggggk...",
     "kkgggggggggk....", "kkkkkkkkkkk.....", "................", "................", "................"},
    {"kkkkkkkkkkkkkk..", "kbkwwwwwwwwkbk..", "kbkwwwwwwwwkbk..", "kbkwwwwwwwwkbk..", "kbkwwwwwwwwkbk..",
     "kbbkkkkkkkkbbk..", "kbbbbbbbbbbbbk..", "kbbkkkkkkkkbbk..", "kbbkkkkkgggkbk..", "kbbkkkkkgggkbk..",
     "kbbkkkkkgggkbk..", ".kkkkkkkkkkkkk..", "................", "................", "................"},
    {"....k.....k.....", "....k.....k.....", "....k.....k.....", "....kk...kk.....", ".....k...k......",
     ".....kk.kk......", "......kkk.......", ".......k........", "......bbb.......", "....bbb.bbb.....",
     "...b..b.b..b....", "...b..b.b..b....", "...b..b.b..b....", "....bb...bb.....", "................"},
    {"kkkkkk..........", "kwwwwkk.........", "kwkkwkwk........", "kwwwwkkkkkk.....", "kwkkkkwwwwkk....",
     "kwwwwkwkkwkwk...", "kwkkkkwwwwkkkk..", "kwwwwkwkkkkkwk..", "kkkkkkwwwwwwwk..", "......wkkkkkwk..",
     "......kwwwwwwk..", "......kkkkkkkk..", "................", "................", "................"},
    {"....kkkk........", ".kkkgwwgkkk.....", "kyyykkkkyyyk....", "kyykkkkkkkyk....", "kyykwwwwwwkk....",
     "kyykwkkkkwkwk...", "kyykwwwwwwkkkk..", "kyykwkkkkkwwwk..", "kyykwwwwwwwwwk..", "kyykwkkkkkkkwk..",
     "kyykwwwwwwwwwk..", "kkkkkkkkkkkkkk..", "................", "................", "................"},
    {"......bbbb......", "....bbbbbbbb....", "...bbbbwwbbbb...", "..bbbbbwwbbbbb..", "..bbbbbbbbbbbb..",
     ".bbbbbwwwbbbbbb.", ".bbbbbbwwbbbbbb.", ".bbbbbbwwbbbbbb.", ".bbbbbbwwbbbbbb.", "..bbbbbwwbbbbb..",
     "..bbbbwwwwbbbb..", "...bbbbbbbbbb...", "....bbbbbbbb....", "......bbbb......", "................"},
};
} // namespace

UI_Image UI_ToolImageFromArt(const char* const aRows[15])
{
    UI_Image locImage;
    locImage.myWidth = 16;
    locImage.myHeight = 15;
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 16; x++)
            switch (aRows[y][x])
            {
                case 'k':
                    locImage.myPixels.push_back(0xFF000000);
                    break;
                case 'w':
                    locImage.myPixels.push_back(0xFFFFFFFF);
                    break;
                case 'y':
                    locImage.myPixels.push_back(0xFFFFFF00);
                    break;
                case 'b':
                    locImage.myPixels.push_back(0xFF0000C0);
                    break;
                case 'g':
                    locImage.myPixels.push_back(0xFF808080);
                    break;
                case 'r':
                    locImage.myPixels.push_back(0xFFC00000);
                    break;
                default:
                    locImage.myPixels.push_back(0x00000000);
                    break;
            }
    return locImage;
}

std::vector<UI_Image> UI_StandardToolImages()
{
    std::vector<UI_Image> locImages;
    for (const auto& locArt : ourStandardArt)
        locImages.push_back(UI_ToolImageFromArt(locArt));
    return locImages;
}
