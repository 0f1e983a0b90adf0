// Foreign bytes as messages show them: one table for every rule.
#include "platform/os/os_showtext.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace
{
const std::string ourEllipsis = "\xe2\x80\xa6";

std::string Repeat(const std::string& aText, int aCount)
{
    std::string locAll;
    for (int i = 0; i < aCount; i++)
        locAll += aText;
    return locAll;
}
} // namespace

TEST(ShowText, ActingBytesAreShownAsBytesAndCut)
{
    const struct
    {
        std::string myText;
        std::string myShown;
        size_t myMax;
    } locCases[] = {
        {"BOX7", "BOX7", 256},
        {"Box 7 ~", "Box 7 ~", 256},
        {"", "", 256},
        {"\x1b[31mRED\x1b[0m", "\\x1b[31mRED\\x1b[0m", 256},
        {"a\tb\rc\nd\x7f"
         "e\x01",
         "a\\x09b\\x0dc\\x0ad\\x7fe\\x01", 256},
        {std::string("a\0b", 3), "a\\x00b", 256},
        // A backslash is doubled, so that "\x41" in a name never reads as "A".
        {"a\\b\\x41\\", "a\\\\b\\\\x41\\\\", 256},
        // UTF-8 letters stay; C1 controls, separators, direction and zero-width marks do not.
        {"\xc3\x98resund-\xe2\x82\xac", "\xc3\x98resund-\xe2\x82\xac", 256},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0", 256},
        {"x\xc2\x9b"
         "31m",
         "x\\xc2\\x9b31m", 256},
        {"ab\xe2\x80\xae"
         "cd\xe2\x80\xa8"
         "e",
         "ab\\xe2\\x80\\xaecd\\xe2\\x80\\xa8e", 256},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xa9",
         "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\xa9", 256},
        {"\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0\xef\xbb\xbf\xe1\xa0\x8e",
         "\\xe2\\x80\\x8b\\xe2\\x80\\x8c\\xe2\\x80\\x8d\\xe2\\x81\\xa0\\xef\\xbb\\xbf\\xe1\\xa0\\x8e", 256},
        // Neighbours of the marks are characters that show.
        {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\x9f\xe2\x81\xb0\xef\xbb\xbe\xef\xbc\x80",
         "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\x9f\xe2\x81\xb0\xef\xbb\xbe\xef\xbc\x80",
         256},
        {"\xd8\x9b\xd8\x9d\xe1\xa0\x8d\xe1\xa0\x8f", "\xd8\x9b\xd8\x9d\xe1\xa0\x8d\xe1\xa0\x8f", 256},
        // Latin-1, broken, over-long and surrogate bytes are no characters.
        {"caf\xe9", "caf\\xe9", 256},
        {"\xc0\xaf\xed\xa0\x80\xe2\x82", "\\xc0\\xaf\\xed\\xa0\\x80\\xe2\\x82", 256},
        {"\xed\xbf\xbf\xed\x9f\xbf", "\\xed\\xbf\\xbf\xed\x9f\xbf", 256},
        {"\xe2\x81\xaf\xe2\x81\x9f", "\\xe2\\x81\\xaf\xe2\x81\x9f", 256},
        {"\xe2\x82x\xf0\x9f\x98", "\\xe2\\x82x\\xf0\\x9f\\x98", 256},
        {"\xf0\x9f\x94\x92lock", "\xf0\x9f\x94\x92lock", 256},
        // The first and last leads of each length.
        {"\xc2\xa9\xdf\xbf\xe0\xa4\xb9\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         "\xc2\xa9\xdf\xbf\xe0\xa4\xb9\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", 256},
        {"\xc1\xbf\xf5\x80\x80\x80\xfc\x80\x80\x80\x84\x80\x80\x80\xf4\x90\x80\x80\xe0\x9f\xbf\xf0\x8f\xbf"
         "\xbf",
         "\\xc1\\xbf\\xf5\\x80\\x80\\x80\\xfc\\x80\\x80\\x80\\x84\\x80\\x80\\x80\\xf4\\x90\\x80\\x80\\xe0\\x9"
         "f\\xbf"
         "\\xf0\\x8f\\xbf\\xbf",
         256},
        // Cut after whole characters, counted in the text's bytes.
        {std::string(256, 'n'), std::string(256, 'n'), 256},
        {std::string(257, 'n'), std::string(256, 'n') + ourEllipsis, 256},
        {std::string(5000, 'n'), std::string(5000, 'n'), OS_SHOW_TEXT_WHOLE},
        {std::string(255, 'n') + "\xc3\x98"
                                 "x",
         std::string(255, 'n') + ourEllipsis, 256},
        {std::string(254, 'n') + "\xc3\x98", std::string(254, 'n') + "\xc3\x98", 256},
        {std::string(256, '\x1b'), Repeat("\\x1b", 256), 256},
        {std::string(300, '\\'), Repeat("\\\\", 8) + ourEllipsis, 8},
        {"abc", ourEllipsis, 0},
    };
    for (const auto& locCase : locCases)
        EXPECT_EQ(OS_ShowText(locCase.myText, locCase.myMax), locCase.myShown)
            << locCase.myText.substr(0, 40);
    EXPECT_EQ(OS_ShowText(static_cast<const char*>(nullptr)), "");
    // Only the bytes given are read: a character cut by the length is no character.
    EXPECT_EQ(OS_ShowText("\xe2\x82\xac", 2), "\\xe2\\x82");
    EXPECT_EQ(OS_ShowText("a\xe2\x80\xae"), "a\\xe2\\x80\\xae");
}

