// Whole-picture painters: each draws a shadow picture into a DC the caller
// gives, over what the DC's bitmap holds. The program paints through
// ShadowBitmap (ShadowPainting.h); these are what its pixels are held to, and
// what it is timed against. GDI+ must have been started.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/Dpi.h"

// Paints for the shadow window's colour, size and DPI properties.
void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height);

// What PaintShadow draws, for a given colour, size and DPI. A size under 1
// draws nothing. At another DPI than 96 the shadow is ShadowDepth deep and
// looks as the 96-DPI one enlarged: as many rings as it is deep, rising to
// the same innermost alpha, with corners scaled too; a frame's corners and
// edges are drawn that much thicker.
void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                        uint32_t dpi = kDefaultDpi);

// The rings drawn across the whole bitmap in one go: the reference for the
// compact rings that PaintShadowPicture and ShadowBitmap write out.
void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                              uint32_t dpi = kDefaultDpi);
