// What the skin tests share: the built-in skin's values and screen colours.
#pragma once

#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>

#include "resources/skin/SkinData.h"
#include "velmor/SkinFormat.h"

namespace skintest {

inline velmor::Skin BuiltInValues()
{
    velmor::Skin skin = {};
    REQUIRE(velmor::ParseSkin(BuiltInSkin.Bytes(), BuiltInSkin.count, &skin));
    return skin;
}

// Colours match within tolerance per channel: the screen may blend a little.
inline bool Near(COLORREF a, COLORREF b, int tolerance = 24)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF color = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return color;
}

} // namespace skintest
