// GDI+ started once for the whole test process, as the program does at start.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace test {

inline void StartGdiplusOnce()
{
    static ULONG_PTR token = 0;
    if (token == 0) {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
}

} // namespace test
