// Registering the program's window classes.
#pragma once

#include <windows.h>

// Registers description unless its module already has a class of that name;
// true when the class exists afterwards. A class registered here is a
// Unicode one: its windows keep their texts in UTF-16.
inline bool EnsureWindowClass(const WNDCLASSEXW& description)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(description.hInstance, description.lpszClassName, &existing))
        return true;
    return RegisterClassExW(&description) != 0;
}
