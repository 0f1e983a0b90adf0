// Hooks for message boxes and the clipboard, with the standard-error fallback.
#include "os_ui.h"

#include <cstdio>
#include <utility>

static OS_MessageBoxHook ourMessageBoxHook = nullptr;
static OS_ClipboardHook ourClipboardHook = nullptr;
static OS_RestoreDisplayHook ourRestoreDisplayHook = nullptr;

int OS_DefaultMessageBoxResult(int aFlags)
{
    return aFlags & (OS_MB_YESNO | OS_MB_YESNOCANCEL) ? OS_ID_YES : OS_ID_OK;
}

int OS_MessageBox(const char* aText, const char* aCaption, int aFlags)
{
    if (ourMessageBoxHook)
        return ourMessageBoxHook(aText ? aText : "", aCaption ? aCaption : "", aFlags);
    std::fprintf(stderr, "[%s] %s\n", aCaption ? aCaption : "", aText ? aText : "");
    return OS_DefaultMessageBoxResult(aFlags);
}

bool OS_SetClipboardText(const char* aText)
{
    return ourClipboardHook && ourClipboardHook(aText ? aText : "");
}

OS_MessageBoxHook OS_SetMessageBoxHook(OS_MessageBoxHook aHook)
{
    return std::exchange(ourMessageBoxHook, aHook);
}

OS_ClipboardHook OS_SetClipboardHook(OS_ClipboardHook aHook)
{
    return std::exchange(ourClipboardHook, aHook);
}

void OS_RestoreDisplay()
{
    if (ourRestoreDisplayHook)
        ourRestoreDisplayHook();
}

OS_RestoreDisplayHook OS_SetRestoreDisplayHook(OS_RestoreDisplayHook aHook)
{
    return std::exchange(ourRestoreDisplayHook, aHook);
}
