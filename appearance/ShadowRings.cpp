/*
 * Draws a shadow's rings with GDI+: DrawRings strokes one anti-aliased, one-pixel rounded
 * rectangle per pixel of depth, each denser than the one outside it, and clips the host's
 * rectangle away. CompactRingsSize and DrawCompactRings draw the same rings into a small top-down
 * 32-bit DIB that holds every corner plus one middle row and column. They then copy its pixels,
 * depth and margin into a CompactRings, so that a band writer can repeat that middle to fill any
 * size.
 */
#include "appearance/ShadowRings.h"

#include <algorithm>

#include "appearance/ShadowLook.h"
#include "common/DebugTrace.h"
#include "common/Dib.h"
#include "common/GdiplusOwner.h"
#include "common/Owner.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Corner radius of every ring at 96 DPI.
constexpr int32_t kRingRadius = 4;

// The corner radius grows with DPI the same way a shadow's depth does.
int32_t RingRadius(uint32_t dpi) { return ShadowDepth(kRingRadius, dpi); }

// Rows and columns, counted from each edge, that the rings' corners and the
// host hole's edges can reach (the arcs, plus one pixel of anti-aliasing).
// Everything between them repeats the same column or row.
int32_t RingMargin(int32_t size, uint32_t dpi) { return ShadowDepth(size, dpi) + 2 * RingRadius(dpi) + 2; }

} // namespace

// Sizes up to 8 share a 100 budget and larger ones 150, truncated: size 5 gives 20 per ring
// (innermost 100), size 10 gives 15 (innermost 150), size 3 gives 33 (innermost 99).
int32_t ShadowOpacityStep(int32_t size)
{
    if (size < 1)
        return 0;
    return static_cast<int32_t>((size <= 8 ? 100.0 : 150.0) / size);
}

// COLORREF keeps red in its low byte; GDI+ wants alpha, red, green, blue from the top, so
// RGB(255,0,0) with alpha 128 becomes 0x80FF0000.
uint32_t ColorRefToArgb(COLORREF color, uint8_t alpha)
{
    const uint32_t r = GetRValue(color);
    const uint32_t g = GetGValue(color);
    const uint32_t b = GetBValue(color);
    return (static_cast<uint32_t>(alpha) << 24) | (r << 16) | (g << 8) | b;
}

GpPath* MakeRoundRectPath(float x, float y, float width, float height, int32_t radius)
{
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    if (!path)
        return nullptr;
    // Null when GDI+ could not make the path. A radius of 0 or less gives a plain rectangle, and
    // radii are capped at 100.
    if (radius <= 0) {
        GdipAddPathRectangle(path, x, y, width, height);
        return path;
    }
    if (radius > 100)
        radius = 100;
    const auto d = static_cast<float>(2 * radius);
    // Four quarter arcs of diameter 2 x radius, clockwise from the top-left corner; closing the
    // figure joins them with the straight edges.
    GdipAddPathArc(path, x, y, d, d, 180, 90);
    GdipAddPathArc(path, x + width - d, y, d, d, 270, 90);
    GdipAddPathArc(path, x + width - d, y + height - d, d, d, 0, 90);
    GdipAddPathArc(path, x, y + height - d, d, d, 90, 90);
    GdipClosePathFigure(path);
    return path;
}

// One ring per pixel of depth; their alphas rise evenly to the innermost
// ring's of the 96-DPI shadow (step x size), so that at 96 DPI ring i has step x i.
void DrawRings(GpGraphics* graphics, int32_t width, int32_t height, COLORREF color, int32_t size,
               uint32_t dpi)
{
    const int32_t step = ShadowOpacityStep(size);
    const int32_t depth = ShadowDepth(size, dpi);
    const int32_t radius = RingRadius(dpi);
    GdiRegion host(CreateRectRgn(depth, depth, width - depth, height - depth));
    // XOR with a graphics that has no clip yet leaves everything drawable except the host
    // rectangle.
    GdipSetClipHrgn(graphics, host.get(), CombineModeXor);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetCompositingQuality(graphics, CompositingQualityAssumeLinear);
    for (int32_t i = 1; i <= depth; ++i) {
        // 64-bit so that the product cannot overflow; at depth 10 for size 5 (step 20), ring 1
        // gets 10 and ring 10 gets 100.
        const auto alpha = static_cast<uint8_t>(static_cast<int64_t>(step) * size * i / depth);
        GdiplusPen pen;
        GdipCreatePen1(ColorRefToArgb(color, alpha), 1.0f, UnitPixel, pen.put());
        // Ring 1 runs along the outermost pixels, and each later ring lies one pixel further in on
        // every side.
        const GdiplusPath path(MakeRoundRectPath(static_cast<float>(i - 1), static_cast<float>(i - 1),
                                                 static_cast<float>(width - 2 * i + 1),
                                                 static_cast<float>(height - 2 * i + 1), radius));
        // A pen or path that failed only skips that ring.
        if (pen && path)
            GdipDrawPath(graphics, pen.get(), path.get());
    }
    // Leaves the caller's graphics unclipped again.
    GdipResetClip(graphics);
}

void TraceShadowBitmapNotMade(int32_t width, int32_t height)
{
    // Read before tracing, which could overwrite the last error.
    const DWORD error = GetLastError();
    TraceLine("shadow bitmap ")
        .Decimal(static_cast<uint32_t>(width))
        .Text(" x ")
        .Decimal(static_cast<uint32_t>(height))
        .Text(" not made, error ")
        .Decimal(error)
        .Write();
}

SIZE CompactRingsSize(int32_t width, int32_t height, int32_t size, uint32_t dpi)
{
    const int32_t margin = RingMargin(size, dpi);
    // One margin on each side plus a single repeating middle column or row: a margin of 20 gives
    // 41 x 41. A picture no larger keeps its own size.
    return {std::min(width, 2 * margin + 1), std::min(height, 2 * margin + 1)};
}

bool DrawCompactRings(int32_t width, int32_t height, COLORREF color, int32_t size, uint32_t dpi,
                      CompactRings* rings)
{
    const SIZE compact = CompactRingsSize(width, height, size, dpi);
    const int32_t compactWidth = compact.cx;
    const int32_t compactHeight = compact.cy;
    BITMAPINFO info = Dib32Info(compactWidth, -compactHeight); // top-down: row y is line y
    void* bits = nullptr;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    // Without a DC no bitmap is made, and that case is traced too.
    GdiBitmap bitmap(dc ? CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr);
    if (!bitmap || !bits) {
        TraceShadowBitmapNotMade(compactWidth, compactHeight);
        return false;
    }
    {
        // The selection and the graphics end inside this scope, before the bits are read.
        SelectedObject selected(dc.get(), bitmap.get());
        GdiplusGraphics graphics;
        GdipCreateFromHDC(dc.get(), graphics.put());
        // Returns false without a trace line.
        if (!graphics)
            return false;
        DrawRings(graphics.get(), compactWidth, compactHeight, color, size, dpi);
        graphics.reset();
        // Flushes pending GDI drawing into the DIB's bits before they are copied.
        GdiFlush();
    }
    const auto* drawn = static_cast<const uint32_t*>(bits);
    rings->depth = ShadowDepth(size, dpi);
    rings->margin = RingMargin(size, dpi);
    rings->width = compactWidth;
    rings->height = compactHeight;
    // A copy, because the bitmap and its DC are freed on return.
    rings->pixels.assign(drawn,
                         drawn + static_cast<size_t>(compactWidth) * static_cast<size_t>(compactHeight));
    return true;
}
