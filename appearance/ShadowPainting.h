// Painting a shadow picture with GDI+ into a 32-bit DIB section: soft rings
// in the shadow colour, or a built-in frame stretched by nine-slice drawing.
// GDI+ must have been started.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "common/ByteArray.h"

class GdipImage;

// The shadow window's properties that say what to paint: a COLORREF, and
// the depth in pixels.
constexpr char kShadowColorProperty[] = "Rezev.WndShadow.Color";
constexpr char kShadowSizeProperty[] = "Rezev.WndShadow.Size";

// Paints for the shadow window's colour and size properties.
void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height);

// What PaintShadow draws, for a given colour and depth. A size under 1 draws
// nothing.
void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size);

// The rings drawn across the whole bitmap in one go: the reference for the
// faster way PaintShadowPicture takes on large bitmaps.
void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size);

// Alpha added per ring, innermost ring densest.
int32_t ShadowOpacityStep(int32_t size);

uint32_t ColorRefToArgb(COLORREF color, uint8_t alpha);

// Caller deletes the path (GdipDeletePath).
Gdiplus::GpPath* MakeRoundRectPath(float x, float y, float width, float height, int32_t radius);

// Loads holder from frame if it has no bitmap yet, then stretches it over
// width x height.
void DrawShadowFrame(Gdiplus::GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height);

void DrawNineSlice(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, float width, float height);
