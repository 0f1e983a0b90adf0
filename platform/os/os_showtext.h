// Foreign bytes (file names, paths, lock owners, names read from files) as a
// message or a terminal shows them: the one rule every program follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// No cut: a path the user gave is shown whole, however long.
constexpr size_t OS_SHOW_TEXT_WHOLE = SIZE_MAX;

// aText as text that cannot act on a terminal or on the line around it:
// printable UTF-8 as it is; C0 and C1 controls, DEL, bytes that are not UTF-8
// (broken, over-long, surrogates), line and paragraph separators, direction
// marks and zero-width marks as "\xNN" for each of their bytes; a backslash as
// "\\", so that every shown text reads back to one byte string. At most the
// first aMaxBytes bytes of aText are shown (a limit for text read from files),
// cut between whole characters and followed by "…" when there are more. The
// result is UTF-8.
std::string OS_ShowText(const char* aText, size_t aLength, size_t aMaxBytes = OS_SHOW_TEXT_WHOLE);
std::string OS_ShowText(const std::string& aText, size_t aMaxBytes = OS_SHOW_TEXT_WHOLE);
// A NUL-terminated text; null shows as "".
std::string OS_ShowText(const char* aText);

// The length of the UTF-8 character at aText (aLength bytes left) and its code
// point; 0 when the bytes there are no character (broken, over-long, a
// surrogate, past U+10FFFF).
size_t OS_Utf8CharacterAt(const char* aText, size_t aLength, uint32_t* aCode);
// True when the aLength bytes at aText are all whole characters by that rule.
bool OS_IsUtf8(const char* aText, size_t aLength);
// The code point (up to U+10FFFF) as UTF-8, written at anOut (room for 4 bytes;
// returns the end) or appended to aText.
char* OS_PutUtf8(char* anOut, uint32_t aCode);
void OS_AppendUtf8(std::string* aText, uint32_t aCode);
// True for the characters OS_ShowText writes as bytes: they act on a terminal
// or on the line instead of showing.
bool OS_IsActingCharacter(uint32_t aCode);
