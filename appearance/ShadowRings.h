// The rings of a shadow, drawn with GDI+: as many one-pixel rounded
// rectangles as the shadow is deep, faintest at the outer edge and densest
// next to the host, whose rectangle is left clear. GDI+ must have been started.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "appearance/ShadowBand.h"

// Alpha added per ring, innermost ring densest.
int32_t ShadowOpacityStep(int32_t size);

uint32_t ColorRefToArgb(COLORREF color, uint8_t alpha);

// Caller deletes the path (GdipDeletePath).
Gdiplus::GpPath* MakeRoundRectPath(float x, float y, float width, float height, int32_t radius);

// The rings of a shadow of color and size at dpi over width x height, blended
// over what the graphics holds.
void DrawRings(Gdiplus::GpGraphics* graphics, int32_t width, int32_t height, COLORREF color, int32_t size,
               uint32_t dpi);

// A shadow whose bitmap cannot be had is simply not drawn; whoever debugs
// the program gets a line.
void TraceShadowBitmapNotMade(int32_t width, int32_t height);

// The size of the compact rings of a shadow width x height: the smallest
// that holds both corners of each edge, or the whole picture where that is
// no larger.
SIZE CompactRingsSize(int32_t width, int32_t height, int32_t size, uint32_t dpi);

// The rings of a shadow width x height drawn compact (ShadowBand.h). False, with a
// line for whoever debugs the program, when no bitmap for them could be had.
bool DrawCompactRings(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi,
                      CompactRings* rings);
