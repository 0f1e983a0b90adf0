// Toolbar pictures drawn from rows of letters, and the pictures of the
// commands every document program has.
#include "platform/ui/ui_frame.h"

#include <cstring>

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


// A 16x15 picture from 15 rows of 16 letters: '.' clear, k black, w white, y yellow,
// b blue, g grey, r red.
UI_Image locImageFromArt(const char* const aRows[15])
{
    static const char ourLetters[] = "kwybgr";
    static const uint32_t ourColours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFF00,
                                          0xFF0000C0, 0xFF808080, 0xFFC00000};
    UI_Image locImage;
    locImage.myWidth = 16;
    locImage.myHeight = 15;
    for (int y = 0; y < 15; y++)
        for (size_t x = 0, locLength = strnlen(aRows[y], 16); x < 16; x++)
        {
            // A row shorter than the picture is clear to its end.
            const char* locAt = x < locLength ? std::strchr(ourLetters, aRows[y][x]) : nullptr;
            locImage.myPixels.push_back(locAt ? ourColours[locAt - ourLetters] : 0x00000000);
        }
    return locImage;
}
} // namespace

std::vector<UI_Image> UI_StandardToolImages(const char* const (*anOwnArt)[15], int aNumOwn)
{
    std::vector<UI_Image> locImages;
    for (const auto& locArt : ourStandardArt)
        locImages.push_back(locImageFromArt(locArt));
    for (int i = 0; i < aNumOwn; i++)
        locImages.push_back(locImageFromArt(anOwnArt[i]));
    return locImages;
}
