// Registering the program's window classes.
#pragma once

#include <windows.h>

// Registers description unless its module already has a class of that name;
// true when the class exists afterwards.
inline bool EnsureWindowClass(const WNDCLASSEXA& description)
{
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExA(description.hInstance, description.lpszClassName, &existing))
        return true;
    return RegisterClassExA(&description) != 0;
}
