// A shadow drawn from one of the built-in frame pictures, stretched over the
// whole shadow by nine-slice drawing. GDI+ must have been started.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "common/ByteArray.h"

class GdipImage;

// The frame picture for size (IsFrameShadow), at the depth dpi asks for,
// over width x height.
void DrawFrameShadow(Gdiplus::GpGraphics* graphics, int32_t width, int32_t height, int32_t size,
                     uint32_t dpi);

// Loads holder from frame if it has no bitmap yet, then stretches it over
// width x height. A frame made for a shadow frameDepth deep that is to be
// drawn depth deep is drawn from its band alone (ScaledFrameBand), each cell
// resampled by itself, so that the band keeps its colours up to the host; 0
// for either: as it is, by nine-slice.
void DrawShadowFrame(Gdiplus::GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height, int32_t frameDepth = 0, int32_t depth = 0);

void DrawNineSlice(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, float width, float height,
                   int32_t frameDepth = 0, int32_t depth = 0);
