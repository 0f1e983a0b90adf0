// Velk text (Latin-1) to and from the UI layer's UTF-8.
#include "velkeditor/velk_uitext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/os/os_showtext.h"

// The longest text a QC_String holds.
static const size_t locMaxLength = 65534;

std::string VelkText_ToUI(const char* aText)
{
    std::string locText;
    for (const unsigned char* locChar = reinterpret_cast<const unsigned char*>(aText ? aText : ""); *locChar;
         locChar++)
        if (*locChar < 0x80)
            locText += char(*locChar);
        else
            OS_AppendUtf8(&locText, *locChar);
    return locText;
}

std::string VelkText_LineToUI(const char* aLine)
{
    const char* locLine = aLine ? aLine : "";
    const char* locEnd = locLine + strlen(locLine);
    // ASCII reads the same in both: the check starts past the run of it.
    const char* locRest = std::find_if(locLine, locEnd, [](unsigned char aByte) { return aByte >= 0x80; });
    return OS_IsUtf8(locRest, size_t(locEnd - locRest)) ? locLine : VelkText_ToUI(locLine);
}

bool VelkText_FromUI(const std::string& aText, QC_String& anOut, std::string* aWhy)
{
    std::string locText;
    locText.reserve(aText.size());
    for (size_t i = 0; i < aText.size();)
    {
        uint32_t locCode = 0;
        const size_t locLength = OS_Utf8CharacterAt(aText.data() + i, aText.size() - i, &locCode);
        if (locLength && locCode <= 0xFF)
        {
            locText += char(locCode);
            i += locLength;
            continue;
        }
        if (aWhy)
        {
            if (locLength)
                *aWhy = "'" + aText.substr(i, locLength) +
                        "' is not a character of ISO 8859-1 (Latin-1), the only characters Velk text holds.";
            else
            {
                char locByte[64];
                std::snprintf(locByte, sizeof(locByte), "The byte 0x%02X is not UTF-8 text.", uint8_t(aText[i]));
                *aWhy = locByte;
            }
        }
        return false;
    }
    if (locText.size() > locMaxLength)
    {
        if (aWhy)
            *aWhy = "The text is " + std::to_string(locText.size()) + " characters long; Velk text holds at most " +
                    std::to_string(locMaxLength) + ".";
        return false;
    }
    anOut = locText.c_str();
    return true;
}
