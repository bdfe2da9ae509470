/*
 * Builds a path under the system folder and reuses a module already loaded from there before
 * loading it.
 */
#include "app/SystemLibrary.h"

#include "app/ScannerCommands.h"

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    const WideString folder = GetSystemFolder();
    if (folder.empty())
        return nullptr;
    const WideString path = folder + fileName;
    HMODULE library = GetModuleHandleW(path.c_str());
    return library ? library : LoadLibraryW(path.c_str());
}
