#include "appearance/ShadowPainting.h"

#include <cstdint>

#include "appearance/GdipImage.h"
#include "appearance/NineSlice.h"
#include "appearance/ShadowImages.h"
#include "common/Owner.h"
#include "resources/frames/ShadowFrames.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

void PaintShadow(HWND shadow, HDC dc, int32_t width, int32_t height)
{
    const auto color = static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(shadow, "Rezev.WndShadow.Color")));
    const auto size = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetPropA(shadow, "Rezev.WndShadow.Size")));
    PaintShadowPicture(dc, width, height, color, size);
}

int32_t ShadowOpacityStep(int32_t size)
{
    if (size < 1)
        return 0;
    return static_cast<int32_t>((size <= 8 ? 100.0 : 150.0) / size);
}

void PaintShadowPicture(HDC dc, int32_t width, int32_t height, COLORREF color, int32_t size)
{
    // A missing size property reads as 0; there is no ring to draw then.
    if (size < 1)
        return;
    const int32_t step = ShadowOpacityStep(size);

    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    if (!graphics)
        return;

    if (size == 5 && color == 0) {
        DrawShadowFrame(graphics, ShadowImage5, ShadowFrame5Png, width, height);
    } else if (size == 10 && color == 0) {
        DrawShadowFrame(graphics, ShadowImage10, ShadowFrame10Png, width, height);
    } else {
        GdiRegion host(CreateRectRgn(size, size, width - size, height - size));
        GdipSetClipHrgn(graphics, host.get(), CombineModeXor);
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        GdipSetCompositingQuality(graphics, CompositingQualityAssumeLinear);
        for (int32_t i = 1; i <= size; ++i) {
            GpPen* pen = nullptr;
            GdipCreatePen1(ColorRefToArgb(color, static_cast<uint8_t>(step * i)), 1.0f, UnitPixel, &pen);
            GpPath* path = MakeRoundRectPath(static_cast<float>(i - 1), static_cast<float>(i - 1),
                                             static_cast<float>(width - 2 * i + 1),
                                             static_cast<float>(height - 2 * i + 1), 4);
            if (pen && path)
                GdipDrawPath(graphics, pen, path);
            if (path)
                GdipDeletePath(path);
            if (pen)
                GdipDeletePen(pen);
        }
        GdipResetClip(graphics);
    }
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

void DrawShadowFrame(GpGraphics* graphics, GdipImage* holder, const ByteArray& frame, int32_t width, int32_t height)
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
        GdipDrawImageRectRect(graphics, image, d.x, d.y, d.width, d.height, s.x, s.y, s.width, s.height, UnitPixel,
                              nullptr, nullptr, nullptr);
    }
}
