// The common library's names for the one rule of showing foreign bytes, which
// lives in the file layer (platform/os/os_showtext.h) so that its messages
// follow it too.
#pragma once

#include "platform/os/os_showtext.h"

constexpr size_t QC_SHOW_TEXT_WHOLE = OS_SHOW_TEXT_WHOLE;

inline std::string QC_ShowText(const char* aText, size_t aLength, size_t aMaxBytes = QC_SHOW_TEXT_WHOLE)
{
    return OS_ShowText(aText, aLength, aMaxBytes);
}
inline std::string QC_ShowText(const std::string& aText, size_t aMaxBytes = QC_SHOW_TEXT_WHOLE)
{
    return OS_ShowText(aText, aMaxBytes);
}
inline std::string QC_ShowText(const char* aText) { return OS_ShowText(aText); }
inline size_t QC_Utf8CharacterAt(const char* aText, size_t aLength, uint32_t* aCode)
{
    return OS_Utf8CharacterAt(aText, aLength, aCode);
}
inline bool QC_IsActingCharacter(uint32_t aCode) { return OS_IsActingCharacter(aCode); }
