// What a shadow looks like: the shadow window's properties that say so, and
// the lengths that follow from them. The shadow window and the painters both
// build on this, and it on nothing of theirs.
#pragma once

#include <windows.h>

#include <cstdint>

// The shadow window's properties that say what to paint: a COLORREF, the
// size (the depth in pixels at 96 DPI), and the host's DPI, at which the
// shadow is its size scaled by dpi / 96.
constexpr char kShadowColorProperty[] = "Rezev.WndShadow.Color";
constexpr char kShadowSizeProperty[] = "Rezev.WndShadow.Size";
constexpr char kShadowDpiProperty[] = "Rezev.WndShadow.Dpi";

// The deepest shadow: from 151 on every ring is fully transparent, and a
// deeper one would only make a larger window that shows nothing.
constexpr int32_t kMaxShadowSize = 150;

// What the shadow window's properties say to paint, held to sizes 0 to
// kMaxShadowSize and to the scales Windows has; a DPI never set reads as 96.
struct ShadowLook {
    COLORREF color;
    int32_t size;
    uint32_t dpi;
};
ShadowLook ReadShadowLook(HWND shadow);

// The depth in pixels of a shadow of size at dpi (rounded as MulDiv rounds).
int32_t ShadowDepth(int32_t size, uint32_t dpi);

// A shadow of size 5 or 10 in colour 0 is drawn from a frame picture, not rings.
bool IsFrameShadow(COLORREF color, int32_t size);

// The largest picture any shadow needs: all screens together, with the
// deepest shadow at the largest scale on every side.
SIZE LargestShadowPicture();
