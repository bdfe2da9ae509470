// Painting a shadow picture with GDI+ into a 32-bit DIB section: soft rings
// in the shadow colour, or a built-in frame stretched by nine-slice drawing.
// GDI+ must have been started.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <vector>

#include "common/ByteArray.h"
#include "common/Owner.h"

class GdipImage;

// The shadow window's properties that say what to paint: a COLORREF, the
// size (the depth in pixels at 96 DPI), and the host's DPI, at which the
// shadow is its size scaled by dpi / 96 deep.
constexpr char kShadowColorProperty[] = "Rezev.WndShadow.Color";
constexpr char kShadowSizeProperty[] = "Rezev.WndShadow.Size";
constexpr char kShadowDpiProperty[] = "Rezev.WndShadow.Dpi";

// The depth in pixels of a shadow of size at dpi (rounded as MulDiv rounds).
int32_t ShadowDepth(int32_t size, uint32_t dpi);

// What the shadow window's properties say to paint, held to sizes 0 to
// kMaxShadowSize and to the scales Windows has; a DPI never set reads as 96.
struct ShadowLook {
    COLORREF color;
    int32_t size;
    uint32_t dpi;
};
ShadowLook ReadShadowLook(HWND shadow);

// The deepest shadow: from 151 on every ring is fully transparent, and a
// deeper one would only make a larger window that shows nothing.
constexpr int32_t kMaxShadowSize = 150;

// The largest picture any shadow needs: all screens together, with the
// deepest shadow at the largest scale on every side.
SIZE LargestShadowPicture();

// Paints for the shadow window's colour, size and DPI properties.
void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height);

// What PaintShadow draws, for a given colour, size and DPI. A size under 1
// draws nothing. At another DPI than 96 the shadow is ShadowDepth deep and
// looks as the 96-DPI one enlarged: as many rings as it is deep, rising to
// the same innermost alpha, with corners scaled too; a frame's corners and
// edges are drawn that much thicker.
void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                        uint32_t dpi = 96);

// The rings drawn across the whole bitmap in one go: the reference for the
// faster way PaintShadowPicture takes on large bitmaps.
void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size,
                              uint32_t dpi = 96);

// Alpha added per ring, innermost ring densest.
int32_t ShadowOpacityStep(int32_t size);

uint32_t ColorRefToArgb(COLORREF color, uint8_t alpha);

// Caller deletes the path (GdipDeletePath).
Gdiplus::GpPath* MakeRoundRectPath(float x, float y, float width, float height, int32_t radius);

// Loads holder from frame if it has no bitmap yet, then stretches it over
// width x height. A frame made for a shadow frameDepth deep that is to be
// drawn depth deep is drawn from its band alone (ScaledFrameBand), each cell
// resampled by itself, so that the band keeps its colours up to the host; 0
// for either: as it is, by nine-slice.
void DrawShadowFrame(Gdiplus::GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height, int32_t frameDepth = 0, int32_t depth = 0);

// A shadow of size 5 or 10 in colour 0 is drawn from a frame picture, not rings.
bool IsFrameShadow(COLORREF color, int32_t size);
// That frame's picture for size, at the depth dpi asks for, over width x height.
void DrawFrameShadow(Gdiplus::GpGraphics* graphics, int32_t width, int32_t height, int32_t size,
                     uint32_t dpi);

void DrawNineSlice(Gdiplus::GpGraphics* graphics, Gdiplus::GpImage* image, float width, float height,
                   int32_t frameDepth = 0, int32_t depth = 0);

// A shadow window's picture kept from one repaint to the next: a 32-bit DIB
// section (bottom-up) selected into a memory DC of its own, which only ever
// grows, and the corner picture of the last colour and size. Every pixel
// outside the last picture's ring band is kept transparent black, so a
// repaint writes that band alone.
class ShadowBitmap final {
public:
    ShadowBitmap() = default;
    ~ShadowBitmap();
    ShadowBitmap(const ShadowBitmap&) = delete;
    ShadowBitmap& operator=(const ShadowBitmap&) = delete;

    // Makes the top-left width x height of Dc() what PaintShadowPicture
    // draws into a fresh bitmap of that size. False, with nothing painted,
    // when no bitmap that large could be had, or it would be larger than
    // LargestShadowPicture.
    bool Paint(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi = 96);
    HDC Dc() const { return dc_.get(); }

private:
    // Rings drawn once at the smallest size that holds both corners of each
    // edge; the rest of a band repeats its middle row or column.
    struct Corner {
        COLORREF color = 0;
        int32_t size = 0;
        uint32_t dpi = 0;
        int32_t depth = 0;
        int32_t margin = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels; // top-down rows
    };

    bool Reserve(int32_t width, int32_t height);
    const Corner* CornerFor(COLORREF color, int32_t size, uint32_t dpi, int32_t width, int32_t height);
    uint32_t* Row(int32_t y) const; // row y from the top of the picture
    // Zeroes the band of depth pixels along the edges of width x height.
    void ClearBand(int32_t width, int32_t height, int32_t depth);
    void WriteBand(const Corner& corner, int32_t width, int32_t height);

    MemoryDc dc_;
    GdiBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
    int32_t capacityWidth_ = 0;
    int32_t capacityHeight_ = 0;
    // The last picture: its size and the depth of its band (0 when nothing
    // was painted).
    int32_t paintedWidth_ = 0;
    int32_t paintedHeight_ = 0;
    int32_t paintedDepth_ = 0;
    Corner corner_;
};
