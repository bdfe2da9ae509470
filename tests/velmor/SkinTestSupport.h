// What the skin tests share: the built-in skin's values and screen colours.
#pragma once

#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>

#include "resources/skin/SkinData.h"
#include "tests/support/TestSupport.h"
#include "velmor/SkinFormat.h"

namespace skintest {

inline velmor::Skin ValuesOf(const ByteArray& bytes)
{
    velmor::Skin skin = {};
    REQUIRE(velmor::ParseSkin(bytes.Bytes(), bytes.count, &skin));
    return skin;
}

inline velmor::Skin BuiltInValues() { return ValuesOf(BuiltInSkin); }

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

// Real mouse input; every event carries its own place, so that no event is
// taken at a place the cursor had before.
inline void MouseAt(int x, int y, DWORD buttons)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = (x * 65536 + width / 2) / width;
    input.mi.dy = (y * 65536 + height / 2) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
    // A hand's pace: the window under the cursor handles each event before the
    // next one comes (moves queued together are merged into the last).
    test::PumpFor(150);
}

inline void MoveMouse(int x, int y) { MouseAt(x, y, 0); }

// Pixels of a dressed push button's dotted focus ring, along its top side,
// that stand apart from the button's face: none while the cue is hidden.
inline int FocusRingPixels(HWND button)
{
    RECT rect = {};
    GetWindowRect(button, &rect);
    const test::ScreenPixels shot = test::CaptureScreen(rect);
    const COLORREF face = shot.At(rect.left + 3, (rect.top + rect.bottom) / 2);
    // The ring runs a few pixels inside the border, above the text.
    int count = 0;
    for (int y = rect.top + 3; y <= rect.top + 6; ++y)
        for (int x = rect.left + 8; x < rect.right - 8; ++x)
            count += shot.At(x, y) != face ? 1 : 0;
    return count;
}

} // namespace skintest