// Whatever the bytes, the shown text is valid UTF-8 free of every acting
// character, and two texts that differ show apart.
TEST(ShowText, EveryByteStringShowsInertAndApart)
{
    uint32_t locSeed = 12345;
    std::string locLast;
    for (int locTry = 0; locTry < 20000; locTry++)
    {
        std::string locText;
        const int locLength = int(locSeed % 12);
        for (int i = 0; i < locLength; i++)
        {
            locSeed = locSeed * 1103515245u + 12345u;
            const uint32_t locPick = locSeed >> 16;
            locText +=
                char(locPick % 3 ? "\\\xe2\x80\xae\xc2\x9b\xef\xbb\xbf\xf0\x9f\x98x"[locPick % 13] : locPick);
        }
        const std::string locShown = OS_ShowText(locText);
        for (size_t locAt = 0; locAt < locShown.size();)
        {
            uint32_t locCode = 0;
            const size_t locCount =
                OS_Utf8CharacterAt(locShown.data() + locAt, locShown.size() - locAt, &locCode);
            ASSERT_NE(locCount, 0u) << locText;
            ASSERT_FALSE(OS_IsActingCharacter(locCode)) << locText;
            locAt += locCount;
        }
        if (locText != locLast)
        {
            EXPECT_NE(locShown, OS_ShowText(locLast)) << locText;
        }
        locLast = locText;
    }
}

// The characters a text is read as: their lengths and code points.
TEST(ShowText, Utf8CharactersAreReadStrictly)
{
    const struct
    {
        std::string myBytes;
        size_t myLength;
        uint32_t myCode;
    } locCases[] = {
        {"", 0, 0},
        {"A", 1, 0x41},
        {"\x7f", 1, 0x7F},
        {"\x80", 0, 0},
        {"\xc1\xbf", 0, 0},
        {"\xc2\x80", 2, 0x80},
        {"\xc2", 0, 0},
        {"\xc2\x41", 0, 0},
        {"\xe0\x9f\xbf", 0, 0},
        {"\xe0\xa0\x80", 3, 0x800},
        {"\xed\xa0\x80", 0, 0},
        {"\xef\xbf\xbf", 3, 0xFFFF},
        {"\xf0\x8f\xbf\xbf", 0, 0},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xf4\x90\x80\x80", 0, 0},
        {"\xf5\x80\x80\x80", 0, 0},
    };
    for (const auto& locCase : locCases)
    {
        uint32_t locCode = 0;
        EXPECT_EQ(OS_Utf8CharacterAt(locCase.myBytes.data(), locCase.myBytes.size(), &locCode),
                  locCase.myLength)
            << locCase.myBytes;
        if (locCase.myLength)
        {
            EXPECT_EQ(locCode, locCase.myCode) << locCase.myBytes;
        }
    }
}

TEST(Utf8, WrittenCharactersReadBack)
{
    const struct
    {
        uint32_t myCode;
        std::string myBytes;
    } locCases[] = {
        {0x41, "A"}, {0x7F, "\x7f"}, {0x80, "\xc2\x80"}, {0xD8, "\xc3\x98"}, {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"}, {0x20AC, "\xe2\x82\xac"}, {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"}, {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    std::string locAll;
    for (const auto& locCase : locCases)
    {
        std::string locText;
        OS_AppendUtf8(&locText, locCase.myCode);
        EXPECT_EQ(locText, locCase.myBytes) << locCase.myCode;
        uint32_t locCode = 0;
        EXPECT_EQ(OS_Utf8CharacterAt(locText.data(), locText.size(), &locCode), locText.size());
        EXPECT_EQ(locCode, locCase.myCode);
        locAll += locText;
    }
    EXPECT_TRUE(OS_IsUtf8(locAll.data(), locAll.size()));
    EXPECT_TRUE(OS_IsUtf8("", 0));
    for (const char* locBroken : {"\xc3", "a\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(OS_IsUtf8(locBroken, strlen(locBroken))) << locBroken;
}
