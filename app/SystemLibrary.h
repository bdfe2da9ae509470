// Libraries of the system folder that the program needs only now and then.
#pragma once

#include <windows.h>

// The library fileName of the system folder, loaded on first use rather than
// at every start, and from the system folder only, as the program runs
// elevated. Once loaded it stays: what it handed out may still be in use.
// 0 when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// The function name of that library; null when the library or the function
// is missing.
template <typename Function> Function SystemFunction(const wchar_t* fileName, const char* name)
{
    HMODULE library = LoadSystemLibrary(fileName);
    return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
                   : nullptr;
}
