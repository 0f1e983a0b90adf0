// The one rule for showing foreign bytes in messages and on terminals.
#include "platform/os/os_showtext.h"

#include <cstring>

size_t OS_Utf8CharacterAt(const char* aText, size_t aLength, uint32_t* aCode)
{
    if (aLength == 0)
        return 0;
    const unsigned char locLead = static_cast<unsigned char>(aText[0]);
    size_t locCount;
    uint32_t locCode;
    if (locLead < 0x80)
    {
        *aCode = locLead;
        return 1;
    }
    if (locLead >= 0xC2 && locLead <= 0xDF)
        locCount = 2, locCode = locLead & 0x1F;
    else if (locLead >= 0xE0 && locLead <= 0xEF)
        locCount = 3, locCode = locLead & 0x0F;
    else if (locLead >= 0xF0 && locLead <= 0xF4)
        locCount = 4, locCode = locLead & 0x07;
    else
        return 0;
    if (aLength < locCount)
        return 0;
    for (size_t i = 1; i < locCount; i++)
    {
        const unsigned char locNext = static_cast<unsigned char>(aText[i]);
        if ((locNext & 0xC0) != 0x80)
            return 0;
        locCode = (locCode << 6) | (locNext & 0x3F);
    }
    const uint32_t locLeast = locCount == 2 ? 0x80 : locCount == 3 ? 0x800 : 0x10000;
    if (locCode < locLeast || locCode > 0x10FFFF || (locCode >= 0xD800 && locCode <= 0xDFFF))
        return 0;
    *aCode = locCode;
    return locCount;
}

bool OS_IsUtf8(const char* aText, size_t aLength)
{
    uint32_t locCode = 0;
    for (size_t locCount = 0; aLength > 0; aText += locCount, aLength -= locCount)
        if ((locCount = OS_Utf8CharacterAt(aText, aLength, &locCode)) == 0)
            return false;
    return true;
}

char* OS_PutUtf8(char* anOut, uint32_t aCode)
{
    static const uint8_t ourLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const int locCount = aCode < 0x80 ? 1 : aCode < 0x800 ? 2 : aCode < 0x10000 ? 3 : 4;
    *anOut++ = char(locCount == 1 ? aCode : ourLeads[locCount] | (aCode >> (6 * (locCount - 1))));
    for (int i = locCount - 2; i >= 0; i--)
        *anOut++ = char(0x80 | ((aCode >> (6 * i)) & 0x3F));
    return anOut;
}

void OS_AppendUtf8(std::string* aText, uint32_t aCode)
{
    char locBytes[4];
    aText->append(locBytes, OS_PutUtf8(locBytes, aCode));
}

// C0 and C1 controls and DEL; the Arabic letter mark, the Mongolian vowel
// separator; zero-width space, joiners and the left-to-right and right-to-left
// marks; line and paragraph separators, embeddings and overrides; word joiner,
// invisible operators, isolates and the deprecated format marks; the
// zero-width no-break space (byte order mark).
bool OS_IsActingCharacter(uint32_t aCode)
{
    return aCode < 0x20 || (aCode >= 0x7F && aCode <= 0x9F) || aCode == 0x061C || aCode == 0x180E ||
           (aCode >= 0x200B && aCode <= 0x200F) || (aCode >= 0x2028 && aCode <= 0x202E) ||
           (aCode >= 0x2060 && aCode <= 0x206F) || aCode == 0xFEFF;
}

std::string OS_ShowText(const char* aText, size_t aLength, size_t aMaxBytes)
{
    static const char ourDigits[] = "0123456789abcdef";
    std::string locShown;
    size_t locAt = 0;
    while (locAt < aLength)
    {
        uint32_t locCode = 0;
        const size_t locCount = OS_Utf8CharacterAt(aText + locAt, aLength - locAt, &locCode);
        const size_t locTaken = locCount ? locCount : 1;
        if (locAt + locTaken > aMaxBytes)
            break;
        if (locCount == 1 && locCode == '\\')
            locShown += "\\\\";
        else if (locCount == 0 || OS_IsActingCharacter(locCode))
            for (size_t i = locAt; i < locAt + locTaken; i++)
            {
                const unsigned char locByte = static_cast<unsigned char>(aText[i]);
                locShown += "\\x";
                locShown += ourDigits[locByte >> 4];
                locShown += ourDigits[locByte & 15];
            }
        else
            locShown.append(aText + locAt, locTaken);
        locAt += locTaken;
    }
    if (locAt < aLength)
        locShown += "\xE2\x80\xA6"; // …
    return locShown;
}

std::string OS_ShowText(const std::string& aText, size_t aMaxBytes)
{
    return OS_ShowText(aText.data(), aText.size(), aMaxBytes);
}

std::string OS_ShowText(const char* aText)
{
    return aText ? OS_ShowText(aText, strlen(aText)) : std::string();
}
