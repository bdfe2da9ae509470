#include "appearance/ShadowPainting.h"

#include <cstdint>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "common/Dib.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height)
{
    const auto color =
        static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(shadow, kShadowColorProperty)));
    const auto size = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetPropA(shadow, kShadowSizeProperty)));
    PaintShadowPicture(dc, width, height, color, size);
}

int32_t ShadowOpacityStep(int32_t size)
{
    if (size < 1)
        return 0;
    return static_cast<int32_t>((size <= 8 ? 100.0 : 150.0) / size);
}

namespace {

// Corner radius of every ring.
constexpr int32_t kRingRadius = 4;

// Rows and columns, counted from each edge, that the rings' corners and the
// host hole's edges can reach (the arcs, plus one pixel of anti-aliasing).
// Everything between them repeats the same column or row.
int32_t RingMargin(int32_t size) { return size + 2 * kRingRadius + 2; }

void DrawRings(GpGraphics* graphics, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    const int32_t step = ShadowOpacityStep(size);
    GdiRegion host(CreateRectRgn(size, size, width - size, height - size));
    GdipSetClipHrgn(graphics, host.get(), CombineModeXor);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GdipSetCompositingQuality(graphics, CompositingQualityAssumeLinear);
    for (int32_t i = 1; i <= size; ++i) {
        GpPen* pen = nullptr;
        GdipCreatePen1(ColorRefToArgb(color, static_cast<uint8_t>(step * i)), 1.0f, UnitPixel, &pen);
        GpPath* path = MakeRoundRectPath(static_cast<float>(i - 1), static_cast<float>(i - 1),
                                         static_cast<float>(width - 2 * i + 1),
                                         static_cast<float>(height - 2 * i + 1), kRingRadius);
        if (pen && path)
            GdipDrawPath(graphics, pen, path);
        if (path)
            GdipDeletePath(path);
        if (pen)
            GdipDeletePen(pen);
    }
    GdipResetClip(graphics);
}

// Where pixel `at` of a line `length` long comes from in the compact line
// `compactLength` long: the first and last `margin` pixels from the same
// place at either end, every pixel between them from the middle one.
int32_t StretchedIndex(int32_t at, int32_t length, int32_t compactLength, int32_t margin)
{
    if (compactLength == length || at < margin)
        return at;
    if (at >= length - margin)
        return at - (length - compactLength);
    return margin;
}

// The 32-bit DIB section selected into dc, when there is one of exactly
// width x height whose pixels are all still transparent black.
uint32_t* FreshDibBits(HDC dc, int32_t width, int32_t height, bool* bottomUp)
{
    DIBSECTION dib{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectA(bitmap, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits)
        return nullptr;
    if (dib.dsBmih.biBitCount != 32 || dib.dsBmih.biCompression != BI_RGB || dib.dsBm.bmWidth != width ||
        dib.dsBm.bmHeight != height)
        return nullptr;
    GdiFlush();
    auto* bits = static_cast<uint32_t*>(dib.dsBm.bmBits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        if (bits[i] != 0)
            return nullptr;
    *bottomUp = dib.dsBmih.biHeight > 0;
    return bits;
}

// The rings of a large shadow are drawn once at the smallest size that still
// holds both corners of each edge, and its middle row and column are then
// repeated out to the full size: GDI+ gives every pixel between the corners of
// an edge the same value, so the picture is the same, at a fraction of the
// cost of anti-aliasing paths across the whole bitmap.
bool DrawRingsStretched(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    const int32_t margin = RingMargin(size);
    const int32_t compactWidth = width < 2 * margin + 1 ? width : 2 * margin + 1;
    const int32_t compactHeight = height < 2 * margin + 1 ? height : 2 * margin + 1;
    if (compactWidth == width && compactHeight == height)
        return false;
    bool bottomUp = true;
    uint32_t* target = FreshDibBits(dc, width, height, &bottomUp);
    if (!target)
        return false;

    BITMAPINFO info = Dib32Info(compactWidth, -compactHeight); // top-down: row y is line y
    void* compactBits = nullptr;
    MemoryDc compactDc(CreateCompatibleDC(dc));
    GdiBitmap compact(CreateDIBSection(compactDc.get(), &info, DIB_RGB_COLORS, &compactBits, nullptr, 0));
    if (!compactDc || !compact || !compactBits)
        return false;
    {
        SelectedObject selected(compactDc.get(), compact.get());
        GpGraphics* graphics = nullptr;
        GdipCreateFromHDC(compactDc.get(), &graphics);
        if (!graphics)
            return false;
        DrawRings(graphics, compactWidth, compactHeight, color, size);
        GdipDeleteGraphics(graphics);
        GdiFlush();
    }

    const auto* source = static_cast<const uint32_t*>(compactBits);
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sourceRow = StretchedIndex(y, height, compactHeight, margin);
        const uint32_t* from = source + static_cast<size_t>(sourceRow) * compactWidth;
        uint32_t* to = target + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width;
        for (int32_t x = 0; x < width; ++x)
            to[x] = from[StretchedIndex(x, width, compactWidth, margin)];
    }
    return true;
}

} // namespace

void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    // A missing size property reads as 0; there is no ring to draw then.
    if (size < 1)
        return;
    const bool frame = (size == 5 || size == 10) && color == 0;
    if (!frame && DrawRingsStretched(dc, width, height, color, size))
        return;

    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    if (!graphics)
        return;
    if (size == 5 && color == 0)
        DrawShadowFrame(graphics, ShadowImage5, ShadowFrame5Png, width, height);
    else if (size == 10 && color == 0)
        DrawShadowFrame(graphics, ShadowImage10, ShadowFrame10Png, width, height);
    else
        DrawRings(graphics, width, height, color, size);
    GdipDeleteGraphics(graphics);
}

void PaintShadowRingsDirectly(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    if (size < 1)
        return;
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    if (!graphics)
        return;
    DrawRings(graphics, width, height, color, size);
    GdipDeleteGraphics(graphics);
}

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
    if (radius <= 0) {
        GdipAddPathRectangle(path, x, y, width, height);
        return path;
    }
    if (radius > 100)
        radius = 100;
    const auto d = static_cast<float>(2 * radius);
    GdipAddPathArc(path, x, y, d, d, 180, 90);
    GdipAddPathArc(path, x + width - d, y, d, d, 270, 90);
    GdipAddPathArc(path, x + width - d, y + height - d, d, d, 0, 90);
    GdipAddPathArc(path, x, y + height - d, d, d, 90, 90);
    GdipClosePathFigure(path);
    return path;
}

void DrawShadowFrame(GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width,
                     int32_t height)
{
    if (!holder)
        return;
    if (!holder->Handle())
        holder->LoadFromBytes(frame);
    DrawNineSlice(graphics, holder->Handle(), static_cast<float>(width), static_cast<float>(height));
}

void DrawNineSlice(GpGraphics* graphics, GpImage* image, float width, float height)
{
    REAL imageWidth = 0;
    REAL imageHeight = 0;
    if (!image || GdipGetImageDimension(image, &imageWidth, &imageHeight) != Ok) {
        imageWidth = 0;
        imageHeight = 0;
    }
    for (const SlicePiece& piece : NineSlicePieces(imageWidth, imageHeight, width, height)) {
        const SliceRect& d = piece.destination;
        const SliceRect& s = piece.source;
        GdipDrawImageRectRect(graphics, image, d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height,
                              UnitPixel, nullptr, nullptr, nullptr);
    }
}
