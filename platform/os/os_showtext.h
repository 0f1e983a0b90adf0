// Foreign bytes (file names, paths, lock owners, names read from files) as a
// message or a terminal shows them: the one rule every program follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// No cut: a path the user gave is shown whole, however long.
constexpr size_t OS_SHOW_TEXT_WHOLE = SIZE_MAX;

// aText as UTF-8 that cannot act on a terminal or the line around it: bytes
// that are no UTF-8 and acting characters (controls, separators, direction and
// zero-width marks) as "\xNN" each, a backslash as "\\", so that a shown text
// reads back to one byte string. At most aMaxBytes of it, cut between
// characters and followed by "…" (a limit for text read from files).
std::string OS_ShowText(const char* aText, size_t aLength, size_t aMaxBytes = OS_SHOW_TEXT_WHOLE);
std::string OS_ShowText(const std::string& aText, size_t aMaxBytes = OS_SHOW_TEXT_WHOLE);
// A NUL-terminated text; null shows as "".
std::string OS_ShowText(const char* aText);

// The length of the UTF-8 character at aText and its code point; 0 when broken,
// over-long, a surrogate or past U+10FFFF.
size_t OS_Utf8CharacterAt(const char* aText, size_t aLength, uint32_t* aCode);
// Whether the aLength bytes at aText are all whole characters by that rule.
bool OS_IsUtf8(const char* aText, size_t aLength);
// The code point as UTF-8 at anOut (room for 4 bytes; returns the end) or after aText.
char* OS_PutUtf8(char* anOut, uint32_t aCode);
void OS_AppendUtf8(std::string* aText, uint32_t aCode);
// The characters OS_ShowText writes as bytes: they act on a terminal instead of showing.
bool OS_IsActingCharacter(uint32_t aCode);
