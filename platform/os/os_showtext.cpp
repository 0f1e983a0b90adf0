// The one rule for showing foreign bytes in messages and on terminals.
#include "platform/os/os_showtext.h"

#include <cstring>

size_t OS_Utf8CharacterAt(const char* aText, size_t aLength, uint32_t* aCode)
{
    // The length the lead byte announces (0: it leads nothing) and the least code of that length.
    static const uint32_t ourLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const unsigned char locLead = aLength ? static_cast<unsigned char>(aText[0]) : 0x80;
    const size_t locCount =
        locLead < 0x80 ? 1 : locLead < 0xC2 ? 0 : locLead < 0xE0 ? 2 : locLead < 0xF0 ? 3 : 4;
    if (locCount == 0 || locLead > 0xF4 || aLength < locCount)
        return 0;
    uint32_t locCode = locLead & (locCount == 1 ? 0x7F : 0x7F >> locCount);
    for (size_t i = 1; i < locCount; i++)
    {
        const unsigned char locNext = static_cast<unsigned char>(aText[i]);
        if ((locNext & 0xC0) != 0x80)
            return 0;
        locCode = (locCode << 6) | (locNext & 0x3F);
    }
    if (locCode < ourLeast[locCount] || locCode > 0x10FFFF || (locCode >= 0xD800 && locCode <= 0xDFFF))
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
                locShown += {'\\', 'x', ourDigits[(aText[i] >> 4) & 15], ourDigits[aText[i] & 15]};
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
